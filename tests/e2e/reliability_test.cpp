// Runs that must end by themselves and clean up: textures that are not
// regular files or are damaged GIFs, and signals and limits that arrive
// while the map or the picture is being written.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/run.h"

namespace {

const std::string bin = Z2V_BIN;
const std::string images = Z2V_FIXTURES "/images";

struct TempDir {
    TempDir() : path(makeTempDir()) {}
    ~TempDir() { removeTree(path); }
    std::string path;
};

// A child run of a program (the converter unless named) that the test can
// watch and signal.
class Child {
public:
    // IGNORED: signals set to SIG_IGN in the child before it starts, as nohup
    // and a shell's & do; every other signal of interest starts at SIG_DFL.
    // PIPED: standard output goes to a pipe that the test reads (stdout()),
    // standard error alone to output().
    Child(const std::vector<std::string> &args, const std::string &cwd,
          const std::vector<int> &ignored = {}, const std::string &program = bin,
          bool piped = false)
    {
        char outName[] = "/tmp/z2vrelXXXXXX";
        outFd_ = ::mkstemp(outName);
        if (outFd_ >= 0)
            ::unlink(outName);
        int pipeFds[2] = {-1, -1};
        if (piped && ::pipe(pipeFds) != 0)
            return;
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        const std::vector<int> defaults = terminatingSignals();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            ::dup2(piped ? pipeFds[1] : outFd_, 1);
            ::dup2(outFd_, 2);
            if (piped) {
                ::close(pipeFds[0]);
                ::close(pipeFds[1]);
            }
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int s : defaults)
                ::signal(s, SIG_DFL);
            for (int s : ignored)
                ::signal(s, SIG_IGN);
            const struct rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            if (::chdir(cwd.c_str()) != 0)
                ::_exit(126);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        if (piped) {
            ::close(pipeFds[1]);
            stdoutFd_ = pipeFds[0];
        }
    }
    ~Child()
    {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (outFd_ >= 0)
            ::close(outFd_);
        if (stdoutFd_ >= 0)
            ::close(stdoutFd_);
    }
    pid_t pid() const { return pid_; }

    // Reads the piped standard output until it holds TEXT (true) or ends
    // (false); what was read is kept in out.
    bool readUntil(const std::string &text)
    {
        while (out.find(text) == std::string::npos)
            if (!readMore())
                return false;
        return true;
    }
    // Reads the rest of the piped standard output.
    void readAll()
    {
        while (readMore()) {
        }
    }
    std::string out;  // the piped standard output read so far

