// The output file, end to end: a finished map replaces the old one whole; a
// run that fails at any point (no space, a file-size limit, a locked map, a
// path that cannot be created) leaves the old map as it was and no file
// behind; devices, FIFOs and symbolic links are written through, not over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/run.h"

namespace {

const std::string BIN = Z2V_BIN;

// A level with no textures and N walls on the built-in texture, 16 pixels apart.
std::string LEVEL(int N = 0)
{
    std::string L = "Output test\nA level written by the test\n640\n480\n\n\n1\n";
    for (int I = 0; I < N; ++I)
        L += "0\n0\n" + std::to_string(I % 40 * 16) + "\n" + std::to_string(I / 40 * 16) + "\n";
    return L;
}

std::string FIELD(const std::string &S, size_t N)
{
    return (S + std::string(N, '\0')).substr(0, N);
}
std::string LE(uint32_t V, int N)
{
    std::string S;
    for (int I = 0; I < N; ++I)
        S += char(uint8_t(V >> (8 * I)));
    return S;
}

// The exact map of LEVEL(N): each wall a hidden 16 by 16 panel on texture 0.
std::string MAP(int N = 0)
{
    std::string M = "MAP\x01";
    M += std::string(1, '\x07') + LE(0, 4) + LE(452, 4);
    M += FIELD("Output test", 32) + FIELD("", 32) + FIELD("A level written by the test", 256) +
         FIELD("", 64) + FIELD("", 64) + LE(640, 2) + LE(480, 2);
    if (N > 0) {
        M += std::string(1, '\x02') + LE(0, 4) + LE(uint32_t(18 * N), 4);
        for (int I = 0; I < N; ++I)
            M += LE(uint32_t(I % 40 * 16), 4) + LE(uint32_t(I / 40 * 16), 4) + LE(16, 2) +
                 LE(16, 2) + LE(0, 2) + LE(1, 2) + std::string("\x00\x02", 2);
    }
    return M + std::string(9, '\0');
}

const std::string PROGRESS = "magic...\nheader...\n";
const std::string OLDMAP = "MAP\x01 an older, longer map " + std::string(5000, 'x');
const std::string SMALLOLDMAP = "MAP\x01 an older map";

using Names = std::vector<std::string>;

// Compares file contents, naming the first differing offset instead of dumping both.
testing::AssertionResult SAME(const std::string &GOT, const std::string &WANT)
{
    if (GOT == WANT)
        return testing::AssertionSuccess();
    size_t I = 0;
    while (I < GOT.size() && I < WANT.size() && GOT[I] == WANT[I])
        ++I;
    return testing::AssertionFailure() << GOT.size() << " bytes where " << WANT.size()
                                       << " were expected; first difference at offset " << I;
}

mode_t MODEOF(const std::string &P)
{
    struct stat ST = {};
    ::lstat(P.c_str(), &ST);
    return ST.st_mode;
}

// A scratch folder with the level in it; any file system mounted in it is
// detached again at the end.
class OutputFile : public testing::Test {
protected:
    std::string DIR = makeTempDir();
    std::vector<std::string> MOUNTS;

