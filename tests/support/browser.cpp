/*
 * Drives a headless Chromium from tests over a pair of pipes and checks the pictures it draws. The
 * constructor forks the browser, attach() finds its page and keeps the session id, and the input,
 * screenshot and script methods then send their commands through call() to callOn(). That function
 * writes one JSON message and reads until the reply with its id arrives, setting events aside on
 * the way. Replies are searched as text, not parsed. Failures mostly come back as an empty string
 * or false, so open() has to succeed before the page methods are of use.
 */
#include "support/browser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <png.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/run.h"

extern char **environ;

// Rows lie one after another, 4 bytes a pixel: in a picture 10 wide, (3, 2) is pixel 23 and starts
// at byte 92. Alpha is left out. A point outside gives -1 in each channel, which no decoded pixel
// can hold.
Rgb Picture::at(int64_t x, int64_t y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {-1, -1, -1};
    const uint8_t *p = &rgba[size_t((y * width + x) * 4)];
    return {p[0], p[1], p[2]};
}

Picture decodePng(const std::string &pathOrBytes, bool fromMemory)
{
    Picture pic;
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    const bool begun = fromMemory ? png_image_begin_read_from_memory(&img, pathOrBytes.data(),
                                                                     pathOrBytes.size()) != 0
                                  : png_image_begin_read_from_file(&img, pathOrBytes.c_str()) != 0;
    if (!begun) {
        ADD_FAILURE() << (fromMemory ? std::string("PNG bytes") : pathOrBytes) << ": "
                      << img.message;
        return pic;
    }
    // The format must be set between the two libpng calls: it makes libpng convert whatever the
    // PNG holds to 4 bytes a pixel, and PNG_IMAGE_SIZE below computes the buffer from it.
    img.format = PNG_FORMAT_RGBA;
    pic.width = img.width;
    pic.height = img.height;
    pic.rgba.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, pic.rgba.data(), 0, nullptr))
        ADD_FAILURE() << img.message;
    return pic;
}

// Source-over blending on an opaque ground, in integers; the 127 rounds to the nearest value. With
// a = 128, 200 over 100 gives (25600 + 12700 + 127) / 255 = 150. Alpha 0 returns dst exactly and
// 255 returns src.
Rgb over(Rgb src, int a, Rgb dst)
{
    const auto m = [a](int s, int d) { return (s * a + d * (255 - a) + 127) / 255; };
    return {m(src.r, dst.r), m(src.g, dst.g), m(src.b, dst.b)};
}