    // Waits at most SECONDS for the run to end; a run still going then is
    // killed. Returns the wait status, or -1 when it had to be killed.
    int wait(double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (status_ < 0) {
            int ws = 0;
            const pid_t r = ::waitpid(pid_, &ws, WNOHANG);
            if (r == pid_) {
                status_ = ws;
                break;
            }
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                status_ = 0;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return status_;
    }

    // Standard output and standard error, together.
    std::string output() const
    {
        std::string s;
        char b[65536];
        ssize_t n;
        for (off_t at = 0; (n = ::pread(outFd_, b, sizeof b, at)) > 0; at += n)
            s.append(b, size_t(n));
        return s;
    }

private:
    // One read of the piped standard output into out; false at its end.
    bool readMore()
    {
        char b[4096];
        for (;;) {
            const ssize_t n = ::read(stdoutFd_, b, sizeof b);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            out.append(b, size_t(n));
            return true;
        }
    }

    pid_t pid_ = -1;
    int outFd_ = -1;
    int stdoutFd_ = -1;
    int status_ = -1;
};

// ---- Textures that are not regular files ----------------------------------

// Three textures: a real image, then SPECIAL (a FIFO, a device, ...), then
// another real image; one wall on each. A special file must not be read: it
// is "not loaded", 16x16, and the map is the one a missing image gives.
std::string specialLevel(const std::string &special)
{
    return "Special\n\n320\n240\n\n\n4\n"
           "img/wall32x16.png\n" +
           special +
           "\nimg/wall16x32.png\n"
           "0\n1\n0\n0\n"
           "0\n2\n64\n0\n"
           "0\n3\n128\n0\n";
}

TEST(SpecialTextures, FifoAndDevicesEndPromptlyAsNotLoaded)
{
    TempDir d;
    std::filesystem::create_directory_symlink(images, d.path + "/img");
    ASSERT_EQ(::mkfifo((d.path + "/pipe.png").c_str(), 0644), 0) << std::strerror(errno);
    // A FIFO with a writer that never writes: a reader that opened it would wait forever.
    ASSERT_EQ(::mkfifo((d.path + "/fed.png").c_str(), 0644), 0) << std::strerror(errno);
    const int writer = ::open((d.path + "/fed.png").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    std::filesystem::create_symlink("/dev/zero", d.path + "/zero.png");
    std::filesystem::create_symlink("/dev/null", d.path + "/null.png");
    std::filesystem::create_directory(d.path + "/dir.png");

    // The map a texture that does not exist at all gives, name for name.
    auto reference = [&](const std::string &name) {
        TempDir r;
        std::filesystem::create_directory_symlink(images, r.path + "/img");
        writeFile(r.path + "/level.qmt", specialLevel(name));
        RunOptions o;
        o.cwd = r.path;
        const RunResult res = runProgram(bin, {"level.qmt", "MAP"}, o);
        EXPECT_EQ(res.status, 0) << res.out << res.err;
        EXPECT_EQ(res.out.rfind(
                      "warning: texture " + name + " not loaded: Couldn't open " + name + "\n", 0),
                  0u)
            << res.out;
        return readFile(r.path + "/MAP");
    };

    for (const std::string name : {"pipe.png", "fed.png", "zero.png", "null.png", "dir.png"}) {
        SCOPED_TRACE(name);
        writeFile(d.path + "/level.qmt", specialLevel(name));
        ::unlink((d.path + "/MAP").c_str());
        Child c({"level.qmt", "MAP"}, d.path);
        const int ws = c.wait(20);
        ASSERT_NE(ws, -1) << "the run did not end within 20 s; it printed:\n" << c.output();
        ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << ws << "\n" << c.output();
        EXPECT_EQ(c.output(), "warning: texture " + name +
                                  " not loaded: not a regular file\n"
                                  "magic...\nheader...\ntextures...\npanels...\n");
        const std::string map = readFile(d.path + "/MAP");
        // The missing-image run has the same name in its level, so the maps
        // must match byte for byte: the 16x16 wall at 64 and both real sizes.
        EXPECT_EQ(map, reference(name));
        EXPECT_FALSE(map.empty());
    }
    ::close(writer);
}

// The companions open a texture as the converter does: once, without
// blocking, and read it only when it is a regular file. A FIFO whose writer
// stays open and never writes would hold any reader of it forever.
TEST(SpecialTextures, CompanionsEndPromptlyOnAFifo)
{
    TempDir d;
    std::filesystem::create_directory(d.path + "/walls");
    ASSERT_EQ(::mkfifo((d.path + "/walls/brick.png").c_str(), 0644), 0) << std::strerror(errno);
    const int writer = ::open((d.path + "/walls/brick.png").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    const std::string hall = Z2V_EXAMPLES "/hall/expected.map";

    Child render({"--textures", d.path, hall, d.path + "/hall.png"}, d.path, {}, Z2V_RENDER);
    int ws = render.wait(20);
    ASSERT_NE(ws, -1) << "vokkrender did not end within 20 s; it printed:\n" << render.output();
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << ws << "\n" << render.output();
    EXPECT_NE(render.output().find("vokkrender: " + hall + ": texture 1 " + d.path +
                                   "/walls/brick.png not loaded: not a regular file\n"),
              std::string::npos)
        << render.output();

    writeFile(d.path + "/level.qmt", "Fifo\n\n64\n64\n\n\n2\nwalls/brick.png\n0\n1\n0\n0\n"
                                     "39\n0\n32\n32\n");
    Child check({"level.qmt"}, d.path, {}, Z2V_ZARNCHECK);
    ws = check.wait(20);
    ASSERT_NE(ws, -1) << "zarncheck did not end within 20 s; it printed:\n" << check.output();
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 1) << ws << "\n" << check.output();
    EXPECT_EQ(check.output(), "level.qmt:8: warning: texture walls/brick.png not loaded: not a "
                              "regular file; walls drawn with it count as 16x16\n"
                              "level.qmt: 0 errors, 1 warnings; 2 tiles, 1 textures, 0 doors\n");
    ::close(writer);
}

// A texture renamed between a PNG and a FIFO that nobody writes, all the
// while: a program that looked at the path and then opened it again by name
// could find the FIFO the second time and wait in open for a writer forever. Each of the three programs runs 100 times; each run must end
// by itself within 5 s (a run still going then is killed and reported).
TEST(SpecialTextures, TextureSwappedForAFifoNeverHoldsARun)
{
    TempDir d;
    std::filesystem::create_directory(d.path + "/walls");
    const std::string png = d.path + "/png.keep", fifo = d.path + "/fifo.keep";
    const std::string target = d.path + "/walls/brick.png";
    std::filesystem::copy_file(images + "/wall32x32.png", png);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
    ASSERT_EQ(::link(png.c_str(), target.c_str()), 0) << std::strerror(errno);
    writeFile(d.path + "/level.qmt", "Fifo\n\n64\n64\n\n\n2\nwalls/brick.png\n0\n1\n0\n0\n"
                                     "39\n0\n32\n32\n");
    const std::string hall = Z2V_EXAMPLES "/hall/expected.map";

    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    // The two names trade files in one step, so the texture's name always
    // exists and is now the PNG, now the FIFO.
    const std::string other = d.path + "/walls/other";
    ASSERT_EQ(::link(fifo.c_str(), other.c_str()), 0) << std::strerror(errno);
    std::thread swapper([&] {
        while (!stop)
            if (::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) ==
                0)
                ++swaps;
    });

    const struct {
        const char *what;
        std::string program;
        std::vector<std::string> args;
        std::vector<int> statuses;
    } runs[] = {
        {"vokkrender", Z2V_RENDER, {"--textures", d.path, hall, d.path + "/hall.png"}, {0}},
        {"zarncheck", Z2V_ZARNCHECK, {"level.qmt"}, {0, 1}},
        {"zarn2vokk", bin, {"level.qmt", "MAP"}, {0}},
    };
    int hung[3] = {}, failed[3] = {};
    std::string sample[3];
    for (int round = 0; round < 100; ++round) {
        std::vector<std::unique_ptr<Child>> children;
        for (const auto &r : runs)
            children.push_back(
                std::make_unique<Child>(r.args, d.path, std::vector<int>{}, r.program));
        for (size_t i = 0; i < children.size(); ++i) {
            const int ws = children[i]->wait(5);
            const auto &ok = runs[i].statuses;
            if (ws == -1)
                ++hung[i];
            else if (!WIFEXITED(ws) ||
                     std::find(ok.begin(), ok.end(), WEXITSTATUS(ws)) == ok.end()) {
                ++failed[i];
                sample[i] = children[i]->output();
            }
        }
    }
    stop = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 100) << "the texture was hardly swapped";
    for (size_t i = 0; i < std::size(runs); ++i) {
        EXPECT_EQ(hung[i], 0) << runs[i].what << " did not end within 5 s in " << hung[i]
                              << " of 100 runs";
        EXPECT_EQ(failed[i], 0) << runs[i].what << " failed in " << failed[i]
                                << " of 100 runs, e.g.:\n"
                                << sample[i];
    }
}

