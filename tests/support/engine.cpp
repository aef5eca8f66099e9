/*
 * Drives Chromium, Firefox and WebKit through the one Engine interface, so that a test can run the
 * same steps in each. startEngine builds the subclass, whose constructor starts the processes and
 * sets ok_, which has to be looked at before anything else is called. Chromium hands its calls to
 * Browser's DevTools pipe; W3c turns them into Command values, which Firefox sends over a
 * Marionette socket and WebKit over HTTP. Replies stay JSON text, from which jsonMember and
 * jsonElement cut the wanted part. The browsers run in process groups, used both to find page
 * processes and to end everything.
 */
#include "support/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/run.h"

namespace fs = std::filesystem;

// Any name but the two tested, an empty or misspelt one included, means Chromium.
EngineKind engineKind(const std::string &name)
{
    return name == "firefox"  ? EngineKind::firefox
           : name == "webkit" ? EngineKind::webkit
                              : EngineKind::chromium;
}

std::string engineName(EngineKind kind)
{
    return kind == EngineKind::firefox  ? "firefox"
           : kind == EngineKind::webkit ? "webkit"
                                        : "chromium";
}

// Goes through /proc for the members of the engine's process group and picks, by command line,
// those that run page content. A process that ends meanwhile has no group any more and is passed
// over.
std::vector<pid_t> Engine::pageProcesses() const
{
    std::vector<pid_t> out;
    const pid_t g = group();
    std::error_code ec;
    for (const auto &e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        // Only names made of digits are processes; the test also keeps std::stol from throwing on
        // the others.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = pid_t(std::stol(name));
        // Without the test of G, a browser that did not start (group -1) would match getpgid's -1
        // for a process that has gone.
        if (g <= 0 || ::getpgid(pid) != g)
            continue;
        // The arguments, each ended by a zero byte, or (Chromium's
        // renderers rewrite theirs) one string of them.
        std::string cmd = readFile("/proc/" + name + "/cmdline");
        // With spaces for zero bytes, both forms of command line answer to the same searches. The
        // trailing ones are dropped so that endsWith sees the last argument.
        std::replace(cmd.begin(), cmd.end(), '\0', ' ');
        while (!cmd.empty() && cmd.back() == ' ')
            cmd.pop_back();
        const auto endsWith = [&](const std::string &end) {
            return cmd.size() >= end.size() &&
                   cmd.compare(cmd.size() - end.size(), end.size(), end) == 0;
        };
        // Firefox starts helpers of other kinds with -contentproc too, so the last argument has to
        // be looked at as well.
        const bool renders =
            kind_ == EngineKind::chromium ? cmd.find(" --type=renderer") != std::string::npos
            : kind_ == EngineKind::firefox
                ? cmd.find(" -contentproc") != std::string::npos && endsWith(" tab")
                : cmd.find("WebKitWebProcess") != std::string::npos;
        if (renders)
            out.push_back(pid);
    }
    return out;
}

// The double negation turns any truthy value into true. An evaluation that fails or throws gives
// "", which counts as not yet, so an expression that cannot work before the page is ready is
// simply asked again.
bool Engine::waitFor(const std::string &expression, int seconds)
{
    return pollUntil([&] { return evaluateJson("!!(" + expression + ")") == "true"; }, seconds);
}

// ---- JSON, as far as the drivers' replies need it ---------------------------

namespace {

// Gives s.size() when nothing but space is left, so callers compare the result with the size
// before they read there.
size_t skipSpace(const std::string &s, size_t i)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t'))
        ++i;
    return i;
}

// Where the JSON value that starts at I ends.
size_t skipValue(const std::string &s, size_t i)
{
    i = skipSpace(s, i);
    if (i >= s.size())
        return i;
    if (s[i] == '"') {
        // The character after a backslash is stepped over, so an escaped quote does not end the
        // string. A string that is never closed gives an index beyond the text, which is why
        // callers test with >= and not ==.
        for (++i; i < s.size() && s[i] != '"'; ++i)
            if (s[i] == '\\')
                ++i;
        return i + 1;
    }
    if (s[i] == '{' || s[i] == '[') {
        // Braces and brackets share one depth, without a check that they pair up. In {"a":[1,2]}
        // it goes 1, 2, 1, 0, and the index after the last brace is returned.
        int depth = 0;
        for (; i < s.size(); ++i) {
            if (s[i] == '"') {
                // A string is jumped over whole, since brackets inside it must not count. The 1
                // taken off is given back by the loop's own step.
                i = skipValue(s, i) - 1;
                continue;
            }
            if (s[i] == '{' || s[i] == '[')
                ++depth;
            else if ((s[i] == '}' || s[i] == ']') && --depth == 0)
                return i + 1;
        }
        return i;
    }
    // Numbers, true, false and null run up to the next delimiter and are not checked.
    while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']' && s[i] != ' ' && s[i] != '\n')
        ++i;
    return i;
}

}  // namespace

// Escapes what JSON does not allow bare in a string: quotes, backslashes and control characters.
// Bytes from 0x80 up pass unchanged, so UTF-8 text survives; the unsigned cast keeps them from
// being taken for control characters where char is signed.
std::string jsonQuote(const std::string &s)
{
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (uint8_t(c) < 0x20) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", unsigned(uint8_t(c)));
            out += u;
        } else
            out += c;
    }
    return out + "\"";
}