std::string show(Rgb c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

bool near(Rgb a, Rgb b, int tol)
{
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// Copies the caller's environment but points the home, temporary and XDG folders below the given
// folder, so that a run neither reads nor changes the user's own settings.
std::vector<std::string> browserEnvironment(const std::string &folder)
{
    const std::vector<std::pair<std::string, std::string>> own = {{"HOME", "home"},
                                                                  {"TMPDIR", "tmp"},
                                                                  {"XDG_CONFIG_HOME", "config"},
                                                                  {"XDG_CACHE_HOME", "cache"},
                                                                  {"XDG_DATA_HOME", "data"},
                                                                  {"XDG_STATE_HOME", "state"},
                                                                  {"XDG_RUNTIME_DIR", "run"}};
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        const std::string v = *e;
        bool mine = false;
        // The "=" belongs to the comparison: without it HOME would also drop a variable such as
        // HOMEPAGE. Inherited entries go first, so no name ends up in the list twice.
        for (const auto &[name, dir] : own)
            mine = mine || v.rfind(name + "=", 0) == 0;
        if (!mine)
            env.push_back(v);
    }
    for (const auto &[name, dir] : own) {
        // Mode 0700 matters for XDG_RUNTIME_DIR, which has to be accessible to its owner alone.
        const std::string path = folder + "/" + dir;
        std::filesystem::create_directories(path);
        ::chmod(path.c_str(), 0700);
        env.push_back(name + "=" + path);
    }
    return env;
}

Browser::Browser(const WorkFolder &t, const std::string &url)
{
    std::vector<std::string> args = {"--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + t.path("chromium-profile"),
                                     "--hide-scrollbars",
                                     "--remote-debugging-pipe",
                                     url};
    // Chromium refuses to start as root while its sandbox is on.
    if (::geteuid() == 0)
        args.insert(args.begin(), "--no-sandbox");
    // envp holds pointers into these strings, so env must stay alive and unchanged until execve.
    std::vector<std::string> env = browserEnvironment(t.path("chromium-home"));
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        return;
    pid_ = ::fork();
    // The child leads a process group of its own, so the destructor's kill of -pid_ also reaches
    // the helper processes Chromium starts.
    if (pid_ == 0) {
        ::setpgid(0, 0);
        // With --remote-debugging-pipe Chromium reads commands from descriptor 3 and writes
        // replies to 4, so the pipe ends are moved to just these numbers.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::dup2(in[0], 3);
        ::dup2(out[1], 4);
        // Drops the inherited descriptors, among them spare copies of the pipe ends. A browser
        // holding the write end of its own command pipe would never see it close.
        for (int fd = 5; fd < 1024; ++fd)
            ::close(fd);
        std::vector<char *> argv{const_cast<char *>(Z2V_CHROMIUM)};
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execve(Z2V_CHROMIUM, argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
}

Browser::~Browser()
{
    // The polite way first, and before the pipes close, since the request travels through them.
    // The empty session addresses the browser itself, not the page.
    if (pid_ > 0 && to_ >= 0)
        callOn("", "Browser.close", "{}", 5);
    if (to_ >= 0)
        ::close(to_);
    if (from_ >= 0)
        ::close(from_);
    if (pid_ <= 0)
        return;
    int ws = 0;
    // Waits up to 200 * 25 ms = 5 s for the exit; whatever is left of the group is killed after
    // that.
    for (int i = 0; i < 200 && ::waitpid(pid_, &ws, WNOHANG) == 0; ++i)
        ::usleep(25000);
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, &ws, WNOHANG);
}

bool Browser::attach()
{
    std::string target;
    // The constructor does not wait for the browser, so its page may not be there yet; the list is
    // asked for again until it is.
    for (int i = 0; i < 200 && target.empty(); ++i) {
        const std::string t = callOn("", "Target.getTargets");
        const size_t page = t.find("\"type\":\"page\"");
        // Takes the last targetId before the page's type, which relies on each target listing its
        // id ahead of its type.
        if (page != std::string::npos)
            target = string(t.substr(0, page), "targetId", true);
        if (target.empty())
            ::usleep(25000);
    }
    // "flatten" lets later messages carry the session id at their top level, as callOn() writes
    // it.
    session_ = string(
        callOn("", "Target.attachToTarget", "{\"targetId\":\"" + target + "\",\"flatten\":true}"),
        "sessionId");
    return !session_.empty();
}

bool Browser::open(int64_t width, int64_t height)
{
    if (!attach())
        return false;
    if (!waitFor("document.readyState === 'complete'", 5))
        return false;
    return setViewport(width, height);
}

bool Browser::setViewport(int64_t width, int64_t height)
{
    // A scale factor of 1 makes one CSS pixel one pixel of the screenshot. Success means that a
    // reply came; its content is not looked at.
    return !call("Emulation.setDeviceMetricsOverride",
                 "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) +
                     ",\"deviceScaleFactor\":1,\"mobile\":false}")
                .empty();
}

// "more" is pasted in as raw JSON, so it must be empty or start with a comma.
bool Browser::mouse(const std::string &type, int x, int y, const std::string &more)
{
    return !call("Input.dispatchMouseEvent", "{\"type\":\"" + type +
                                                 "\",\"x\":" + std::to_string(x) +
                                                 ",\"y\":" + std::to_string(y) + more + "}")
                .empty();
}

bool Browser::movePointer(int x, int y) { return mouse("mouseMoved", x, y); }

bool Browser::drag(int x0, int y0, int x1, int y1)
{
    // "buttons" is the set held down during the event: 1 while dragging, 0 at the release. The
    // stop halfway gives the page more than one move to follow. The first step without a reply
    // ends the drag.
    return mouse("mousePressed", x0, y0, ",\"button\":\"left\",\"buttons\":1,\"clickCount\":1") &&
           mouse("mouseMoved", (x0 + x1) / 2, (y0 + y1) / 2,
                 ",\"button\":\"left\",\"buttons\":1") &&
           mouse("mouseMoved", x1, y1, ",\"button\":\"left\",\"buttons\":1") &&
           mouse("mouseReleased", x1, y1, ",\"button\":\"left\",\"buttons\":0,\"clickCount\":1");
}

bool Browser::wheel(int x, int y, int deltaY)
{
    return mouse("mouseWheel", x, y, ",\"deltaX\":0,\"deltaY\":" + std::to_string(deltaY));
}

bool Browser::key(const std::string &name, int code)
{
    // Only a one-character name carries text and so types something; a name such as "Enter" is
    // sent as a bare key.
    const std::string text = name.size() == 1 ? ",\"text\":\"" + name + "\"" : "";
    const std::string k = "\"key\":\"" + name + "\",\"code\":\"" + name + "\"" + text +
                          (code ? ",\"windowsVirtualKeyCode\":" + std::to_string(code) : "");
    return !call("Input.dispatchKeyEvent", "{\"type\":\"keyDown\"," + k + "}").empty() &&
           !call("Input.dispatchKeyEvent", "{\"type\":\"keyUp\"," + k + "}").empty();
}

Picture Browser::screenshot()
{
    const std::string png =
        base64Decode(string(call("Page.captureScreenshot", "{\"format\":\"png\"}"), "data"));
    if (png.empty()) {
        ADD_FAILURE() << "no screenshot from Chromium";
        return {};
    }
    return decodePng(png, true);
}

// Returns string results only: string() looks for a quote right after "value":, so a number or
// boolean gives "".
std::string Browser::evaluate(const std::string &expression)
{
    std::string quoted;
    for (const char c : expression)
        quoted += c == '"' ? "\\\"" : std::string(1, c);
    return string(
        call("Runtime.evaluate", "{\"expression\":\"" + quoted + "\",\"returnByValue\":true}"),
        "value");
}

// Returns the result as JSON text, so a string keeps its quotes. An exception and a result without
// a value, such as undefined, both give "".
std::string Browser::evaluateJson(const std::string &expression, bool awaitPromise)
{
    std::string quoted;
    for (const char c : expression) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (c == '\n') {
            quoted += "\\n";
            continue;
        }
        quoted += c;
    }
    const std::string r =
        call("Runtime.evaluate", "{\"expression\":\"" + quoted +
                                     "\",\"returnByValue\":true,\"awaitPromise\":" +
                                     (awaitPromise ? "true" : "false") + "}");
    if (r.find("\"exceptionDetails\"") != std::string::npos)
        return "";
    const size_t v = r.find("\"value\":");
    if (v == std::string::npos)
        return "";
    // The value runs to the end of the result object: "...,"value":X}}}".
    std::string value = r.substr(v + 8);
    // Searching from the back keeps braces of the value itself: {"a":1}}},"sessionId":"X"} is cut
    // to {"a":1}.
    const size_t end = value.rfind("}}");
    return end == std::string::npos ? value : value.substr(0, end);
}

bool pollUntil(const std::function<bool()> &done, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        ::usleep(50000);
    }
    return false;
}