// ---- The image library's size limits --------------------------------------

// "W=32 H=16" for each panel of vokkdump's listing, in order.
std::vector<std::string> panelSizes(const std::string &listing)
{
    std::vector<std::string> sizes;
    for (const std::string &line : splitLines(listing))
        if (line.rfind("  panel ", 0) == 0) {
            const size_t w = line.find(" W=");
            sizes.push_back(line.substr(w + 1, line.find(" TEX=") - w - 1));
        }
    return sizes;
}

// The library refuses a surface 16384 or more pixels wide or 65536 or more
// high with "Out of memory": such a wall is 16x16, as for every failed image.
TEST(ImageLimits, TooWideOrTooHighIsNotLoaded)
{
    const std::string dump = Z2V_DUMP;
    if (dump.empty())
        GTEST_SKIP() << "needs vokkdump";
    TempDir d;
    std::filesystem::create_directory_symlink(images, d.path + "/img");
    writeFile(d.path + "/level.qmt", "Limits\n\n64\n64\n\n\n5\n"
                                     "img/limit_16383x1.png\nimg/limit_16384x1.png\n"
                                     "img/limit_1x65535.png\nimg/limit_1x65536.png\n"
                                     "0\n1\n0\n0\n0\n2\n0\n16\n0\n3\n0\n32\n0\n4\n0\n48\n");
    RunOptions o;
    o.cwd = d.path;
    const RunResult r = runProgram(bin, {"level.qmt", "MAP"}, o);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "warning: texture img/limit_16384x1.png not loaded: Out of memory\n"
                     "warning: texture img/limit_1x65536.png not loaded: Out of memory\n"
                     "magic...\nheader...\ntextures...\npanels...\n");
    const RunResult v = runProgram(dump, {d.path + "/MAP"});
    ASSERT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(panelSizes(v.out),
              (std::vector<std::string>{"W=16383 H=1", "W=16 H=16", "W=1 H=-1", "W=16 H=16"}));
}

