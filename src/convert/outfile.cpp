#include "convert/outfile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "level/fail.h"
#include "mapwriter/binary.h"

namespace {

std::string MAPNAME;    // as the user gave it, for messages
std::string MAPTARGET;  // the regular file that the finished map is renamed to
int HELDFD = -1;        // the existing map, or the device or FIFO, locked against other writers
bool SPOOLED = false;   // the stream is an unnamed spool, copied to HELDFD at the end

// The temporary file's path, for the signal handler (which may not allocate).
char TEMPPATH[PATH_MAX + 32];
volatile sig_atomic_t HAVETEMP = 0;

// Signals that end the run by default and would otherwise leave the temporary file.
constexpr int CLEANSIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr size_t NSIGNALS = sizeof CLEANSIGNALS / sizeof CLEANSIGNALS[0];
struct sigaction SAVEDACTIONS[NSIGNALS];
bool CAUGHT[NSIGNALS] = {};

void ONSIGNAL(int SIG)
{
    if (HAVETEMP)
        ::unlink(TEMPPATH);
    ::signal(SIG, SIG_DFL);
    ::raise(SIG);  // delivered with its default action once the handler returns
}

void CATCHSIGNALS()
{
    struct sigaction SA = {};
    SA.sa_handler = ONSIGNAL;
    sigemptyset(&SA.sa_mask);
    for (size_t I = 0; I < NSIGNALS; ++I) {
        if (CAUGHT[I] || ::sigaction(CLEANSIGNALS[I], nullptr, &SAVEDACTIONS[I]) != 0)
            continue;
        // A signal the caller chose to ignore (nohup) stays ignored.
        if (SAVEDACTIONS[I].sa_handler == SIG_IGN)
            continue;
        CAUGHT[I] = ::sigaction(CLEANSIGNALS[I], &SA, nullptr) == 0;
    }
}

void RESTORESIGNALS()
{
    for (size_t I = 0; I < NSIGNALS; ++I) {
        if (CAUGHT[I])
            ::sigaction(CLEANSIGNALS[I], &SAVEDACTIONS[I], nullptr);
        CAUGHT[I] = false;
    }
}

void RELEASE()
{
    if (HELDFD >= 0)
        ::close(HELDFD);
    HELDFD = -1;
}

void REMOVETEMP()
{
    if (HAVETEMP) {
        ::unlink(TEMPPATH);
        HAVETEMP = 0;
    }
    RESTORESIGNALS();
}

// Stops the run after undoing everything OPENMAP has done so far.
[[noreturn]] void OUTSTOP(const std::string &WHY)
{
    REMOVETEMP();
    RELEASE();
    FAIL(MAPNAME + ": " + WHY);
}

[[noreturn]] void OUTFAIL(int E) { OUTSTOP(std::strerror(E != 0 ? E : EIO)); }

std::string DIRNAME(const std::string &P)
{
    const size_t SL = P.find_last_of('/');
    if (SL == std::string::npos)
        return ".";
    if (SL == 0)
        return "/";
    return P.substr(0, SL);
}

std::string BASENAME(const std::string &P)
{
    const size_t SL = P.find_last_of('/');
    return SL == std::string::npos ? P : P.substr(SL + 1);
}

mode_t NEWFILEMODE()
{
    const mode_t M = ::umask(0);
    ::umask(M);
    return 0666 & ~M;
}

// Refuses a file that another process holds locked. A file system without
// locks is no reason to refuse.
void LOCKORREFUSE(int FD)
{
    if (::flock(FD, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(FD);
        OUTSTOP("the file is in use by another process");
    }
}

// The name that a chain of dangling symbolic links would create, so that the
// map is made there and the links stay links.
std::string LINKEND(const std::string &FNAME)
{
    std::string P = FNAME;
    for (int HOP = 0; HOP < 40; ++HOP) {
        struct stat LST;
        if (::lstat(P.c_str(), &LST) != 0 || !S_ISLNK(LST.st_mode))
            return P;
        std::string T(size_t(LST.st_size > 0 ? LST.st_size : PATH_MAX) + 1, '\0');
        const ssize_t N = ::readlink(P.c_str(), T.data(), T.size());
        if (N < 0)
            OUTFAIL(errno);
        T.resize(size_t(N));
        P = !T.empty() && T[0] == '/' ? T : DIRNAME(P) + "/" + T;
    }
    OUTFAIL(ELOOP);
}

// A device or a FIFO: a rename would replace the node itself, and it may not
// seek, so the map is built in an unnamed file and copied to it once complete.
std::FILE *OPENSPOOL(const std::string &P)
{
    int FD;
    do
        FD = ::open(P.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    while (FD < 0 && errno == EINTR);
    if (FD < 0)
        OUTFAIL(errno);
    // No lock here: /dev/null or a terminal may well be shared by other runs.
    HELDFD = FD;
    SPOOLED = true;
    const char *T = std::getenv("TMPDIR");
    const std::string DIR = T != nullptr && *T != '\0' ? T : "/tmp";
    std::string NAME = DIR + "/zarn2vokk.XXXXXX";
    const int SFD = ::mkostemp(NAME.data(), O_CLOEXEC);
    if (SFD < 0) {
        const int E = errno;
        RELEASE();
        FAIL(MAPNAME + ": cannot make a temporary file in " + DIR + ": " + std::strerror(E));
    }
    ::unlink(NAME.c_str());  // unnamed from the start: nothing to clean up later
    std::FILE *S = ::fdopen(SFD, "w+b");
    if (S == nullptr) {
        const int E = errno;
        ::close(SFD);
        OUTFAIL(E);
    }
    // Faults of the spool are its own, not the device's.
    WRPATH = MAPNAME + " (spooled in " + DIR + ")";
    return S;
}

// Copies the whole spool to HELDFD; returns 0 or the error.
int COPYSPOOL(std::FILE *S)
{
    const int SFD = ::fileno(S);
    if (::lseek(SFD, 0, SEEK_SET) != 0)
        return errno;
    // A reader that leaves should be a failed write, reported, not a silent death.
    struct sigaction IGN = {}, OLD;
    IGN.sa_handler = SIG_IGN;
    sigemptyset(&IGN.sa_mask);
    ::sigaction(SIGPIPE, &IGN, &OLD);
    int E = 0;
    static char B[65536];
    for (;;) {
        const ssize_t N = ::read(SFD, B, sizeof B);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0) {
            E = N < 0 ? errno : 0;
            break;
        }
        for (ssize_t AT = 0; AT < N && E == 0;) {
            const ssize_t W = ::write(HELDFD, B + AT, size_t(N - AT));
            if (W > 0)
                AT += W;
            else if (W < 0 && errno != EINTR)
                E = errno;
            else if (W == 0)
                E = EIO;
        }
        if (E != 0)
            break;
    }
    ::sigaction(SIGPIPE, &OLD, nullptr);
    return E;
}

bool UNSYNCABLE(int E) { return E == EINVAL || E == EROFS || E == ENOTSUP; }

} // namespace

std::FILE *OPENMAP(const std::string &FNAME)
{
    MAPNAME = FNAME;
    MAPTARGET.clear();
    SPOOLED = false;
    HAVETEMP = 0;
    RELEASE();

    struct stat ST;
    bool EXISTS = false;
    if (::stat(FNAME.c_str(), &ST) == 0) {
        if (S_ISDIR(ST.st_mode))
            OUTFAIL(EISDIR);
        if (!S_ISREG(ST.st_mode))
            return OPENSPOOL(FNAME);
        EXISTS = true;
        MAPTARGET = FNAME;
        // A symbolic link is followed: the file it points to is replaced, the link stays.
        struct stat LST;
        if (::lstat(FNAME.c_str(), &LST) == 0 && S_ISLNK(LST.st_mode)) {
            char *R = ::realpath(FNAME.c_str(), nullptr);
            if (R == nullptr)
                OUTFAIL(errno);
            MAPTARGET = R;
            std::free(R);
        }
    } else if (errno == ENOENT) {
        MAPTARGET = LINKEND(FNAME);
    } else {
        OUTFAIL(errno);
    }

    mode_t MODE = NEWFILEMODE();
    if (EXISTS) {
        // Replacing by rename would not need the map to be writable; a
        // read-only map is refused all the same.
        if (::faccessat(AT_FDCWD, MAPTARGET.c_str(), W_OK, AT_EACCESS) != 0)
            OUTFAIL(errno);
        // In a sticky folder (/tmp) only the map's owner, the folder's owner
        // or root may rename over it; say so now rather than after the work.
        struct stat DST;
        const uid_t ME = ::geteuid();
        if (::stat(DIRNAME(MAPTARGET).c_str(), &DST) == 0 && (DST.st_mode & S_ISVTX) != 0 &&
            ME != 0 && ST.st_uid != ME && DST.st_uid != ME)
            OUTFAIL(EPERM);
        MODE = ST.st_mode & 07777;
        int FD = ::open(MAPTARGET.c_str(), O_RDONLY | O_CLOEXEC);
        if (FD < 0)
            FD = ::open(MAPTARGET.c_str(), O_WRONLY | O_CLOEXEC);  // a write-only map
        if (FD >= 0) {
            LOCKORREFUSE(FD);
            HELDFD = FD;
        }
    }

    // The temporary name only needs to be unique; a long base name is cut so
    // that the dot and the suffix still fit the longest name a folder holds.
    const std::string TMP =
        DIRNAME(MAPTARGET) + "/." + BASENAME(MAPTARGET).substr(0, NAME_MAX - 8) + ".XXXXXX";
    if (TMP.size() >= sizeof TEMPPATH)
        OUTFAIL(ENAMETOOLONG);
    std::memcpy(TEMPPATH, TMP.c_str(), TMP.size() + 1);

    // No signal may come between creating the file and noting that it exists.
    sigset_t SET, OLDSET;
    sigemptyset(&SET);
    for (int S : CLEANSIGNALS)
        sigaddset(&SET, S);
    ::sigprocmask(SIG_BLOCK, &SET, &OLDSET);
    CATCHSIGNALS();
    const int FD = ::mkostemp(TEMPPATH, O_CLOEXEC);
    const int E = errno;
    if (FD >= 0)
        HAVETEMP = 1;
    ::sigprocmask(SIG_SETMASK, &OLDSET, nullptr);
    if (FD < 0)
        OUTFAIL(E);

    ::flock(FD, LOCK_EX | LOCK_NB);  // a fresh file: nobody else can hold it
    // Ownership first: a change of owner clears the set-id bits that the mode may restore.
    if (EXISTS && (ST.st_uid != ::geteuid() || ST.st_gid != ::getegid()))
        (void)!::fchown(FD, ST.st_uid, ST.st_gid);  // best effort: only root may give files away
    if (::fchmod(FD, MODE) != 0) {
        const int CE = errno;
        ::close(FD);
        OUTFAIL(CE);
    }
    std::FILE *F = ::fdopen(FD, "wb");
    if (F == nullptr) {
        const int CE = errno;
        ::close(FD);
        OUTFAIL(CE);
    }
    return F;
}

void COMMITMAP(std::FILE *F)
{
    errno = 0;
    if (std::fflush(F) != 0 || std::ferror(F)) {
        const int E = errno;
        ABORTMAP(F);
        OUTFAIL(E);
    }
    if (SPOOLED) {
        const int E = COPYSPOOL(F);
        std::fclose(F);  // the spool has no name; closing it frees it
        if (E != 0)
            OUTFAIL(E);
        // A FIFO or a terminal cannot be synced; that is no failure.
        if (::fsync(HELDFD) != 0 && !UNSYNCABLE(errno))
            OUTFAIL(errno);
        const int RC = ::close(HELDFD);
        const int CE = errno;
        HELDFD = -1;
        if (RC != 0 && CE != EINTR)
            OUTFAIL(CE);
        return;
    }
    if (::fsync(::fileno(F)) != 0 && !UNSYNCABLE(errno)) {
        const int E = errno;
        ABORTMAP(F);
        OUTFAIL(E);
    }
    errno = 0;
    if (std::fclose(F) != 0) {
        const int E = errno;
        OUTFAIL(E);
    }
    if (::rename(TEMPPATH, MAPTARGET.c_str()) != 0)
        OUTFAIL(errno);
    HAVETEMP = 0;
    RESTORESIGNALS();
    // Make the rename itself durable; the map is in place whatever this reports.
    const int DFD = ::open(DIRNAME(MAPTARGET).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DFD >= 0) {
        ::fsync(DFD);
        ::close(DFD);
    }
    RELEASE();
}

void ABORTMAP(std::FILE *F)
{
    if (F != nullptr)
        std::fclose(F);
    REMOVETEMP();
    RELEASE();
}
