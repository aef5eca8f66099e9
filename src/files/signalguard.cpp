#include "files/signalguard.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarn2vokk {

namespace {

// The path, for the handler, which may not allocate; for an unnamed file,
// the pattern its passing name is made from.
char guardedPath[PATH_MAX + 32];
volatile sig_atomic_t haveGuardedFile = 0;
// The unnamed file, held open until it is linked: the caller's descriptor
// may be closed before then, and the file would go with it.
int unnamedFd = -1;

struct sigaction savedActions[NSIG];
volatile sig_atomic_t caught[NSIG] = {};

// Whether SIG ends the process by default (with a core dump or without);
// SIGKILL, which cannot be caught, aside.
bool endsByDefault(int sig)
{
    if (sig >= SIGRTMIN && sig <= SIGRTMAX)
        return true;
    switch (sig) {
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGUSR1:
    case SIGSEGV:
    case SIGUSR2:
    case SIGPIPE:
    case SIGALRM:
    case SIGTERM:
    case SIGXCPU:
    case SIGXFSZ:
    case SIGVTALRM:
    case SIGPROF:
    case SIGSYS:
#ifdef SIGSTKFLT
    case SIGSTKFLT:
#endif
#ifdef SIGIO
    case SIGIO:  // also SIGPOLL
#endif
#ifdef SIGPWR
    case SIGPWR:
#endif
        return true;
    default: return false;
    }
}

// Removes the file, then lets the signal take the action it had before the
// file was made: the default one, which ends the run, or whatever handler a
// sanitizer put there.
void onSignal(int sig)
{
    const int savedErrno = errno;
    if (haveGuardedFile)
        ::unlink(guardedPath);
    haveGuardedFile = 0;
    ::sigaction(sig, &savedActions[sig], nullptr);
    caught[sig] = 0;
    ::raise(sig);  // delivered once the handler returns
    errno = savedErrno;
}

void catchSignals()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!endsByDefault(sig) || caught[sig] ||
            ::sigaction(sig, nullptr, &savedActions[sig]) != 0)
            continue;
        if (savedActions[sig].sa_handler == SIG_IGN)
            continue;
        caught[sig] = ::sigaction(sig, &action, nullptr) == 0;
    }
}

void restoreSignals()
{
    for (int sig = 1; sig < NSIG; ++sig) {
        if (caught[sig])
            ::sigaction(sig, &savedActions[sig], nullptr);
        caught[sig] = 0;
    }
}

// No signal may come while a named file exists that the handler does not
// know of: between creating it and noting it, or between linking it and
// renaming it into place.
class AllSignalsBlocked {
public:
    AllSignalsBlocked()
    {
        sigset_t all;
        sigfillset(&all);
        ::sigprocmask(SIG_BLOCK, &all, &previous_);
    }
    ~AllSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    AllSignalsBlocked(const AllSignalsBlocked &) = delete;
    AllSignalsBlocked &operator=(const AllSignalsBlocked &) = delete;

private:
    sigset_t previous_;
};

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file in FOLDER, or -1 where the file system has none or the
// file could not be given a name later (no /proc).
int openUnnamed(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat viaProc, direct;
    if (::stat(procPath(fd).c_str(), &viaProc) != 0 || ::fstat(fd, &direct) != 0 ||
        viaProc.st_dev != direct.st_dev || viaProc.st_ino != direct.st_ino) {
        ::close(fd);
        return -1;
    }
    unnamedFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (unnamedFd < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// PATTERN with its trailing XXXXXX made into six letters or digits that
// differ from try to try.
std::string freshName(const std::string &pattern, unsigned attempt)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
        struct timespec now = {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        auto mix = static_cast<unsigned long long>(now.tv_nsec) ^
                   (static_cast<unsigned long long>(::getpid()) << 20) ^ (attempt * 2654435761u);
        for (unsigned char &b : bytes) {
            b = static_cast<unsigned char>(mix);
            mix = mix * 6364136223846793005ull + 1442695040888963407ull;
            b ^= static_cast<unsigned char>(mix >> 33);
        }
    }
    std::string name = pattern;
    const size_t at = name.size() >= 6 ? name.size() - 6 : 0;
    for (size_t i = 0; i < sizeof bytes && at + i < name.size(); ++i)
        name[at + i] = letters[bytes[i] % (sizeof letters - 1)];
    return name;
}

// Gives the unnamed file the name TARGET: at once where nothing has that
// name yet, else through a fresh name beside it renamed over TARGET.
int linkUnnamed(const std::string &target)
{
    const std::string from = procPath(unnamedFd);
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    const AllSignalsBlocked blocked;
    for (unsigned attempt = 0;; ++attempt) {
        const std::string passing = freshName(guardedPath, attempt);
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, passing.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST && attempt < 100)
                continue;
            return errno;
        }
        if (::rename(passing.c_str(), target.c_str()) != 0) {
            const int error = errno;
            ::unlink(passing.c_str());
            return error;
        }
        return 0;
    }
}

}  // namespace

int createGuardedFile(const std::string &pattern, GuardedName how)
{
    removeGuardedFile();
    if (pattern.size() >= sizeof guardedPath) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(guardedPath, pattern.c_str(), pattern.size() + 1);
    if (how == GuardedName::unnamedWherePossible) {
        const int fd = openUnnamed(folderOf(pattern));
        if (fd >= 0)
            return fd;
    }

    int fd;
    int error;
    {
        const AllSignalsBlocked blocked;
        catchSignals();
        fd = ::mkostemp(guardedPath, O_CLOEXEC);
        error = errno;
        if (fd >= 0)
            haveGuardedFile = 1;
    }
    if (fd < 0) {
        restoreSignals();
        errno = error;
    }
    return fd;
}

int renameGuardedFile(const std::string &target)
{
    if (unnamedFd >= 0) {
        if (const int error = linkUnnamed(target); error != 0)
            return error;
        ::close(unnamedFd);
        unnamedFd = -1;
        return 0;
    }
    if (::rename(guardedPath, target.c_str()) != 0)
        return errno;
    haveGuardedFile = 0;
    restoreSignals();
    return 0;
}

void removeGuardedFile()
{
    if (unnamedFd >= 0) {
        ::close(unnamedFd);  // the last descriptor of an unnamed file frees it
        unnamedFd = -1;
    }
    if (haveGuardedFile) {
        ::unlink(guardedPath);
        haveGuardedFile = 0;
    }
    restoreSignals();
}

}  // namespace zarn2vokk