    void TearDown() override
    {
        for (auto I = MOUNTS.rbegin(); I != MOUNTS.rend(); ++I)
            ::umount2(I->c_str(), MNT_DETACH);
        removeTree(DIR);
    }
    std::string AT(const std::string &NAME) const { return DIR + "/" + NAME; }
    void LEVELFILE(int N = 0) const { writeFile(AT("level.qmt"), LEVEL(N)); }
    RunResult RUN(const std::string &OUT, long LIMIT = -1) const
    {
        RunOptions O;
        O.cwd = DIR;
        O.fileSizeLimit = LIMIT;
        return runProgram(BIN, {"level.qmt", OUT}, O);
    }
    // Mounts a tmpfs at DIR/NAME; an empty string when it worked, else why not.
    std::string MOUNTTMPFS(const std::string &NAME, const char *OPTS, unsigned long FLAGS = 0)
    {
        ::mkdir(AT(NAME).c_str(), 0755);
        if (::mount("tmpfs", AT(NAME).c_str(), "tmpfs", FLAGS, OPTS) != 0)
            return std::strerror(errno);
        MOUNTS.push_back(AT(NAME));
        return "";
    }
};

TEST_F(OutputFile, ReplacesAnOlderLongerMapWhole)
{
    LEVELFILE();
    writeFile(AT("e1m1.map"), OLDMAP);
    const RunResult R = RUN("e1m1.map");
    EXPECT_EQ(R.status, 0) << R.err;
    EXPECT_EQ(R.out, PROGRESS);
    EXPECT_EQ(R.err, "");
    EXPECT_TRUE(SAME(readFile(AT("e1m1.map")), MAP())) << "no byte of the older map remains";
    EXPECT_EQ(listNames(DIR), (Names{"e1m1.map", "level.qmt"})) << "no temporary file is left";
}

// A file-size limit makes a write fail with EFBIG wherever it falls; the
// limits leave room for the child's console output, which counts too.
TEST_F(OutputFile, FileSizeLimitFailsTheRunAndKeepsTheOlderMap)
{
    const struct {
        int WALLS;
        long LIMIT;
        const char *WHERE;
    } CASES[] = {
        {0, 200, "inside the header block"},
        {0, 473, "one byte short of the end block"},
        {300, 4096, "inside the panel block"},
        {300, 4097, "inside the panel block, one byte past a buffer's worth"},
        {300, long(MAP(300).size()) - 1, "the last byte of the end block"},
    };
    for (const auto &C : CASES) {
        LEVELFILE(C.WALLS);
        writeFile(AT("e1m1.map"), OLDMAP);
        const RunResult R = RUN("e1m1.map", C.LIMIT);
        EXPECT_EQ(R.status, 1) << C.WHERE;
        EXPECT_EQ(R.err, "zarn2vokk: e1m1.map: File too large\n") << C.WHERE;
        EXPECT_EQ(R.out.rfind(PROGRESS, 0), 0u) << C.WHERE << ": " << R.out;
        EXPECT_TRUE(SAME(readFile(AT("e1m1.map")), OLDMAP)) << C.WHERE;
        EXPECT_EQ(listNames(DIR), (Names{"e1m1.map", "level.qmt"})) << C.WHERE;
    }
    // A limit of exactly the map's size is no failure: nothing is written beyond the map.
    const RunResult R = RUN("e1m1.map", long(MAP(300).size()));
    EXPECT_EQ(R.status, 0) << R.err;
    EXPECT_TRUE(SAME(readFile(AT("e1m1.map")), MAP(300)));
}

TEST_F(OutputFile, FileSizeLimitLeavesNoNewMap)
{
    LEVELFILE(300);
    const RunResult R = RUN("new.map", 2048);
    EXPECT_EQ(R.status, 1);
    EXPECT_EQ(R.err, "zarn2vokk: new.map: File too large\n");
    EXPECT_EQ(listNames(DIR), (Names{"level.qmt"}));
}

TEST_F(OutputFile, FullFileSystem)
{
    const std::string WHY = MOUNTTMPFS("fs", "size=64k");
    if (!WHY.empty())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << WHY << "); needs root";
    LEVELFILE(5000);  // a map of about 90 KiB
    writeFile(AT("fs/e1m1.map"), SMALLOLDMAP);

    RunResult R = RUN("fs/e1m1.map");
    EXPECT_EQ(R.status, 1);
    EXPECT_EQ(R.err, "zarn2vokk: fs/e1m1.map: No space left on device\n");
    EXPECT_EQ(readFile(AT("fs/e1m1.map")), SMALLOLDMAP);
    EXPECT_EQ(listNames(AT("fs")), (Names{"e1m1.map"})) << "no temporary file is left";

    R = RUN("fs/new.map");
    EXPECT_EQ(R.status, 1);
    EXPECT_EQ(R.err, "zarn2vokk: fs/new.map: No space left on device\n");
    EXPECT_EQ(listNames(AT("fs")), (Names{"e1m1.map"}));

    // A file system filled to the last block fails even the smallest map.
    LEVELFILE(0);
    {
        const int FD = ::open(AT("fs/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(FD, 0);
        const std::string BLOCK(4096, 'f');
        while (::write(FD, BLOCK.data(), BLOCK.size()) > 0) {
        }
        while (::write(FD, "f", 1) > 0) {
        }
        ::close(FD);
    }
    R = RUN("fs/e1m1.map");
    EXPECT_EQ(R.status, 1);
    EXPECT_EQ(R.err, "zarn2vokk: fs/e1m1.map: No space left on device\n");
    EXPECT_EQ(readFile(AT("fs/e1m1.map")), SMALLOLDMAP);
    EXPECT_EQ(listNames(AT("fs")), (Names{"e1m1.map", "filler"}));

    ::unlink(AT("fs/filler").c_str());
    R = RUN("fs/e1m1.map");
    EXPECT_EQ(R.status, 0) << R.err;
    EXPECT_TRUE(SAME(readFile(AT("fs/e1m1.map")), MAP()));
}

TEST_F(OutputFile, CannotCreateStopsBeforeAnyProgressLine)
{
    LEVELFILE();
    ::mkdir(AT("sub").c_str(), 0755);
    writeFile(AT("plain"), "not a folder");
    const struct {
        const char *out, *err;
    } CASES[] = {
        {"nodir/e1m1.map", "zarn2vokk: nodir/e1m1.map: No such file or directory\n"},
        {"sub", "zarn2vokk: sub: Is a directory\n"},
        {"sub/", "zarn2vokk: sub/: Is a directory\n"},
        {".", "zarn2vokk: .: Is a directory\n"},
        {"plain/e1m1.map", "zarn2vokk: plain/e1m1.map: Not a directory\n"},
    };
    for (const auto &C : CASES) {
        const RunResult R = RUN(C.out);
        EXPECT_EQ(R.status, 1) << C.out;
        EXPECT_EQ(R.out, "") << C.out;
        EXPECT_EQ(R.err, C.err) << C.out;
    }
    EXPECT_EQ(listNames(DIR), (Names{"level.qmt", "plain", "sub"}));
    EXPECT_EQ(listNames(AT("sub")), Names{});
}

TEST_F(OutputFile, ReadOnlyFileSystem)
{
    std::string WHY = MOUNTTMPFS("ro", "size=64k");
    if (!WHY.empty())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << WHY << "); needs root";
    LEVELFILE();
    writeFile(AT("ro/e1m1.map"), SMALLOLDMAP);
    ASSERT_EQ(::mount("tmpfs", AT("ro").c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0)
        << std::strerror(errno);
    for (const char *OUT : {"ro/e1m1.map", "ro/new.map"}) {
        const RunResult R = RUN(OUT);
        EXPECT_EQ(R.status, 1) << OUT;
        EXPECT_EQ(R.out, "") << OUT;
        EXPECT_EQ(R.err, "zarn2vokk: " + std::string(OUT) + ": Read-only file system\n");
    }
    EXPECT_EQ(readFile(AT("ro/e1m1.map")), SMALLOLDMAP);
    EXPECT_EQ(listNames(AT("ro")), (Names{"e1m1.map"}));
}

TEST_F(OutputFile, NoPermission)
{
    LEVELFILE();
    // Root may write anywhere: run as nobody then, in a folder nobody may write to.
    ::chmod(DIR.c_str(), 0777);
    ::mkdir(AT("locked").c_str(), 0755);
    writeFile(AT("locked/e1m1.map"), SMALLOLDMAP);
    writeFile(AT("readonly.map"), SMALLOLDMAP);
    ::chmod(AT("locked").c_str(), 0555);
    ::chmod(AT("readonly.map").c_str(), 0444);
    // A writable map in a folder we may not write to cannot be replaced safely.
    for (const char *OUT : {"locked/e1m1.map", "locked/new.map", "readonly.map"}) {
        RunOptions O;
        O.cwd = DIR;
        O.unprivileged = true;
        const RunResult R = runProgram(BIN, {"level.qmt", OUT}, O);
        if (R.status == NOPRIVILEGESTATUS && R.out.empty() && R.err.empty())
            GTEST_SKIP() << "cannot run the program as nobody here";
        EXPECT_EQ(R.status, 1) << OUT;
        EXPECT_EQ(R.out, "") << OUT;
        EXPECT_EQ(R.err, "zarn2vokk: " + std::string(OUT) + ": Permission denied\n");
    }
    EXPECT_EQ(readFile(AT("locked/e1m1.map")), SMALLOLDMAP);
    EXPECT_EQ(readFile(AT("readonly.map")), SMALLOLDMAP);
    EXPECT_EQ(listNames(AT("locked")), (Names{"e1m1.map"}));
    ::chmod(AT("locked").c_str(), 0755);
}

TEST_F(OutputFile, MapHeldByAnotherProcessIsRefused)
{
    LEVELFILE();
    writeFile(AT("e1m1.map"), OLDMAP);
    const int FD = ::open(AT("e1m1.map").c_str(), O_RDONLY);
    ASSERT_GE(FD, 0);
    for (int HOW : {LOCK_EX, LOCK_SH}) {
        ASSERT_EQ(::flock(FD, HOW), 0);
        const RunResult R = RUN("e1m1.map");
        EXPECT_EQ(R.status, 1);
        EXPECT_EQ(R.out, "");
        EXPECT_EQ(R.err, "zarn2vokk: e1m1.map: the file is in use by another process\n");
        EXPECT_TRUE(SAME(readFile(AT("e1m1.map")), OLDMAP));
        EXPECT_EQ(listNames(DIR), (Names{"e1m1.map", "level.qmt"}));
    }
    ::close(FD);  // releases the lock
    const RunResult R = RUN("e1m1.map");
    EXPECT_EQ(R.status, 0) << R.err;
    EXPECT_TRUE(SAME(readFile(AT("e1m1.map")), MAP()));
}

TEST_F(OutputFile, PermissionBits)
{
    LEVELFILE();
    const struct {
        bool EXISTING;
        mode_t BEFORE, UMASK, AFTER;
    } CASES[] = {
        {true, 0640, 0, 0640},  // an existing map keeps its bits, whatever the umask
        {true, 0604, 077, 0604}, {true, 0755, 022, 0755},
        {false, 0, 027, 0640},  // a new map: 0666 less the umask
        {false, 0, 0, 0666},     {false, 0, 022, 0644},
    };
    for (const auto &C : CASES) {
        ::unlink(AT("e1m1.map").c_str());
        if (C.EXISTING) {
            writeFile(AT("e1m1.map"), OLDMAP);
            ::chmod(AT("e1m1.map").c_str(), C.BEFORE);
        }
        const mode_t OLD = ::umask(C.UMASK);  // the child inherits it
        const RunResult R = RUN("e1m1.map");
        ::umask(OLD);
        EXPECT_EQ(R.status, 0) << R.err;
        EXPECT_EQ(MODEOF(AT("e1m1.map")) & 07777, C.AFTER)
            << std::oct << "before " << C.BEFORE << ", umask " << C.UMASK;
        EXPECT_TRUE(SAME(readFile(AT("e1m1.map")), MAP()));
    }
}

TEST_F(OutputFile, SymbolicLinksAreFollowed)
{
    LEVELFILE();
    ::mkdir(AT("maps").c_str(), 0755);
    writeFile(AT("maps/v1.map"), OLDMAP);
    ASSERT_EQ(::symlink("maps/v1.map", AT("current.map").c_str()), 0);
    // A dangling chain of two links: the map is made where the last one points.
    ASSERT_EQ(::symlink("next.map", AT("alias.map").c_str()), 0);
    ASSERT_EQ(::symlink("maps/v2.map", AT("next.map").c_str()), 0);
    // A dangling link by absolute path, resolved from the root, not from its folder.
    ASSERT_EQ(::symlink(AT("maps/v3.map").c_str(), AT("maps/abs.map").c_str()), 0);

    for (const char *OUT : {"current.map", "alias.map", "maps/abs.map"}) {
        const RunResult R = RUN(OUT);
        EXPECT_EQ(R.status, 0) << OUT << ": " << R.err;
        EXPECT_EQ(R.out, PROGRESS) << OUT;
    }
    EXPECT_TRUE(SAME(readFile(AT("maps/v1.map")), MAP()));
    EXPECT_TRUE(SAME(readFile(AT("maps/v2.map")), MAP()));
    EXPECT_TRUE(SAME(readFile(AT("maps/v3.map")), MAP()));
    for (const char *LINK : {"current.map", "alias.map", "next.map", "maps/abs.map"})
        EXPECT_TRUE(S_ISLNK(MODEOF(AT(LINK)))) << LINK << " stays a link";
    EXPECT_EQ(std::filesystem::read_symlink(AT("current.map")), "maps/v1.map");
    EXPECT_EQ(std::filesystem::read_symlink(AT("next.map")), "maps/v2.map");
    EXPECT_EQ(listNames(DIR), (Names{"alias.map", "current.map", "level.qmt", "maps", "next.map"}));
    EXPECT_EQ(std::filesystem::read_symlink(AT("maps/abs.map")), AT("maps/v3.map"));
    EXPECT_EQ(listNames(AT("maps")), (Names{"abs.map", "v1.map", "v2.map", "v3.map"}));
}

TEST_F(OutputFile, DevicesAreWrittenInPlace)
{
    LEVELFILE(10);
    struct stat BEFORE = {}, AFTER = {};
    ASSERT_EQ(::stat("/dev/null", &BEFORE), 0);
    RunResult R = RUN("/dev/null");
    EXPECT_EQ(R.status, 0) << R.err;
    EXPECT_EQ(R.out, PROGRESS + "panels...\n");
    ASSERT_EQ(::stat("/dev/null", &AFTER), 0);
    EXPECT_TRUE(S_ISCHR(AFTER.st_mode) && AFTER.st_rdev == BEFORE.st_rdev)
        << "/dev/null is still the device";
    const Names DEV = listNames("/dev");
    EXPECT_TRUE(std::none_of(DEV.begin(), DEV.end(), [](const std::string &N) {
        return N.rfind(".null.", 0) == 0;
    })) << "no temporary file beside the device";

    R = RUN("/dev/full");
    EXPECT_EQ(R.status, 1);
    EXPECT_EQ(R.err, "zarn2vokk: /dev/full: No space left on device\n");
    EXPECT_TRUE(S_ISCHR(MODEOF("/dev/full")));
}

TEST_F(OutputFile, FifoWithAReaderGetsTheWholeMap)
{
    LEVELFILE(300);
    ASSERT_EQ(::mkfifo(AT("pipe.map").c_str(), 0644), 0);
    std::string GOT;
    std::thread READER([&] {
        const int FD = ::open(AT("pipe.map").c_str(), O_RDONLY);
        char B[4096];
        ssize_t N;
        while (FD >= 0 && (N = ::read(FD, B, sizeof B)) > 0)
            GOT.append(B, size_t(N));
        ::close(FD);
    });
    const RunResult R = RUN("pipe.map");
    // Should the run have failed before opening the FIFO, free the reader.
    const int W = ::open(AT("pipe.map").c_str(), O_WRONLY | O_NONBLOCK);
    if (W >= 0)
        ::close(W);
    READER.join();
    EXPECT_EQ(R.status, 0) << R.err;
    EXPECT_TRUE(SAME(GOT, MAP(300))) << "the reader gets the exact map";
    EXPECT_TRUE(S_ISFIFO(MODEOF(AT("pipe.map")))) << "the FIFO is not renamed over";
    EXPECT_EQ(listNames(DIR), (Names{"level.qmt", "pipe.map"}));
}

// Progress that cannot be printed fails the run before the map is put in place.
TEST_F(OutputFile, UnprintableProgressKeepsTheOlderMap)
{
    LEVELFILE(10);
    writeFile(AT("old.map"), OLDMAP);
    RunOptions O;
    O.cwd = DIR;
    const RunResult R =
        runProgram("/bin/sh", {"-c", "exec \"$0\" level.qmt old.map >/dev/full", BIN}, O);
    EXPECT_EQ(R.status, 1);
    EXPECT_EQ(R.err, "zarn2vokk: standard output: No space left on device\n");
    EXPECT_TRUE(SAME(readFile(AT("old.map")), OLDMAP));
    EXPECT_EQ(listNames(DIR), (Names{"level.qmt", "old.map"}));
}

// A closed standard output must not become the map's descriptor: the
// progress lines would land in the map and the run would pass.
TEST_F(OutputFile, ClosedStandardStreams)
{
    LEVELFILE(3);
    RunOptions O;
    O.cwd = DIR;
    const RunResult R = runProgram("/bin/sh", {"-c", "exec \"$0\" level.qmt new.map >&-", BIN}, O);
    EXPECT_EQ(R.status, 1);
    EXPECT_EQ(R.err, "zarn2vokk: standard output: Bad file descriptor\n");
    EXPECT_EQ(listNames(DIR), (Names{"level.qmt"}));
    // Closed standard input and error: the map is written whole, nothing added.
    const RunResult E =
        runProgram("/bin/sh", {"-c", "exec \"$0\" level.qmt new.map <&- 2>&-", BIN}, O);
    EXPECT_EQ(E.status, 0);
    EXPECT_EQ(E.out, PROGRESS + "panels...\n");
    EXPECT_TRUE(SAME(readFile(AT("new.map")), MAP(3)));
}

// In a sticky folder only the owners may rename over a map: another user's
// map there is refused before any work is shown, and stays as it was.
TEST_F(OutputFile, AnotherUsersMapInAStickyFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to own the map nobody tries to replace";
    LEVELFILE();
    ::chmod(DIR.c_str(), 0755);
    ::mkdir(AT("shared").c_str(), 01777);
    ::chmod(AT("shared").c_str(), 01777);
    writeFile(AT("shared/e1m1.map"), SMALLOLDMAP);
    ::chmod(AT("shared/e1m1.map").c_str(), 0666);
    ::chmod(AT("level.qmt").c_str(), 0644);
    RunOptions O;
    O.cwd = DIR;
    O.unprivileged = true;
    const RunResult R = runProgram(BIN, {"level.qmt", "shared/e1m1.map"}, O);
    if (R.status == NOPRIVILEGESTATUS && R.out.empty() && R.err.empty())
        GTEST_SKIP() << "cannot run the program as nobody here";
    EXPECT_EQ(R.status, 1);
    EXPECT_EQ(R.out, "");
    EXPECT_EQ(R.err, "zarn2vokk: shared/e1m1.map: Operation not permitted\n");
    EXPECT_EQ(readFile(AT("shared/e1m1.map")), SMALLOLDMAP);
    EXPECT_EQ(listNames(AT("shared")), (Names{"e1m1.map"}));
    // A map of one's own there is replaced as usual.
    const RunResult N = runProgram(BIN, {"level.qmt", "shared/mine.map"}, O);
    EXPECT_EQ(N.status, 0) << N.err;
    const RunResult M = runProgram(BIN, {"level.qmt", "shared/mine.map"}, O);
    EXPECT_EQ(M.status, 0) << M.err;
    EXPECT_TRUE(SAME(readFile(AT("shared/mine.map")), MAP()));
    // The folder's owner, who is not root, may replace another user's map there.
    ::mkdir(AT("owned").c_str(), 01777);
    ::chmod(AT("owned").c_str(), 01777);
    ASSERT_EQ(::chown(AT("owned").c_str(), 65534, 65534), 0) << std::strerror(errno);
    writeFile(AT("owned/e1m1.map"), SMALLOLDMAP);
    ::chmod(AT("owned/e1m1.map").c_str(), 0666);
    const RunResult F = runProgram(BIN, {"level.qmt", "owned/e1m1.map"}, O);
    EXPECT_EQ(F.status, 0) << F.err;
    EXPECT_EQ(F.err, "");
    EXPECT_TRUE(SAME(readFile(AT("owned/e1m1.map")), MAP()));
    EXPECT_EQ(listNames(AT("owned")), (Names{"e1m1.map"}));
}

// The level being read and a file that is not a map are never replaced,
// whatever name leads to them; the run stops after the texture warnings and
// before any progress line, and the file stays as it was.
TEST_F(OutputFile, LevelAndFilesThatAreNotMapsAreRefused)
{
    // The level starts as a map does, so that only its being the level can refuse it.
    const std::string LEVELTEXT = "MAP\x01Refusal\nd\n640\n480\n\n\n2\nmissing.png\n";
    writeFile(AT("level.qmt"), LEVELTEXT);
    writeFile(AT("notes.txt"), "my notes\n");
    writeFile(AT("short"), "MA");
    writeFile(AT("nearly"), "MAP\x02 nearly a map");
    ::mkdir(AT("sub").c_str(), 0755);
    ASSERT_EQ(::symlink("level.qmt", AT("link.qmt").c_str()), 0);
    ASSERT_EQ(::symlink("../notes.txt", AT("sub/notes.lnk").c_str()), 0);
    ASSERT_EQ(::link(AT("level.qmt").c_str(), AT("hard.qmt").c_str()), 0);
    const Names BEFORE = listNames(DIR);
    const std::string ISLEVEL = ": is the level being converted; give the map another name\n";
    const std::string NOTAMAP = ": exists and is not a map (it does not start with \"MAP\" and "
                                "byte 1); remove it first to replace it\n";
    const struct {
        std::string out, WHY, FILE, in = "level.qmt";
    } CASES[] = {
        {"level.qmt", ISLEVEL, "level.qmt"},
        // The level through a link or another name, the map by the real one.
        {"level.qmt", ISLEVEL, "level.qmt", "link.qmt"},
        {"level.qmt", ISLEVEL, "level.qmt", "hard.qmt"},
        {"./level.qmt", ISLEVEL, "level.qmt", "sub/../link.qmt"},
        {"./level.qmt", ISLEVEL, "level.qmt"},
        {AT("level.qmt"), ISLEVEL, "level.qmt"},
        {"sub/../level.qmt", ISLEVEL, "level.qmt"},
        {"link.qmt", ISLEVEL, "level.qmt"},
        {"hard.qmt", ISLEVEL, "level.qmt"},
        {"notes.txt", NOTAMAP, "notes.txt"},
        {"sub/notes.lnk", NOTAMAP, "notes.txt"},
        {"short", NOTAMAP, "short"},
        {"nearly", NOTAMAP, "nearly"},
    };
    for (const auto &C : CASES) {
        SCOPED_TRACE(C.in + " " + C.out);
        const std::string OLD = readFile(AT(C.FILE));
        RunOptions O;
        O.cwd = DIR;
        const RunResult R = runProgram(BIN, {C.in, C.out}, O);
        EXPECT_EQ(R.status, 1) << C.out;
        EXPECT_EQ(R.err, "zarn2vokk: " + C.out + C.WHY) << C.out;
        // The texture warning comes first, and no progress line follows it.
        EXPECT_EQ(R.out.rfind("warning: texture missing.png not loaded: ", 0), 0u) << R.out;
        EXPECT_EQ(splitLines(R.out).size(), 1u) << R.out;
        EXPECT_EQ(readFile(AT(C.FILE)), OLD) << C.out << " is untouched";
    }
    EXPECT_EQ(readFile(AT("level.qmt")), LEVELTEXT);
    EXPECT_EQ(listNames(DIR), BEFORE) << "no temporary file is left";
    EXPECT_EQ(listNames(AT("sub")), Names{"notes.lnk"});
    EXPECT_TRUE(S_ISLNK(MODEOF(AT("link.qmt"))));
}

// A file that may be written but not read cannot be seen to be a map: with
// something in it, it is refused and stays; empty, it is replaced. Root reads
// anything, so as root the files are nobody's and the program runs as nobody.
TEST_F(OutputFile, WriteOnlyFileIsReplacedOnlyWhenEmpty)
{
    LEVELFILE();
    ::chmod(DIR.c_str(), 0777);
    ::chmod(AT("level.qmt").c_str(), 0644);
    const std::string SECRET = "MAP\x01 or maybe not: nothing can tell";
    writeFile(AT("secret"), SECRET);
    writeFile(AT("empty"), "");
    for (const char *NAME : {"secret", "empty"}) {
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(AT(NAME).c_str(), 65534, 65534), 0) << std::strerror(errno);
        }
        ASSERT_EQ(::chmod(AT(NAME).c_str(), 0200), 0);
    }
    RunOptions O;
    O.cwd = DIR;
    O.unprivileged = true;
    const RunResult R = runProgram(BIN, {"level.qmt", "secret"}, O);
    if (R.status == NOPRIVILEGESTATUS && R.out.empty() && R.err.empty())
        GTEST_SKIP() << "cannot run the program as nobody here";
    EXPECT_EQ(R.status, 1);
    EXPECT_EQ(R.out, "");
    EXPECT_EQ(R.err, "zarn2vokk: secret: exists and cannot be read to check that it is a map; "
                     "remove it first to replace it\n");
    const RunResult E = runProgram(BIN, {"level.qmt", "empty"}, O);
    EXPECT_EQ(E.status, 0) << E.err;
    EXPECT_EQ(E.out, PROGRESS);
    for (const char *NAME : {"secret", "empty"})
        ::chmod(AT(NAME).c_str(), 0600);
    EXPECT_EQ(readFile(AT("secret")), SECRET);
    EXPECT_TRUE(SAME(readFile(AT("empty")), MAP()));
    EXPECT_EQ(listNames(DIR), (Names{"empty", "level.qmt", "secret"}));
}

// What may be replaced still is: an empty file, a map (also one that is no
// more than the signature), a map through a link. Devices and FIFOs: above.
TEST_F(OutputFile, EmptyFilesAndMapsAreStillReplaced)
{
    LEVELFILE();
    ::mkdir(AT("maps").c_str(), 0755);
    writeFile(AT("empty"), "");
    writeFile(AT("signature.map"), "MAP\x01");
    writeFile(AT("maps/old.map"), OLDMAP);
    ASSERT_EQ(::symlink("maps/old.map", AT("old.lnk").c_str()), 0);
    const struct {
        const char *out, *FILE;
    } CASES[] = {
        {"empty", "empty"},
        {"signature.map", "signature.map"},
        {"old.lnk", "maps/old.map"},
    };
    for (const auto &C : CASES) {
        const RunResult R = RUN(C.out);
        EXPECT_EQ(R.status, 0) << C.out << ": " << R.err;
        EXPECT_EQ(R.out, PROGRESS) << C.out;
        EXPECT_EQ(R.err, "") << C.out;
        EXPECT_TRUE(SAME(readFile(AT(C.FILE)), MAP())) << C.out;
    }
    EXPECT_TRUE(S_ISLNK(MODEOF(AT("old.lnk"))));
    EXPECT_EQ(listNames(DIR), (Names{"empty", "level.qmt", "maps", "old.lnk", "signature.map"}));
}

// The temporary name must fit even when the map's own name is as long as a name can be.
TEST_F(OutputFile, LongestNameIsWritten)
{
    LEVELFILE(3);
    const std::string NAME(255, 'm');
    const RunResult R = RUN(NAME);
    EXPECT_EQ(R.status, 0) << R.err;
    EXPECT_TRUE(SAME(readFile(AT(NAME)), MAP(3)));
    EXPECT_EQ(listNames(DIR), (Names{"level.qmt", NAME}));
}

// A lock someone holds on /dev/null is no reason to refuse writing there.
TEST_F(OutputFile, SharedDeviceIsNotLocked)
{
    LEVELFILE(3);
    const int FD = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(FD, 0);
    // Another process (a parallel test run) may hold it already: just as good.
    const bool HELD = ::flock(FD, LOCK_EX | LOCK_NB) == 0 || errno == EWOULDBLOCK;
    ASSERT_TRUE(HELD);
    const RunResult R = RUN("/dev/null");
    ::close(FD);
    EXPECT_EQ(R.status, 0) << R.err;
}

// A device's map is spooled in TMPDIR; a spool that cannot be made says where.
TEST_F(OutputFile, SpoolFolderMissing)
{
    LEVELFILE(3);
    RunOptions O;
    O.cwd = DIR;
    const RunResult R = runProgram(
        "/bin/sh", {"-c", "TMPDIR=\"$1\" exec \"$0\" level.qmt /dev/null", BIN, AT("none")}, O);
    EXPECT_EQ(R.status, 1);
    EXPECT_EQ(R.out, "");
    EXPECT_EQ(R.err, "zarn2vokk: /dev/null: cannot make a temporary file in " + AT("none") +
                         ": No such file or directory\n");
}

}  // namespace