// Gives the member's value as raw JSON: a string keeps its quotes and escapes, and callers strip
// the quotes themselves. Only keys of the outermost object are compared, because skipValue jumps
// over nested values; of equal keys the first wins. "" means no such member, no object or broken
// text.
std::string jsonMember(const std::string &json, const std::string &key)
{
    size_t i = skipSpace(json, 0);
    if (i >= json.size() || json[i] != '{')
        return "";
    for (++i;;) {
        i = skipSpace(json, i);
        if (i >= json.size() || json[i] != '"')
            return "";
        const size_t keyEnd = skipValue(json, i);
        // keyEnd lies one past the closing quote. In {"id":4} the key starts at 1 and ends at 5,
        // so 5 - 1 - 2 = 2 characters are taken from index 2.
        const std::string k = json.substr(i + 1, keyEnd - i - 2);
        i = skipSpace(json, keyEnd);
        if (i >= json.size() || json[i] != ':')
            return "";
        const size_t from = skipSpace(json, i + 1), to = skipValue(json, from);
        if (k == key)
            return json.substr(from, to - from);
        i = skipSpace(json, to);
        if (i >= json.size() || json[i] != ',')
            return "";
        ++i;
    }
}

// N counts from zero. In the reply [1,4,null,{"value":7}] element 1 is 4 and element 3 is the
// object, again as raw JSON. An array that is too short gives "".
std::string jsonElement(const std::string &json, size_t n)
{
    size_t i = skipSpace(json, 0);
    if (i >= json.size() || json[i] != '[')
        return "";
    for (size_t k = 0, from = skipSpace(json, i + 1);; ++k) {
        if (from >= json.size() || json[from] == ']')
            return "";
        const size_t to = skipValue(json, from);
        if (k == n)
            return json.substr(from, to - from);
        i = skipSpace(json, to);
        if (i >= json.size() || json[i] != ',')
            return "";
        from = skipSpace(json, i + 1);
    }
}

namespace {

// ---- processes ---------------------------------------------------------------

// Starts ARGV in a process group of its own, with ENV, its output to LOG;
// KEEP stays open in the child (the rest is closed).
pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env,
            const std::string &log, int keep = -1)
{
    // execve wants writable, null-ended arrays of pointers, so they point into copies made here.
    // They are built before the fork, leaving the child only system calls to make; allocating
    // there could deadlock if another thread held the heap's lock.
    std::vector<std::string> a = argv, e = env;
    std::vector<char *> av, ev;
    for (std::string &s : a)
        av.push_back(s.data());
    av.push_back(nullptr);
    for (std::string &s : e)
        ev.push_back(s.data());
    ev.push_back(nullptr);
    // A failed fork returns -1, which stop() ignores. A program that cannot be run shows only
    // later, as a child that exited with 127.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        // Gone with the test, should it die before it can stop the browser.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = ::open("/dev/null", O_RDONLY);
        // Appended to, because the WebKit driver may be started several times with the same log.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(null, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        // The child must not hold the test's sockets and pipes open. KEEP is the exception that
        // lets Xvfb write to its pipe. The two descriptors opened above go as well, now that they
        // are duplicated to 0, 1 and 2.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keep)
                ::close(fd);
        ::execve(av[0], av.data(), ev.data());
        ::_exit(127);
    }
    return pid;
}

// Ends the process group of PID: after GRACE of waiting, killed.
void stop(pid_t pid, int graceMs)
{
    // Not just a shortcut: with 0, the kill below would hit the test's own process group, and with
    // -1 it would go to process 1.
    if (pid <= 0)
        return;
    int ws = 0;
    // Looks every 25 ms, so 5000 ms make 200 looks, and ends early once the process has exited. It
    // asks nothing of the process; callers do that first. The group is killed even after its
    // leader has gone, because helpers may still be running.
    for (int i = 0; i < graceMs / 25 && ::waitpid(pid, &ws, WNOHANG) == 0; ++i)
        ::usleep(25000);
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &ws, 0);
}

