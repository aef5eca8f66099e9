// vokkrender's picture file under signals: a signal that ends the run while
// the picture is being written leaves no temporary file and the older picture
// as it was. The signal is sent from inside the write itself, so it always
// lands while the temporary file exists.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "files/signalguard.h"
#include "support/run.h"
#include "vokkrender/output.h"

using namespace zarn2vokk;

namespace {

// Runs BODY in a child process with SIG at its default action (or ignored,
// as nohup leaves SIGHUP) and no core dump; returns the child's wait status.
template <typename Body> int inChild(int sig, bool ignored, Body body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (sig != SIGKILL)
            ::signal(sig, ignored ? SIG_IGN : SIG_DFL);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Writes PATH in a child process whose write sends itself SIG halfway.
int writeInterrupted(const std::string &path, int sig, bool ignored)
{
    return inChild(sig, ignored, [&] {
        std::string why;
        const bool ok = writeOutput(path, why, [sig](std::FILE *f, std::string &) {
            std::fputs("new picture, first half; ", f);
            std::fflush(f);
            ::kill(::getpid(), sig);
            std::fputs("second half", f);
            return true;
        });
        return ok ? 0 : 3;
    });
}

TEST(RenderOutput, SignalsLeaveNoTemporaryFile)
{
    const WorkFolder t;
    std::vector<int> signals = terminatingSignals();
    // Only an unnamed file survives SIGKILL, which cannot be caught.
    if (holdsUnnamedFiles(t.dir))
        signals.push_back(SIGKILL);
    for (const int sig : signals) {
        SCOPED_TRACE(strsignal(sig));
        writeFile(t.path("map.png"), "old picture");
        const int status = writeInterrupted(t.path("map.png"), sig, false);
        EXPECT_TRUE(endedBy(status, sig)) << "wait status " << status;
        EXPECT_EQ(t.list(), std::vector<std::string>{"map.png"}) << "no temporary file is left";
        EXPECT_EQ(readFile(t.path("map.png")), "old picture");
    }
}

TEST(RenderOutput, AnIgnoredSignalStaysIgnored)
{
    const WorkFolder t;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1}) {
        SCOPED_TRACE(strsignal(sig));
        writeFile(t.path("map.png"), "old picture");
        const int status = writeInterrupted(t.path("map.png"), sig, true);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        EXPECT_EQ(t.list(), std::vector<std::string>{"map.png"});
        EXPECT_EQ(readFile(t.path("map.png")), "new picture, first half; second half");
    }
}

// The named temporary file that a file system without unnamed files gets:
// it exists while the output is written, and every terminating signal that
// can be caught removes it before it ends the run.
TEST(GuardedFile, EveryTerminatingSignalRemovesANamedFile)
{
    const WorkFolder t;
    for (const int sig : terminatingSignals()) {
        SCOPED_TRACE(strsignal(sig));
        const int status = inChild(sig, false, [&] {
            const int fd = createGuardedFile(t.path(".MAP.XXXXXX"), GuardedName::named);
            if (fd < 0 || ::write(fd, "MAP\1", 4) != 4 || t.list().size() != 1)
                return 4;  // no named file to remove
            ::kill(::getpid(), sig);
            return 0;
        });
        EXPECT_TRUE(endedBy(status, sig)) << "wait status " << status;
        EXPECT_EQ(t.list(), std::vector<std::string>{});
    }
}

// A signal ignored from the start stays ignored: the named file stays and
// is put in place.
TEST(GuardedFile, AnIgnoredSignalLeavesANamedFileInPlace)
{
    const WorkFolder t;
    for (const int sig : {SIGINT, SIGQUIT, SIGUSR1, SIGALRM, SIGRTMIN}) {
        SCOPED_TRACE(strsignal(sig));
        ::unlink(t.path("MAP").c_str());
        const int status = inChild(sig, true, [&] {
            const int fd = createGuardedFile(t.path(".MAP.XXXXXX"), GuardedName::named);
            if (fd < 0 || ::write(fd, "MAP\1", 4) != 4)
                return 4;
            ::close(fd);
            ::kill(::getpid(), sig);
            if (t.list().size() != 1)
                return 5;  // the file went
            return renameGuardedFile(t.path("MAP")) == 0 ? 0 : 6;
        });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        EXPECT_EQ(t.list(), std::vector<std::string>{"MAP"});
    }
}

// Either kind of file becomes its target whole, a new one or over an older
// one, and leaves no other name behind; until then nothing of it shows when
// it is unnamed.
TEST(GuardedFile, PutInPlaceWholeUnderItsName)
{
    const WorkFolder t;
    const bool unnamed = holdsUnnamedFiles(t.dir);
    for (const GuardedName how : {GuardedName::named, GuardedName::unnamedWherePossible}) {
        for (const bool older : {false, true}) {
            SCOPED_TRACE(std::string(how == GuardedName::named ? "named" : "unnamed") +
                         (older ? ", over an older file" : ", a new file"));
            ::unlink(t.path("MAP").c_str());
            if (older)
                writeFile(t.path("MAP"), "older");
            const int fd = createGuardedFile(t.path(".MAP.XXXXXX"), how);
            ASSERT_GE(fd, 0) << std::strerror(errno);
            ASSERT_EQ(::write(fd, "MAP\1 new", 8), 8);
            ::close(fd);
            const bool hidden = how != GuardedName::named && unnamed;
            EXPECT_EQ(t.list().size(), size_t(older ? 1 : 0) + (hidden ? 0 : 1));
            ASSERT_EQ(renameGuardedFile(t.path("MAP")), 0);
            EXPECT_EQ(t.list(), std::vector<std::string>{"MAP"});
            EXPECT_EQ(readFile(t.path("MAP")), "MAP\1 new");
        }
    }
    // A failed rename keeps the file guarded, the target as it was.
    const int fd = createGuardedFile(t.path(".MAP.XXXXXX"));
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::mkdir(t.path("dir").c_str(), 0755), 0);
    EXPECT_NE(renameGuardedFile(t.path("dir")), 0);
    removeGuardedFile();
    EXPECT_EQ(t.list(), (std::vector<std::string>{"MAP", "dir"}));
}

}  // namespace