// ---- GIF images the image library would hang or crash on -----------------

// The library loops forever on an extension cut off by the end of the file
// and writes through a null surface for a frame 0 pixels wide or too wide to
// allocate. Each program must end with the usual warning instead; the walls
// count as 16x16, and the GIF that follows them still loads.
const char *const damagedGifs[] = {"damaged_zerowidth.gif", "damaged_cutextension.gif",
                                   "damaged_widecut.gif"};

std::string gifLevel(const std::vector<std::string> &names)
{
    std::string s = "Gifs\n\n320\n240\n\n\n" + std::to_string(names.size() + 1) + "\n";
    for (const std::string &n : names)
        s += "img/" + n + "\n";
    for (size_t i = 0; i < names.size(); ++i)
        s += "0\n" + std::to_string(i + 1) + "\n0\n" + std::to_string(i * 16) + "\n";
    return s;
}

TEST(DamagedGif, EveryProgramEndsWithTheWarning)
{
    std::vector<std::string> names(std::begin(damagedGifs), std::end(damagedGifs));
    names.push_back("codesize8_18x11.gif");
    TempDir d;
    std::filesystem::create_directory_symlink(images + "/gif", d.path + "/img");
    writeFile(d.path + "/level.qmt", gifLevel(names));
    RunOptions o;
    o.cwd = d.path;
    const RunResult r = runProgram(bin, {"level.qmt", "MAP"}, o);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string zeroWidth = "damaged GIF image: a frame is 0 pixels wide";
    const std::string cutExtension = "damaged GIF image: the file ends inside an extension";
    EXPECT_EQ(r.out, "warning: texture img/damaged_zerowidth.gif not loaded: " + zeroWidth +
                         "\n"
                         "warning: texture img/damaged_cutextension.gif not loaded: " +
                         cutExtension +
                         "\n"
                         "warning: texture img/damaged_widecut.gif not loaded: Out of memory\n"
                         "magic...\nheader...\ntextures...\npanels...\n");

    // The same level where only the good GIF exists: the same map, byte for byte.
    TempDir ref;
    std::filesystem::create_directory(ref.path + "/img");
    std::filesystem::create_symlink(images + "/gif/codesize8_18x11.gif",
                                    ref.path + "/img/codesize8_18x11.gif");
    writeFile(ref.path + "/level.qmt", gifLevel(names));
    o.cwd = ref.path;
    ASSERT_EQ(runProgram(bin, {"level.qmt", "MAP"}, o).status, 0);
    EXPECT_EQ(readFile(d.path + "/MAP"), readFile(ref.path + "/MAP"));

    o.cwd = d.path;
    const RunResult check = runProgram(Z2V_ZARNCHECK, {"level.qmt"}, o);
    EXPECT_EQ(check.status, 1) << check.out << check.err;
    const std::string counts = "; walls drawn with it count as 16x16\n";
    EXPECT_EQ(
        check.out,
        "level.qmt:8: warning: texture img/damaged_zerowidth.gif does not decode as an "
        "image: " +
            zeroWidth + counts +
            "level.qmt:9: warning: texture img/damaged_cutextension.gif does not decode as an "
            "image: " +
            cutExtension + counts +
            "level.qmt:10: warning: texture img/damaged_widecut.gif is 30724x3 pixels; the "
            "image library refuses images 16384 pixels wide or more, or 65536 high or more "
            "(\"Out of memory\"), so walls drawn with it count as 16x16: make it smaller\n"
            "level.qmt: warning: no spawn point (a deathmatch or team point, kinds 39 to 41): "
            "players have nowhere to start\n"
            "level.qmt: 0 errors, 4 warnings; 4 tiles, 4 textures, 0 doors\n");

    // The images are found through a link out of the folder.
    const RunResult render =
        runProgram(Z2V_RENDER, {"--textures", d.path, "--textures-anywhere", "MAP", "map.png"}, o);
    EXPECT_EQ(render.status, 0) << render.out << render.err;
    const std::string tex = "vokkrender: MAP: texture ";
    EXPECT_EQ(render.err,
              tex + "0 " + d.path + "/img/damaged_zerowidth.gif not loaded: " + zeroWidth + "\n" +
                  tex + "1 " + d.path +
                  "/img/damaged_cutextension.gif not loaded: " + cutExtension + "\n" + tex + "2 " +
                  d.path + "/img/damaged_widecut.gif not loaded: Out of memory\n");
    EXPECT_TRUE(pathExists(d.path + "/map.png"));
}