bool Browser::waitFor(const std::string &expression, int seconds)
{
    // The !! turns any result into a JSON true or false. An expression that throws gives "", which
    // counts as not yet.
    return pollUntil([&] { return evaluateJson("!!(" + expression + ")") == "true"; }, seconds);
}

std::string Browser::call(const std::string &method, const std::string &params)
{
    return callOn(session_, method, params);
}

bool Browser::readSome(int milliseconds)
{
    // False stands for a timeout, an error and a closed pipe alike. What arrives may end in the
    // middle of a message; it waits in buf_ for the rest.
    pollfd p{from_, POLLIN, 0};
    char b[65536];
    ssize_t n = 0;
    if (from_ < 0 || ::poll(&p, 1, milliseconds) <= 0 || (n = ::read(from_, b, sizeof b)) <= 0)
        return false;
    buf_.append(b, size_t(n));
    return true;
}

// Takes in what has already arrived, without waiting, and files each complete message under
// events_. An unfinished one stays in buf_.
void Browser::drain()
{
    while (readSome(0)) {
    }
    for (size_t end; (end = buf_.find('\0')) != std::string::npos;) {
        events_.push_back(buf_.substr(0, end));
        buf_.erase(0, end + 1);
    }
}

std::string Browser::callOn(const std::string &session, const std::string &method,
                            const std::string &params, int seconds)
{
    const int id = ++next_;
    std::string msg = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method +
                      "\",\"params\":" + params +
                      (session.empty() ? "" : ",\"sessionId\":\"" + session + "\"") + "}";
    // A zero byte ends each message on the pipe, in both directions.
    msg += '\0';
    if (to_ < 0 || ::write(to_, msg.data(), msg.size()) != ssize_t(msg.size()))
        return "";
    // The comma completes the id: without it the reply to 12 would pass for the reply to 1.
    const std::string reply = "{\"id\":" + std::to_string(id) + ",";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // Messages already buffered are looked at before reading more, or a reply that came along
        // with an event could be waited for in vain.
        for (size_t end; (end = buf_.find('\0')) != std::string::npos;) {
            std::string m = buf_.substr(0, end);
            buf_.erase(0, end + 1);
            if (m.rfind(reply, 0) == 0)
                return m;
            // A reply with another id belongs to a call that gave up earlier and is dropped;
            // everything else is an event.
            if (m.rfind("{\"id\":", 0) != 0)
                events_.push_back(std::move(m));
        }
        // Recomputed on every round, so a steady flow of events cannot stretch the wait past the
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || !readSome(int(left)))
            return "";
    }
}

// The value ends at the next quote and escapes are not decoded, so this suits ids and base64 data.
std::string Browser::string(const std::string &json, const std::string &key, bool last)
{
    const std::string k = "\"" + key + "\":\"";
    const size_t at = last ? json.rfind(k) : json.find(k);
    if (at == std::string::npos)
        return "";
    const size_t from = at + k.size();
    return json.substr(from, json.find('"', from) - from);
}

std::string Browser::base64Decode(const std::string &in)
{
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (const char c : in) {
        const char *t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // strchr would find the table's closing zero for a zero byte, hence the test; padding and
        // line breaks are skipped.
        const char *p = c ? std::strchr(t, c) : nullptr;
        if (p == nullptr)
            continue;
        // Each character adds 6 bits, and a byte leaves once 8 are there. "TQ==" gives 19 and 16,
        // so acc is 1232 with 12 bits; 1232 >> 4 = 77 is "M", and the 4 bits left over are
        // dropped.
        acc = (acc << 6) | unsigned(p - t);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}
