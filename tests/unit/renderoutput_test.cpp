// vokkrender's picture file under signals: a signal that ends the run while
// the picture is being written removes the temporary file and leaves the
// older picture as it was. The signal is sent from inside the write itself,
// so it always lands while the temporary file exists.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/run.h"
#include "vokkrender/output.h"

namespace {

// Writes PATH in a child process whose write sends itself SIG halfway; with
// IGNORED, SIG is ignored from the start, as nohup leaves SIGHUP. Returns the
// child's wait status.
int writeInterrupted(const std::string &path, int sig, bool ignored)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(sig, ignored ? SIG_IGN : SIG_DFL);
        std::string why;
        const bool ok = writeOutput(path, why, [sig](std::FILE *f, std::string &) {
            std::fputs("new picture, first half; ", f);
            std::fflush(f);
            ::kill(::getpid(), sig);
            std::fputs("second half", f);
            return true;
        });
        ::_exit(ok ? 0 : 3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(RenderOutput, SignalsRemoveTheTemporaryFile)
{
    const WorkFolder t;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        writeFile(t.path("map.png"), "old picture");
        const int status = writeInterrupted(t.path("map.png"), sig, false);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "wait status " << status;
        EXPECT_EQ(t.list(), std::vector<std::string>{"map.png"}) << "no temporary file is left";
        EXPECT_EQ(readFile(t.path("map.png")), "old picture");
    }
}

TEST(RenderOutput, AnIgnoredSignalStaysIgnored)
{
    const WorkFolder t;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        writeFile(t.path("map.png"), "old picture");
        const int status = writeInterrupted(t.path("map.png"), sig, true);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        EXPECT_EQ(t.list(), std::vector<std::string>{"map.png"});
        EXPECT_EQ(readFile(t.path("map.png")), "new picture, first half; second half");
    }
}

} // namespace