// GIFs of every shape the library decodes keep the size it gives them: code
// sizes 2 to 8, interlaced, animated, with comments, application and plain
// text extensions, a local colour table, a code table that fills up, one-byte
// sub-blocks, GIF87a, no trailer. Each file's name holds its size.
TEST(DamagedGif, ValidGifsKeepTheirSize)
{
    const std::string dump = Z2V_DUMP;
    if (dump.empty())
        GTEST_SKIP() << "needs vokkdump";
    std::vector<std::string> names, want;
    for (const std::string &n : listNames(images + "/gif"))
        if (n.rfind("damaged_", 0) != 0) {
            names.push_back(n);
            const size_t x = n.rfind('x'), u = n.rfind('_', x), dot = n.rfind('.');
            want.push_back("W=" + n.substr(u + 1, x - u - 1) +
                           " H=" + n.substr(x + 1, dot - x - 1));
        }
    ASSERT_GE(names.size(), 10u);
    TempDir d;
    std::filesystem::create_directory_symlink(images + "/gif", d.path + "/img");
    writeFile(d.path + "/level.qmt", gifLevel(names));
    RunOptions o;
    o.cwd = d.path;
    const RunResult r = runProgram(bin, {"level.qmt", "MAP"}, o);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "magic...\nheader...\ntextures...\npanels...\n");
    const RunResult v = runProgram(dump, {d.path + "/MAP"});
    ASSERT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(panelSizes(v.out), want);
}

// One small image of every format the library reads, and two damaged files
// that crash it (an XPM short of its rows, under a PNG name) and loop it (an
// XCF cut inside its first property). Every program ends by itself: each
// good image has its size, and each damaged one a warning, its walls 16x16;
// the images after a crash still load.
TEST(DamagedImages, EveryFormatIsSizedOrWarnedAboutInEveryProgram)
{
    const std::string dump = Z2V_DUMP;
    if (dump.empty())
        GTEST_SKIP() << "needs vokkdump";
    const std::vector<std::string> names = listNames(images + "/formats");
    std::vector<std::string> want;
    for (const std::string &n : names) {
        const size_t u = n.find('_'), dot = n.rfind('.'), x = n.find('x', u);
        want.push_back(n.rfind("damaged_", 0) == 0 ? "W=16 H=16"
                                                   : "W=" + n.substr(u + 1, x - u - 1) +
                                                         " H=" + n.substr(x + 1, dot - x - 1));
    }
    ASSERT_EQ(names.size(), 14u);
    TempDir d;
    std::filesystem::create_directory_symlink(images + "/formats", d.path + "/img");
    writeFile(d.path + "/level.qmt", gifLevel(names));
    RunOptions o;
    o.cwd = d.path;
    const RunResult r = runProgram(bin, {"level.qmt", "MAP"}, o);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string crashed = "damaged image: the image library crashed on it (SIGSEGV)";
    const std::string loops =
        "damaged image: the image library keeps reading at the end of the file";
    EXPECT_EQ(r.out, "warning: texture img/damaged_cut.png not loaded: " + crashed +
                         "\n"
                         "warning: texture img/damaged_cut.xcf not loaded: " +
                         loops +
                         "\n"
                         "magic...\nheader...\ntextures...\npanels...\n");
    EXPECT_EQ(r.err, "");
    const RunResult v = runProgram(dump, {d.path + "/MAP"});
    ASSERT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(panelSizes(v.out), want);

    const RunResult check = runProgram(Z2V_ZARNCHECK, {"level.qmt"}, o);
    EXPECT_EQ(check.status, 1) << check.out << check.err;
    const std::string counts = "; walls drawn with it count as 16x16\n";
    EXPECT_EQ(
        check.out,
        "level.qmt:9: warning: texture img/damaged_cut.png does not decode as an image: " +
            crashed + counts +
            "level.qmt:10: warning: texture img/damaged_cut.xcf does not decode as an image: " +
            loops + counts +
            "level.qmt: warning: no spawn point (a deathmatch or team point, kinds 39 to 41): "
            "players have nowhere to start\n"
            "level.qmt: 0 errors, 3 warnings; 14 tiles, 14 textures, 0 doors\n");
    EXPECT_EQ(check.err, "");

    const RunResult render =
        runProgram(Z2V_RENDER, {"--textures", d.path, "--textures-anywhere", "MAP", "map.png"}, o);
    EXPECT_EQ(render.status, 0) << render.out << render.err;
    const std::string tex = "vokkrender: MAP: texture ";
    EXPECT_EQ(render.err, tex + "1 " + d.path + "/img/damaged_cut.png not loaded: " + crashed +
                              "\n" + tex + "2 " + d.path +
                              "/img/damaged_cut.xcf not loaded: " + loops + "\n");
    EXPECT_TRUE(pathExists(d.path + "/map.png"));
}