// The caller owns the descriptor and closes it; -1 means that nothing accepted the connection.
int connectLocal(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// A port on 127.0.0.1 that nothing listens on now.
int freePort()
{
    // Binding to port 0 lets the kernel pick a free port, and getsockname tells which. The socket
    // is closed again before the port is used, so another process can take it in between: the
    // caller has to be ready to try another. 0 means failure.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// send may take only part of the data, hence the loop. MSG_NOSIGNAL makes a connection closed by
// the other side a plain false instead of a SIGPIPE that would end the test.
bool sendAll(int fd, const std::string &data)
{
    for (size_t done = 0; done < data.size();) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Appends what FD gives within MS to BUF; false on a timeout or end.
bool receive(int fd, std::string &buf, int ms)
{
    // One call reads once, at most 65536 bytes, and that may be part of a message or more than
    // one. Callers therefore keep BUF and call again until their message is whole.
    pollfd p{fd, POLLIN, 0};
    char b[65536];
    if (::poll(&p, 1, ms) <= 0)
        return false;
    const ssize_t n = ::recv(fd, b, sizeof b, 0);
    if (n <= 0)
        return false;
    buf.append(b, size_t(n));
    return true;
}

// Held at 0 once the deadline has passed, because poll takes a negative timeout as a wait without
// end.
int msLeft(std::chrono::steady_clock::time_point deadline)
{
    return int(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count()));
}

// ---- Chromium ------------------------------------------------------------------

class Chromium final : public Engine {
public:
    // Starts on an empty page, so that network events and the attaching to workers are switched on
    // before open() loads anything. The commands go to the page's session, so attach() comes
    // first, and the first failure skips the rest.
    explicit Chromium(const WorkFolder &t)
        : Engine(EngineKind::chromium), browser_(t, "about:blank")
    {
        // The worker waits for us to watch its network too before it starts.
        ok_ = browser_.attach() && !browser_.call("Network.enable").empty() &&
              !browser_
                   .call("Target.setAutoAttach",
                         "{\"autoAttach\":true,\"waitForDebuggerOnStart\":true,\"flatten\":true}")
                   .empty();
    }
    bool ok() const override { return ok_; }
    bool open(const std::string &url) override
    {
        // Workers of an earlier page seen first, so that the one waited for
        // is the new page's.
        browser_.drain();
        resumeWorkers();
        // Succeeds only for a page that starts a worker: without one, watchWorker gives up and the
        // result is false. The page's readiness is asked for after that.
        return !browser_.call("Page.navigate", "{\"url\":" + jsonQuote(url) + "}").empty() &&
               watchWorker() && waitFor("document.readyState === 'complete'", 30);
    }
    std::string evaluateJson(const std::string &expression, bool awaitPromise) override
    {
        // A worker the page starts later (its worker's helper) waits too.
        browser_.drain();
        resumeWorkers();
        return browser_.evaluateJson(expression, awaitPromise);
    }
    // The line break before the closing brace keeps a // comment at the end of the statements from
    // swallowing it.
    bool run(const std::string &statements) override
    {
        // In a block of its own, as a function body would be: its
        // declarations do not outlive it.
        const std::string r = browser_.call(
            "Runtime.evaluate", "{\"expression\":" + jsonQuote("{" + statements + "\n}") + "}");
        // The reply carries exceptionDetails when the statements threw or could not be parsed; an
        // empty reply means that the command itself failed.
        return !r.empty() && r.find("\"exceptionDetails\"") == std::string::npos;
    }
    bool setViewport(int64_t width, int64_t height) override
    {
        return browser_.setViewport(width, height);
    }
    bool movePointer(int x, int y) override { return browser_.movePointer(x, y); }
    bool drag(int x0, int y0, int x1, int y1) override { return browser_.drag(x0, y0, x1, y1); }
    bool wheel(int x, int y, int deltaY) override { return browser_.wheel(x, y, deltaY); }
    bool key(const std::string &name, int code) override { return browser_.key(name, code); }
    bool insertText(const std::string &text) override
    {
        return !browser_.call("Input.insertText", "{\"text\":" + jsonQuote(text) + "}").empty();
    }
    Picture screenshot() override { return browser_.screenshot(); }
    bool chooseFiles(const std::string &selector, const std::vector<std::string> &paths) override
    {
        // querySelector needs a node id to start from, and getDocument gives the root's. An id of
        // 0 stands both for a selector that matches nothing and for a reply without the member, so
        // the one test of NODE below covers both.
        const std::string root = number(browser_.call("DOM.getDocument"), "nodeId");
        const std::string node = number(
            browser_.call("DOM.querySelector",
                          "{\"nodeId\":" + root + ",\"selector\":" + jsonQuote(selector) + "}"),
            "nodeId");
        std::string list;
        for (const std::string &p : paths)
            list += std::string(list.empty() ? "" : ",") + jsonQuote(p);
        return node != "0" && !browser_
                                   .call("DOM.setFileInputFiles",
                                         "{\"nodeId\":" + node + ",\"files\":[" + list + "]}")
                                   .empty();
    }
    bool foldersChosen() const override { return true; }
    bool dropPaths(int x, int y, const std::vector<std::string> &paths) override
    {
        std::string list;
        for (const std::string &p : paths)
            list += std::string(list.empty() ? "" : ",") + jsonQuote(p);
        // The part that the three drag events have in common; its last two braces close the data
        // object and the whole command.
        const std::string at = ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
                               ",\"data\":{\"items\":[],\"files\":[" + list +
                               "],\"dragOperationsMask\":1}}";
        // The page has to see the drag enter and move over it before the drop, as with a real one;
        // the first event that fails ends the sequence.
        for (const char *type : {"dragEnter", "dragOver", "drop"})
            if (browser_
                    .call("Input.dispatchDragEvent", std::string("{\"type\":\"") + type + "\"" + at)
                    .empty())
                return false;
        return true;
    }
    // Covers every page opened since the start, not just the latest, because Browser keeps all its
    // events.
    std::vector<std::string> requests() override
    {
        browser_.drain();
        std::vector<std::string> urls;
        for (const std::string &e : browser_.events()) {
            if (e.find("\"method\":\"Network.requestWillBeSent\"") == std::string::npos)
                continue;
            // The text searched for is 18 characters long, so the URL starts at at + 18 and runs
            // to the next quote. It is cut to 80 characters, which keeps long data: URLs readable
            // in a failure message.
            const size_t at = e.find("\"request\":{\"url\":\"");
            if (at != std::string::npos)
                urls.push_back(
                    e.substr(at + 18, std::min<size_t>(e.find('"', at + 18) - at - 18, 80)));
        }
        if (unwatched_)
            urls.push_back("(a worker whose network was not watched)");
        return urls;
    }
    std::string requestsSeen() const override
    {
        return "DevTools network events of the page and its worker";
    }

private:
    // Network watched in the page's first worker, which then runs.
    bool watchWorker()
    {
        // 800 rounds of 25 ms make about 20 s, plus the time the commands take.
        for (int i = 0; i < 800; ++i) {
            browser_.drain();
            if (resumeWorkers())
                return true;
            ::usleep(25000);
        }
        return false;
    }
    // Network watched in every worker attached since the last call, each of
    // which then runs; false when there was none.
    bool resumeWorkers()
    {
        bool any = false;
        const std::vector<std::string> &events = browser_.events();
        // The index outlives the call, so each event is looked at once and no worker is resumed
        // twice. The size is read anew each round, as the commands sent below may bring in further
        // events.
        for (; eventsSeen_ < events.size(); ++eventsSeen_) {
            const std::string &e = events[eventsSeen_];
            if (e.find("\"method\":\"Target.attachedToTarget\"") == std::string::npos ||
                e.find("\"type\":\"worker\"") == std::string::npos)
                continue;
            // Searched from "params" on, because the message can also carry the session id of the
            // page it was sent to. It is a copy: events that arrive during the commands below may
            // move the vector's strings, so E is not used after them.
            const std::string session =
                Browser::string(e.substr(e.find("\"params\"")), "sessionId");
            // A worker whose network could not be watched is itself a request
            // unaccounted for: the no-request checks see it.
            if (browser_.callOn(session, "Network.enable").empty())
                unwatched_ = true;
            // Only after Network.enable: a worker set running earlier could make requests before
            // anyone watched.
            browser_.callOn(session, "Runtime.runIfWaitingForDebugger");
            any = true;
        }
        return any;
    }
    // The digits after the first "key":, or "0" when the key is missing. The 3 stands for two
    // quotes and the colon: with "nodeId":12 found at 0, the digits start at 9.
    static std::string number(const std::string &json, const std::string &key)
    {
        const size_t at = json.find("\"" + key + "\":");
        if (at == std::string::npos)
            return "0";
        const size_t from = at + key.size() + 3;
        return json.substr(from, json.find_first_not_of("0123456789", from) - from);
    }

    pid_t group() const override { return browser_.pid(); }

    Browser browser_;
    size_t eventsSeen_ = 0;   // browser_.events() looked at for workers
    bool unwatched_ = false;  // a worker's Network.enable failed
    bool ok_ = false;
};

// ---- the W3C WebDriver commands, over Marionette or HTTP ----------------------

// One command: its Marionette name, its HTTP method and path under the
// session, and its parameters.
struct Command {
    const char *marionette;
    const char *method;
    // Appended to /session/ID, hence the leading slash.
    std::string path;
    std::string params = "{}";
};

class W3c : public Engine {
public:
    bool ok() const override { return ok_; }
    bool open(const std::string &url) override
    {
        return send({"WebDriver:Navigate", "POST", "/url", "{\"url\":" + jsonQuote(url) + "}"},
                    nullptr) &&
               waitFor("document.readyState === 'complete'", 30);
    }
    // The flag for promises is not needed: WebDriver itself waits for a promise that a script
    // returns. The line break before the closing bracket lets the expression end in a // comment.
    // A script that throws is an error reply and gives "".
    std::string evaluateJson(const std::string &expression, bool) override
    {
        std::string value;
        if (!send({"WebDriver:ExecuteScript", "POST", "/execute/sync",
                   "{\"script\":" + jsonQuote("return (" + expression + "\n);") + ",\"args\":[]}"},
                  &value))
            return "";
        return value;
    }
    // WebDriver runs the script as a function body, so its declarations stay local without a block
    // around them.
    bool run(const std::string &statements) override
    {
        return send({"WebDriver:ExecuteScript", "POST", "/execute/sync",
                     "{\"script\":" + jsonQuote(statements) + ",\"args\":[]}"},
                    nullptr);
    }
    bool setViewport(int64_t width, int64_t height) override
    {
        // The window holds the viewport and the browser's own bars: set,
        // waited for (a window is resized when the browser gets to it), then
        // set again larger by what the bars take.
        const std::string size =
            "window.outerWidth + ' ' + window.outerHeight + ' ' + window.innerWidth + ' ' + "
            "window.innerHeight";
        int64_t w = width, h = height;
        // A window being resized can refuse the next size for a moment: tried again.
        for (int i = 0; i < 10; ++i) {
            if (!send(
                    {"WebDriver:SetWindowRect", "POST", "/window/rect",
                     "{\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) + "}"},
                    nullptr)) {
                ::usleep(200000);
                continue;
            }
            // The answer is ignored on purpose: the window may settle at another size than asked,
            // and the measurement below decides.
            waitFor("window.outerWidth === " + std::to_string(w) +
                        " && window.outerHeight === " + std::to_string(h),
                    10);
            long ow = 0, oh = 0, iw = 0, ih = 0;
            // The four numbers come as one JSON string, so the format includes its quotes. A
            // failed evaluation matches nothing, and the same size is tried again.
            if (std::sscanf(evaluateJson(size, false).c_str(), "\"%ld %ld %ld %ld\"", &ow, &oh, &iw,
                            &ih) == 4) {
                if (iw == width && ih == height)
                    return true;
                // The next window is the outer size plus what the viewport lacks. For 1000 by 800,
                // a first window of that size may leave 1000 by 715 inside; the height becomes 800
                // + 800 - 715 = 885, and the next round finds 800.
                w = ow + width - iw;
                h = oh + height - ih;
            }
            ::usleep(100000);
        }
        return false;
    }
    bool movePointer(int x, int y) override { return pointer({move(x, y)}); }
    // Goes by way of the middle, so the page sees movement with the button held before the end is
    // reached: from 10,20 to 110,60 by 60,40. For a click all the points are the same.
    bool drag(int x0, int y0, int x1, int y1) override
    {
        return pointer({move(x0, y0), "{\"type\":\"pointerDown\",\"button\":0}",
                        move((x0 + x1) / 2, (y0 + y1) / 2), move(x1, y1),
                        "{\"type\":\"pointerUp\",\"button\":0}"});
    }
    // Released after each turn: WebKit's driver, keeping the wheel's input
    // state between commands, delivers no event for the turns after the
    // first.
    bool wheel(int x, int y, int deltaY) override
    {
        return actions(
                   "{\"type\":\"wheel\",\"id\":\"wheel\",\"actions\":[{\"type\":\"scroll\",\"x\":" +
                   std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"deltaX\":0,\"deltaY\":" +
                   std::to_string(deltaY) + ",\"origin\":\"viewport\"}]}") &&
               send({"WebDriver:ReleaseActions", "DELETE", "/actions"}, nullptr);
    }
    // WebDriver names special keys by private-use characters, and other keys by the character
    // itself, so "+" goes as it is. The table's escapes are already JSON and must not pass through
    // jsonQuote, which would double their backslash. The key code is not used.
    bool key(const std::string &name, int) override
    {
        static const std::pair<const char *, const char *> named[] = {
            {"ArrowLeft", "\\uE012"}, {"ArrowUp", "\\uE013"}, {"ArrowRight", "\\uE014"},
            {"ArrowDown", "\\uE015"}, {"Enter", "\\uE007"},   {"Escape", "\\uE00C"},
            {"Tab", "\\uE004"},       {"Home", "\\uE011"},    {"End", "\\uE010"}};
        std::string value = jsonQuote(name);
        for (const auto &[n, v] : named)
            if (name == n)
                value = std::string("\"") + v + std::string("\"");
        return actions(
            "{\"type\":\"key\",\"id\":\"keyboard\",\"actions\":[{\"type\":\"keyDown\",\"value\":" +
            value + "},{\"type\":\"keyUp\",\"value\":" + value + "}]}");
    }
    // The text goes to whatever has the focus. True says that the script ran, not that the page
    // took the text.
    bool insertText(const std::string &text) override
    {
        return run("document.execCommand('insertText', false, " + jsonQuote(text) + ")");
    }
    Picture screenshot() override
    {
        // The picture comes as base64 in a JSON string. The size test guards the stripping of its
        // two quotes; a failure is recorded as a test failure and gives an empty picture.
        std::string value;
        if (!send({"WebDriver:TakeScreenshot", "GET", "/screenshot",
                   "{\"full\":false,\"hash\":false}"},
                  &value) ||
            value.size() < 2) {
            ADD_FAILURE() << "no screenshot from " << engineName(kind());
            return {};
        }
        return decodePng(Browser::base64Decode(value.substr(1, value.size() - 2)), true);
    }
    bool chooseFiles(const std::string &selector, const std::vector<std::string> &paths) override
    {
        std::string found;
        if (!send({"WebDriver:FindElement", "POST", "/element",
                   "{\"using\":\"css selector\",\"value\":" + jsonQuote(selector) + "}"},
                  &found))
            return false;
        // WebDriver returns an element as an object with this one fixed key. The id keeps its
        // quotes for the JSON body, where Marionette looks for it, and loses them for the HTTP
        // path.
        const std::string id = jsonMember(found, "element-6066-11e4-a52e-4f735466cecf");
        if (id.size() < 2)
            return false;
        // Several files for one input are sent as a single text with a line break between the
        // paths.
        std::string list;
        for (const std::string &p : paths)
            list += std::string(list.empty() ? "" : "\n") + p;
        return send({"WebDriver:ElementSendKeys", "POST",
                     "/element/" + id.substr(1, id.size() - 2) + "/value",
                     "{\"id\":" + id + ",\"text\":" + jsonQuote(list) + "}"},
                    nullptr);
    }

protected:
    using Engine::Engine;
    // Sends the command; on success VALUE (when given) gets its result's value.
    virtual bool send(const Command &c, std::string *value) = 0;
    // Stays false until a subclass's constructor has a session.
    bool ok_ = false;

private:
    // A duration of 0 makes the pointer jump there at once; x and y count from the corner of the
    // visible page.
    static std::string move(int x, int y)
    {
        return "{\"type\":\"pointerMove\",\"duration\":0,\"origin\":\"viewport\",\"x\":" +
               std::to_string(x) + ",\"y\":" + std::to_string(y) + "}";
    }
    bool pointer(const std::vector<std::string> &steps)
    {
        std::string list;
        for (const std::string &s : steps)
            list += std::string(list.empty() ? "" : ",") + s;
        return actions(
            "{\"type\":\"pointer\",\"id\":\"mouse\",\"parameters\":{\"pointerType\":\"mouse\"},"
            "\"actions\":[" +
            list + "]}");
    }
    // The input, and then two frames of the page: the driver may return
    // before the page has handled what it sent (WebKit does), as Chromium's
    // input commands do not.
    bool actions(const std::string &source)
    {
        return send({"WebDriver:PerformActions", "POST", "/actions",
                     "{\"actions\":[" + source + "]}"},
                    nullptr) &&
               evaluateJson("new Promise((ok) => requestAnimationFrame(() => "
                            "requestAnimationFrame(() => ok(true))))",
                            true) == "true";
    }
};

// ---- Firefox -------------------------------------------------------------------

class Firefox final : public W3c {
public:
    // The order matters: the profile has to be written before Firefox starts, the port is known
    // only once Firefox has stored it there, and a session is needed before the request observer
    // can be installed.
    explicit Firefox(const WorkFolder &t) : W3c(EngineKind::firefox)
    {
        const std::string profile = t.path("firefox-profile");
        fs::create_directories(profile);
        // Marionette on a port of its own choosing (told in the profile), and
        // nothing that would reach out for updates, reports or studies.
        writeFile(profile + "/user.js",
                  "user_pref(\"marionette.port\", 0);\n"
                  "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                  "user_pref(\"app.update.disabledForTesting\", true);\n"
                  "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                  "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                  "user_pref(\"network.captive-portal-service.enabled\", false);\n"
                  "user_pref(\"network.connectivity-service.enabled\", false);\n"
                  "user_pref(\"browser.safebrowsing.update.enabled\", false);\n"
                  "user_pref(\"extensions.update.enabled\", false);\n"
                  "user_pref(\"remote.prefs.recommended\", true);\n");
        // No crash reporter: its helper leaves the process group and would
        // outlive the test.
        std::vector<std::string> env = browserEnvironment(t.path("firefox-home"));
        env.push_back("MOZ_CRASHREPORTER_DISABLE=1");
        pid_ = spawn({Z2V_FIREFOX, "--headless", "--marionette", "--remote-allow-system-access",
                      "--no-remote", "--profile", profile},
                     env, t.path("firefox.log"));
        const std::string portFile = profile + "/MarionetteActivePort";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int port = 0;
        while (port == 0 && msLeft(deadline) > 0) {
            // A file that is missing or still empty reads as 0, so the loop goes on until a port
            // appears or 60 s have passed.
            port = std::atoi(readFile(portFile).c_str());
            if (port == 0)
                ::usleep(50000);
        }
        fd_ = port > 0 ? connectLocal(port) : -1;
        std::string hello;
        // Firefox sends one frame unasked on connecting; its arrival shows that the server is
        // ready. The observer is installed before any open(), so that the first page's requests
        // are recorded. It skips those made with the system principal, which are the browser's
        // own.
        ok_ = fd_ >= 0 && frame(hello, 30) &&
              sendRaw("WebDriver:NewSession",
                      "{\"capabilities\":{\"alwaysMatch\":{\"timeouts\":{\"script\":300000,"
                      "\"pageLoad\":60000}}}}",
                      nullptr) &&
              inChrome("const seen = []; window.z2vRequests = seen; Services.obs.addObserver({ "
                       "observe(s) { "
                       "const c = s.QueryInterface(Ci.nsIChannel), i = c.loadInfo, "
                       "p = i && (i.loadingPrincipal || i.triggeringPrincipal); "
                       "if (!p || !p.isSystemPrincipal) seen.push(c.URI.asciiSpec); } }, "
                       "'http-on-modify-request');",
                       nullptr);
    }
    ~Firefox() override
    {
        // Quitting needs a working session and the open socket, so it comes before the close. Its
        // reply is waited for 10 s at most; stop() deals with a Firefox that does not end.
        if (ok_)
            sendRaw("Marionette:Quit", "{\"flags\":[\"eForceQuit\"]}", nullptr, 10);
        if (fd_ >= 0)
            ::close(fd_);
        stop(pid_, 5000);
    }
    bool foldersChosen() const override { return false; }
    std::vector<std::string> requests() override
    {
        std::string list;
        inChrome("return window.z2vRequests.join(' ');", &list);
        std::vector<std::string> urls;
        // The answer is one JSON string of URLs with spaces between them. A serialized URL
        // contains no space, so splitting there is exact.
        std::istringstream in(list.size() >= 2 ? list.substr(1, list.size() - 2) : "");
        for (std::string u; in >> u;)
            urls.push_back(u);
        // An empty text means that the script failed, while a page without requests gives a pair
        // of quotes. The entry added here keeps a failed reading from passing for no requests.
        if (list.empty())
            urls.push_back("(the requests could not be read)");
        return urls;
    }
    std::string requestsSeen() const override
    {
        return "every HTTP request from the page and its worker, seen in Firefox's parent process";
    }

protected:
    pid_t group() const override { return pid_; }
    bool send(const Command &c, std::string *value) override
    {
        return sendRaw(c.marionette, c.params, value);
    }

private:
    // Runs SCRIPT with the browser's own privileges (not the page's).
    bool inChrome(const std::string &script, std::string *value)
    {
        const bool done = sendRaw("Marionette:SetContext", "{\"value\":\"chrome\"}", nullptr) &&
                          sendRaw("WebDriver:ExecuteScript",
                                  "{\"script\":" + jsonQuote(script) + ",\"args\":[]}", value);
        // Switches back even when the script failed, or later commands would run outside the page.
        // That is why DONE stands last: in front, a false would skip the switch.
        return sendRaw("Marionette:SetContext", "{\"value\":\"content\"}", nullptr) && done;
    }
    // LENGTH:JSON, within SECONDS.
    bool frame(std::string &out, int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            // For 7:[1,2,3] the colon is at 1 and the frame is whole once 9 bytes are there. Bytes
            // after it stay in buf_ for the next call, and so does a partial frame after a
            // timeout.
            const size_t colon = buf_.find(':');
            if (colon != std::string::npos) {
                const size_t n = size_t(std::atol(buf_.substr(0, colon).c_str()));
                if (buf_.size() >= colon + 1 + n) {
                    out = buf_.substr(colon + 1, n);
                    buf_.erase(0, colon + 1 + n);
                    return true;
                }
            }
            // The deadline holds for the whole frame, however many pieces it comes in.
            if (!receive(fd_, buf_, msLeft(deadline)))
                return false;
        }
    }
    // The usual wait of 330 s is longer than the script limit of 300 s set with the session, so a
    // script that takes too long is reported by Firefox itself before the wait on the socket ends.
    bool sendRaw(const std::string &name, const std::string &params, std::string *value,
                 int seconds = 330)
    {
        const int id = ++next_;
        const std::string msg =
            "[0," + std::to_string(id) + "," + jsonQuote(name) + "," + params + "]";
        if (fd_ < 0 || !sendAll(fd_, std::to_string(msg.size()) + ":" + msg))
            return false;
        for (std::string reply; frame(reply, seconds);) {
            // A frame with another id, such as the late reply to a command that was given up, is
            // dropped, so that it is not taken for this command's.
            if (jsonElement(reply, 1) != std::to_string(id))
                continue;
            const std::string error = jsonElement(reply, 2);
            if (error != "null") {
                last_ = error;
                return false;
            }
            if (value)
                *value = jsonMember(jsonElement(reply, 3), "value");
            return true;
        }
        return false;
    }

    pid_t pid_ = -1;
    int fd_ = -1, next_ = 0;
    std::string buf_, last_;
};

// ---- WebKitGTK -----------------------------------------------------------------

class WebKit final : public W3c {
public:
    // Goes in stages, each needing the one before: a display, a driver running on it, and a
    // session, for which the driver starts the browser. A return on the way leaves ok_ false.
    explicit WebKit(const WorkFolder &t) : W3c(EngineKind::webkit)
    {
        const std::vector<std::string> env = browserEnvironment(t.path("webkit-home"));
        // Xvfb says which display it took on a pipe.
        int p[2];
        if (::pipe(p) != 0)
            return;
        // Xvfb gets the pipe's writing end under the same number, which spawn keeps open. The
        // test's own copy is closed right after; otherwise the read below would not see the end of
        // the pipe if Xvfb died.
        xvfb_ = spawn({Z2V_XVFB, "-displayfd", std::to_string(p[1]), "-nolisten", "tcp", "-screen",
                       "0", "2400x2600x24"},
                      env, t.path("xvfb.log"), p[1]);
        ::close(p[1]);
        std::string display;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The number may come in pieces; the line break tells that it is whole.
        while (display.find('\n') == std::string::npos && msLeft(deadline) > 0) {
            pollfd q{p[0], POLLIN, 0};
            char b[16];
            ssize_t n = 0;
            if (::poll(&q, 1, msLeft(deadline)) <= 0 || (n = ::read(p[0], b, sizeof b)) <= 0)
                break;
            display.append(b, size_t(n));
        }
        ::close(p[0]);
        if (display.find('\n') == std::string::npos)
            return;
        std::vector<std::string> withDisplay = env;
        // What was read as "99" and a line break becomes DISPLAY=:99.
        withDisplay.push_back("DISPLAY=:" + display.substr(0, display.find('\n')));
        // The driver is told its port; one taken by another in between fails
        // to start, and another is tried.
        for (int attempt = 0; attempt < 5 && session_.empty(); ++attempt) {
            port_ = freePort();
            driver_ =
                spawn({Z2V_WEBKITDRIVER, "--host=127.0.0.1", "--port=" + std::to_string(port_)},
                      withDisplay, t.path("webkitdriver.log"));
            std::string reply;
            int status = 0;
            const auto up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // Any HTTP answer shows that the driver is up; its status is not looked at.
            while (msLeft(up) > 0 && !http("GET", "/status", "", status, reply, 5)) {
                int ws = 0;
                // A driver that has exited, as on a port already taken, ends the wait at once. It
                // has been reaped here, so its id is cleared: the number may later belong to
                // another process.
                if (::waitpid(driver_, &ws, WNOHANG) == driver_) {
                    driver_ = -1;
                    break;
                }
                ::usleep(50000);
            }
            if (driver_ < 0)
                continue;
            // The driver starts the browser during this request, hence the longer limit of 120 s.
            if (http("POST", "/session",
                     "{\"capabilities\":{\"alwaysMatch\":{\"webkitgtk:browserOptions\":{\"args\":["
                     "\"--automation\"]},"
                     "\"timeouts\":{\"script\":300000,\"pageLoad\":60000}}}}",
                     status, reply, 120) &&
                status == 200) {
                // The reply nests the id, as in {"value":{"sessionId":"ab"}}. It still has its
                // quotes, so a size over 2 rules out both a missing and an empty id.
                const std::string id = jsonMember(jsonMember(reply, "value"), "sessionId");
                if (id.size() > 2)
                    session_ = id.substr(1, id.size() - 2);
            }
        }
        ok_ = !session_.empty();
    }
    ~WebKit() override
    {
        std::string reply;
        int status = 0;
        // The session is ended first, while the driver can still close its browser. The display
        // goes last, since the browser draws on it.
        if (!session_.empty())
            http("DELETE", "/session/" + session_, "", status, reply, 10);
        stop(driver_, 3000);
        ::kill(-xvfb_, SIGTERM);
        stop(xvfb_, 3000);
    }
    std::vector<std::string> requests() override
    {
        std::string list;
        std::vector<std::string> urls;
        // The page's timing list also holds entries that are no requests, such as paint times; the
        // colon picks the names that are URLs. It belongs to the current document, so a new page
        // starts it afresh.
        if (!send(
                {"", "POST", "/execute/sync",
                 "{\"script\":" +
                     jsonQuote("return performance.getEntries().filter((e) => e.name.includes(':'))"
                               ".map((e) => e.name).join(' ');") +
                     ",\"args\":[]}"},
                &list) ||
            list.size() < 2)
            return {"(the requests could not be read)"};
        std::istringstream in(list.substr(1, list.size() - 2));
        for (std::string u; in >> u;)
            urls.push_back(u);
        return urls;
    }
    std::string requestsSeen() const override
    {
        return "the page's resource timing (its worker's requests are not seen in WebKit)";
    }

protected:
    // The driver's: the browser it starts and its web processes stay in it.
    pid_t group() const override { return driver_; }
    bool send(const Command &c, std::string *value) override
    {
        std::string reply;
        int status = 0;
        const bool get = std::strcmp(c.method, "GET") == 0;
        if (!http(c.method, "/session/" + session_ + c.path, get ? "" : c.params, status, reply,
                  330))
            return false;
        // WebDriver reports a failed command by a status other than 200, with the error in the
        // body.
        if (status != 200) {
            last_ = reply;
            return false;
        }
        if (value)
            *value = jsonMember(reply, "value");
        return true;
    }

private:
    // One request to the driver, its connection closed after the reply.
    bool http(const std::string &method, const std::string &path, const std::string &body,
              int &status, std::string &reply, int seconds)
    {
        // Each request has a connection of its own. True means that a response with a status line
        // came; judging the status is left to the caller.
        const int fd = connectLocal(port_);
        if (fd < 0)
            return false;
        std::string req =
            method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        if (method != "GET" && method != "DELETE")
            req +=
                "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n";
        req += "\r\n" + body;
        std::string in;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        bool done = false;
        if (sendAll(fd, req))
            while (!done) {
                const size_t head = in.find("\r\n\r\n");
                if (head != std::string::npos) {
                    const std::string h = in.substr(0, head);
                    std::string lower;
                    // Header names may come in any case, so they are searched in a lower-case
                    // copy.
                    for (const char c : h)
                        lower += char(std::tolower(uint8_t(c)));
                    // The name and its colon take 15 characters, and atol skips the space after
                    // them. With the head ending at 100 and a length of 20, the reply is whole at
                    // 124 bytes. Without this header, reading goes on until the driver closes the
                    // connection.
                    const size_t cl = lower.find("content-length:");
                    if (cl != std::string::npos &&
                        in.size() >= head + 4 + size_t(std::atol(lower.c_str() + cl + 15)))
                        done = true;
                }
                if (!done && !receive(fd, in, msLeft(deadline)))
                    break;
            }
        ::close(fd);
        const size_t head = in.find("\r\n\r\n");
        if (head == std::string::npos || in.rfind("HTTP/1.", 0) != 0)
            return false;
        // "HTTP/1.1" and a space take 9 characters, so the status starts at index 9. The test
        // above makes sure that the text is that long.
        status = std::atoi(in.c_str() + 9);
        reply = in.substr(head + 4);
        return true;
    }

    pid_t xvfb_ = -1, driver_ = -1;
    int port_ = 0;
    std::string session_, last_;
};

}  // namespace

// Gives an object even when the browser could not be started; only its ok() tells.
std::unique_ptr<Engine> startEngine(EngineKind kind, const WorkFolder &t)
{
    if (kind == EngineKind::firefox)
        return std::make_unique<Firefox>(t);
    if (kind == EngineKind::webkit)
        return std::make_unique<WebKit>(t);
    return std::make_unique<Chromium>(t);
}
