#include "files/signalguard.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The path, for the handler, which may not allocate.
char guardedPath[PATH_MAX + 32];
volatile sig_atomic_t haveGuardedFile = 0;

constexpr int cleanSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr size_t signalCount = sizeof cleanSignals / sizeof cleanSignals[0];
struct sigaction savedActions[signalCount];
bool caught[signalCount] = {};

void onSignal(int sig)
{
    if (haveGuardedFile)
        ::unlink(guardedPath);
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered with its default action once the handler returns
}

void catchSignals()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < signalCount; ++i) {
        if (caught[i] || ::sigaction(cleanSignals[i], nullptr, &savedActions[i]) != 0)
            continue;
        if (savedActions[i].sa_handler == SIG_IGN)
            continue;
        caught[i] = ::sigaction(cleanSignals[i], &action, nullptr) == 0;
    }
}

void restoreSignals()
{
    for (size_t i = 0; i < signalCount; ++i) {
        if (caught[i])
            ::sigaction(cleanSignals[i], &savedActions[i], nullptr);
        caught[i] = false;
    }
}

} // namespace

int createGuardedFile(const std::string &pattern)
{
    removeGuardedFile();
    if (pattern.size() >= sizeof guardedPath) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(guardedPath, pattern.c_str(), pattern.size() + 1);

    // No signal may come between creating the file and noting that it exists.
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int sig : cleanSignals)
        sigaddset(&blocked, sig);
    ::sigprocmask(SIG_BLOCK, &blocked, &previous);
    catchSignals();
    const int fd = ::mkostemp(guardedPath, O_CLOEXEC);
    const int error = errno;
    if (fd >= 0)
        haveGuardedFile = 1;
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0) {
        restoreSignals();
        errno = error;
    }
    return fd;
}

int renameGuardedFile(const std::string &target)
{
    if (::rename(guardedPath, target.c_str()) != 0)
        return errno;
    haveGuardedFile = 0;
    restoreSignals();
    return 0;
}

void removeGuardedFile()
{
    if (haveGuardedFile) {
        ::unlink(guardedPath);
        haveGuardedFile = 0;
    }
    restoreSignals();
}
