/*
 * Runs a program in a forked child and gathers its exit status and output, beside the file, folder
 * and signal helpers the tests lean on. The child writes to unnamed temporary files, which the
 * parent reads back once it has ended. A WorkFolder owns a fresh temporary folder for its
 * lifetime: made in the constructor, used as the working folder of its runs, removed with its
 * contents in the destructor.
 */
#include "support/run.h"

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utility>
#include <unistd.h>

namespace {

std::string slurp(int fd)
{
    // The child wrote through a duplicate of this descriptor and so moved the shared offset;
    // without the rewind the read would start at the end.
    std::string text;
    ::lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    return text;
}

int tempFd()
{
    std::string path = tempFolder() + "/z2vrunXXXXXX";
    const int fd = ::mkstemp(path.data());
    // With its name gone, the file lasts only until the last descriptor on it closes.
    if (fd >= 0)
        ::unlink(path.c_str());
    return fd;
}

}  // namespace

RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const RunOptions &options)
{
    RunResult result;
    // Files take output of any length while the parent just waits; a full pipe would block the
    // child.
    const int outFd = tempFd(), errFd = tempFd();
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        if (options.unprivileged && ::geteuid() == 0) {
            const uid_t nobody = 65534;
            // Groups go first, then the gid, then the uid, since giving up root ends the right to
            // change the others. The access checks follow the drop because they ask what the new
            // user can reach.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0 ||
                ::access(program.c_str(), X_OK) != 0 ||
                (!options.cwd.empty() && ::access(options.cwd.c_str(), X_OK) != 0))
                ::_exit(NOPRIVILEGESTATUS);
        }
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0)
            ::_exit(126);
        // A negative limit means none; zero is a real limit. This one also covers stdout and
        // stderr, which are regular files here.
        if (options.fileSizeLimit >= 0) {
            struct rlimit limit = {rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.memoryLimit >= 0) {
            struct rlimit limit = {rlim_t(options.memoryLimit), rlim_t(options.memoryLimit)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int waitStatus = 0;
    while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    // An exit with 3 gives 3; death by SIGKILL (9) gives 128 + 9 = 137.
    result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    result.out = slurp(outFd);
    result.err = slurp(errFd);
    ::close(outFd);
    ::close(errFd);
    return result;
}

std::string readFile(const std::string &path, bool *ok)
{
    std::ifstream in(path, std::ios::binary);
    // Tells only whether the file opened; an unopened file reads as "".
    if (ok)
        *ok = bool(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
}

bool pathExists(const std::string &path)
{
    struct stat st;
    // lstat doesn't follow links, so a dangling symlink counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

// A final newline adds no empty line, but inner ones do: "a\n\nb\n" gives "a", "", "b", and empty
// text gives no lines.
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

std::vector<std::string> listNames(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::string tempFolder()
{
    const char *tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

// Signals whose default action ends the process, without SIGKILL, which can't be caught. The
// real-time range is looked up at run time because SIGRTMIN isn't a constant.
std::vector<int> terminatingSignals()
{
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                                SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        signals.push_back(sig);
    return signals;
}

bool endedBy(int ws, int sig)
{
    if (WIFSIGNALED(ws))
        return WTERMSIG(ws) == sig;
#ifdef Z2V_ASAN
    // In this build a crash on these signals may show as a nonzero exit, so that counts too.
    if (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE)
        return WIFEXITED(ws) && WEXITSTATUS(ws) != 0;
#endif
    return false;
}

bool holdsUnnamedFiles(const std::string &dir)
{
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat viaProc;
    // Opening the file isn't enough: its /proc/self/fd entry must resolve as well.
    const bool linkable = ::stat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &viaProc) == 0;
    ::close(fd);
    return linkable;
}

std::string makeTempDir()
{
    std::string path = tempFolder() + "/z2vtestXXXXXX";
    if (::mkdtemp(path.data()) == nullptr)
        throw std::runtime_error(path + ": " + std::strerror(errno));
    return path;
}

void removeTree(const std::string &path)
{
    // Errors are dropped, so the WorkFolder destructor doesn't throw over a file it can't remove.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

WorkFolder::WorkFolder(std::string prog) : dir(makeTempDir()), program(std::move(prog)) {}

WorkFolder::~WorkFolder() { removeTree(dir); }

RunResult WorkFolder::run(const std::vector<std::string> &args) const
{
    RunOptions options;
    options.cwd = dir;
    return runProgram(program, args, options);
}

std::vector<std::string> WorkFolder::list() const { return listNames(dir); }