// A run started with SIGCHLD ignored (as some services start their children)
// still learns how its decoding process died.
TEST(DamagedImages, ReasonKeptWhenChildSignalsAreIgnored)
{
    TempDir d;
    std::filesystem::create_directory_symlink(images + "/formats", d.path + "/img");
    writeFile(d.path + "/level.qmt", gifLevel({"damaged_cut.png", "png_4x3.png"}));
    Child run({"level.qmt", "MAP"}, d.path, {SIGCHLD});
    ASSERT_EQ(run.wait(120), 0) << run.output();
    EXPECT_EQ(run.output(),
              "warning: texture img/damaged_cut.png not loaded: damaged image: the image "
              "library crashed on it (SIGSEGV)\n"
              "magic...\nheader...\ntextures...\npanels...\n");
}

// The image library is told the type by what follows the name's last dot:
// a TGA (which has no signature) in a folder whose name has a dot loads.
TEST(ImageType, ComesFromTheLastDotOfTheName)
{
    const std::string dump = Z2V_DUMP;
    if (dump.empty())
        GTEST_SKIP() << "needs vokkdump";
    TempDir d;
    std::filesystem::create_directory(d.path + "/tex.v2");
    std::filesystem::copy_file(images + "/tga_128x64.tga", d.path + "/tex.v2/wall.tga");
    writeFile(d.path + "/level.qmt", "Dots\n\n320\n240\n\n\n2\ntex.v2\\wall.tga\n0\n1\n0\n0\n");
    RunOptions o;
    o.cwd = d.path;
    const RunResult r = runProgram(bin, {"level.qmt", "MAP"}, o);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "magic...\nheader...\ntextures...\npanels...\n");
    const RunResult v = runProgram(dump, {d.path + "/MAP"});
    ASSERT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(panelSizes(v.out), std::vector<std::string>{"W=128 H=64"});
    const RunResult check = runProgram(Z2V_ZARNCHECK, {"level.qmt"}, o);
    EXPECT_EQ(check.out.find("tex.v2"), std::string::npos) << check.out;
    const RunResult render = runProgram(Z2V_RENDER, {"MAP", "map.png"}, o);
    EXPECT_EQ(render.status, 0);
    EXPECT_EQ(render.err, "");
}

// ---- Names longer than any path --------------------------------------------

// A texture name of 4096 bytes or more names no file: only its first bytes
// are kept, it is shown cut, and the map is the one its first 63 bytes give.
TEST(LongNames, AreShownCutAndTheMapKeepsItsPart)
{
    TempDir d;
    const std::string name = "walls\\" + std::string(100000, 'n') + ".png";
    const auto level = [](const std::string &first) {
        return "Long\n\n64\n64\n\n\n3\n" + first +
               "\ngone.png\n0\n1\n0\n0\n0\n2\n16\n0\n39\n0\n32\n32\n";
    };
    writeFile(d.path + "/long.qmt", level(name));
    // Cut to what the map keeps, the name is an ordinary one that is not found.
    writeFile(d.path + "/short.qmt", level(name.substr(0, 63)));
    RunOptions o;
    o.cwd = d.path;
    const std::string shown = "walls/" + std::string(34, 'n') + "... (100010 bytes)";
    RunResult r = runProgram(bin, {"long.qmt", "long.map"}, o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "warning: texture " + shown +
                         " not loaded: File name too long\n"
                         "warning: texture gone.png not loaded: Couldn't open gone.png\n"
                         "magic...\nheader...\ntextures...\npanels...\nareas...\n");
    ASSERT_EQ(runProgram(bin, {"short.qmt", "short.map"}, o).status, 0);
    EXPECT_EQ(readFile(d.path + "/long.map"), readFile(d.path + "/short.map"));
    r = runProgram(bin, {"-l", "long.qmt"}, o);
    EXPECT_EQ(r.out, shown + "\ngone.png\n");
    r = runProgram(Z2V_ZARNCHECK, {"long.qmt"}, o);
    EXPECT_EQ(r.out,
              "long.qmt:8: warning: texture " + shown +
                  " not loaded: File name too long; "
                  "walls drawn with it count as 16x16\n"
                  "long.qmt:8: warning: the texture name is 100010 bytes long; the map keeps "
                  "the first 63\n"
                  "long.qmt:9: warning: texture gone.png not loaded: Couldn't open gone.png; "
                  "walls drawn with it count as 16x16\n"
                  "long.qmt: 0 errors, 3 warnings; 3 tiles, 2 textures, 0 doors\n");
}

