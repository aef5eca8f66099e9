/*
 * Forks, runs the work in the child and turns the way the child ended into one int for the waiting
 * parent; an exception from the work ends in the child, as a message on standard error.
 */
#include "zarncheck/isolate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <sys/wait.h>
#include <unistd.h>

#include "common/quote.h"
#include "program/program.h"

namespace zarn2vokk {

int runIsolated(const std::function<int()> &work)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // Stays 2 when the work throws, since the assignment is then never reached.
        int status = 2;
        try {
            status = work();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "zarncheck: %s\n", shownBytes(e.what()).c_str());
        } catch (...) {
            std::fprintf(stderr, "zarncheck: unexpected failure\n");
        }
        if (!StandardOutput("zarncheck").finish())
            status = outputFailedStatus;
        std::fflush(stderr);
        // The child must not run the parent's exit handlers or flush its buffers twice.
        ::_exit(status);
    }
    int status = 0;
    // A signal handled in the parent can interrupt the wait, which is then taken up again.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child killed by signal 11 gives 139.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace zarn2vokk