// A name line of 768 MiB of NUL bytes (a hole in a sparse file, so it
// costs no disk) within 512 MiB of address space: the programs keep only
// the name's first bytes, and still see that it holds a NUL byte.
TEST(LongNames, AHugeLineFitsInLittleMemory)
{
#ifdef Z2V_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#else
    TempDir d;
    const std::string head = "Nul\n\n64\n64\n\n\n2\nwalls\\";
    const std::string tail = "\n0\n1\n0\n0\n39\n0\n32\n32\n";
    const off_t hole = off_t(768) << 20;
    const int fd = ::open((d.path + "/nul.qmt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), off_t(head.size()) + hole),
              ssize_t(tail.size()));
    ::close(fd);
    RunOptions o;
    o.cwd = d.path;
    o.memoryLimit = 512L << 20;
    std::string nuls;  // the name's NUL bytes as they are shown
    for (int i = 0; i < 34; ++i)
        nuls += "\\x00";
    RunResult r = runProgram(bin, {"nul.qmt", "nul.map"}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "warning: texture walls/" + nuls +
                                                         "... (805306374 bytes) not "
                                                         "loaded: the name holds a NUL byte\n");
    r = runProgram(Z2V_ZARNCHECK, {"nul.qmt"}, o);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("nul.qmt:8: warning: texture "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(805306374 bytes) not loaded: the name holds a NUL byte"),
              std::string::npos)
        << r.out;
#endif
}

// ---- Signals while the map is being written -------------------------------

// A level whose conversion is caught writing by what it prints: 100 000
// walls on the built-in texture and a damage trigger whose press takes in
// all their (0, 0, 0, 0) target rectangles, so that the trigger block, with
// the map's temporary file open, prints 100 000 warning lines. Piped to a
// reader that stops reading, those lines hold the run in the middle of its
// map for as long as the test likes, on any machine.
constexpr int chattyWalls = 100000;
const std::string chattyWarning = "waring: trigger damage may activate triggers at -8x-8\n";

std::string chattyLevel()
{
    std::string s = "Chatty\n\n4000\n4000\n\n\n1\n";
    for (int i = 0; i < chattyWalls; ++i)
        s += "0\n0\n" + std::to_string((i % 1000) * 16) + "\n" + std::to_string(i / 1000 * 16) +
             "\n";
    return s + "44\n6\n100\n100\n1\n1\n-8\n-8\n8\n8\n";
}

bool isTempName(const std::string &n) { return n.rfind(".MAP.", 0) == 0; }

std::vector<std::string> tempFiles(const std::string &dir)
{
    std::vector<std::string> r;
    for (const std::string &n : listNames(dir))
        if (isTempName(n))
            r.push_back(n);
    return r;
}

class SignalDuringWrite : public testing::Test {
protected:
    void SetUp() override
    {
        writeFile(d.path + "/chatty.qmt", chattyLevel());
        // An older map: a real one, from a small level.
        writeFile(d.path + "/small.qmt", "Small\n\n64\n64\n\n\n1\n0\n0\n16\n16\n");
        RunOptions o;
        o.cwd = d.path;
        const RunResult r = runProgram(bin, {"small.qmt", "MAP"}, o);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        older = readFile(d.path + "/MAP");
        ASSERT_FALSE(older.empty());
    }

    // A file left by an earlier, failed case must not be taken for the next run's.
    void clearLeftovers()
    {
        for (const std::string &n : tempFiles(d.path))
            ::unlink((d.path + "/" + n).c_str());
    }

    // Reads the run's output up to its first warning line, which it prints
    // only once its map's temporary file exists, and no further: the run
    // cannot get past its trigger block until the rest is read. The file has
    // a name only where the file system cannot make it unnamed.
    void catchWriting(Child &c)
    {
        ASSERT_TRUE(c.readUntil(chattyWarning)) << "the run ended before its trigger block:\n"
                                                << c.out << c.output();
        ASSERT_EQ(tempFiles(d.path).size(), holdsUnnamedFiles(d.path) ? 0u : 1u);
        ASSERT_EQ(readFile(d.path + "/MAP"), older);
    }

    TempDir d;
    std::string older;
};

// Every signal that ends a run by default, SIGKILL too where the map's file
// is unnamed until it is put in place. SIGXFSZ is ignored on purpose: a
// file-size limit is a failed write.
TEST_F(SignalDuringWrite, EndsByTheSignalAndLeavesTheOlderMapAlone)
{
    std::vector<int> signals;
    for (const int sig : terminatingSignals())
        if (sig != SIGXFSZ)
            signals.push_back(sig);
    if (holdsUnnamedFiles(d.path))
        signals.push_back(SIGKILL);
    for (const int sig : signals) {
        SCOPED_TRACE(strsignal(sig));
        clearLeftovers();
        Child c({"chatty.qmt", "MAP"}, d.path, {}, bin, true);
        ASSERT_NO_FATAL_FAILURE(catchWriting(c));
        ASSERT_EQ(::kill(c.pid(), sig), 0);
        const int ws = c.wait(60);
        ASSERT_NE(ws, -1) << "the run did not end after the signal";
        EXPECT_TRUE(endedBy(ws, sig)) << "wait status " << ws << "; it printed:\n" << c.output();
        EXPECT_EQ(listNames(d.path), (std::vector<std::string>{"MAP", "chatty.qmt", "small.qmt"}));
        EXPECT_EQ(readFile(d.path + "/MAP"), older);
    }
}

// nohup and a shell's & start a program with a signal ignored: it stays
// ignored, and the run puts its whole map in place.
TEST_F(SignalDuringWrite, AnIgnoredSignalStaysIgnored)
{
    std::string whole;
    {
        TempDir r;
        writeFile(r.path + "/chatty.qmt", chattyLevel());
        RunOptions o;
        o.cwd = r.path;
        const RunResult res = runProgram(bin, {"chatty.qmt", "MAP"}, o);
        ASSERT_EQ(res.status, 0) << res.err;
        whole = readFile(r.path + "/MAP");
        ASSERT_GT(whole.size(), size_t(chattyWalls) * 18);
    }
    std::string printed = "magic...\nheader...\npanels...\ntriggers...\n";
    for (int i = 0; i < chattyWalls; ++i)
        printed += chattyWarning;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        writeFile(d.path + "/MAP", older);
        clearLeftovers();
        Child c({"chatty.qmt", "MAP"}, d.path, {sig}, bin, true);
        ASSERT_NO_FATAL_FAILURE(catchWriting(c));
        ASSERT_EQ(::kill(c.pid(), sig), 0);
        c.readAll();
        const int ws = c.wait(60);
        ASSERT_NE(ws, -1) << "the run did not end";
        EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0)
            << "wait status " << ws << "; it printed:\n"
            << c.output();
        EXPECT_TRUE(c.out == printed)
            << "the output differs; it printed " << c.out.size() << " bytes";
        EXPECT_EQ(c.output(), "");
        EXPECT_EQ(listNames(d.path), (std::vector<std::string>{"MAP", "chatty.qmt", "small.qmt"}));
        EXPECT_TRUE(readFile(d.path + "/MAP") == whole) << "the map is not the whole map";
    }
}

// vokkrender under a file-size limit: the write fails with the system's
// reason, instead of SIGXFSZ killing the run and leaving the temporary file,
// and the older picture stays as it was.
TEST(RenderFileSizeLimit, FailsCleanlyAndKeepsTheOlderPicture)
{
    const WorkFolder t;
    const std::string map = std::string(Z2V_EXAMPLES) + "/hall/expected.map";
    for (const char *name : {"hall.png", "hall.svg"}) {
        SCOPED_TRACE(name);
        writeFile(t.path(name), "older picture");
        RunOptions o;
        o.cwd = t.dir;
        o.fileSizeLimit = 512;
        const RunResult r = runProgram(Z2V_RENDER, {"--hide", "panels", map, name}, o);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "vokkrender: " + std::string(name) + ": File too large\n");
        EXPECT_EQ(readFile(t.path(name)), "older picture");
    }
    EXPECT_EQ(t.list(), (std::vector<std::string>{"hall.png", "hall.svg"}));
}

}  // namespace
