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

namespace {

std::string MAPNAME;    // as the user gave it, for messages
std::string MAPTARGET;  // the path the finished map is renamed to
bool INPLACE = false;   // written directly: a device, a FIFO, an unwritable folder
int HELDFD = -1;        // the existing map, locked against other writers

// The temporary file's path, for the signal handler (which may not allocate).
char TEMPPATH[PATH_MAX + 32];
volatile sig_atomic_t HAVETEMP = 0;

constexpr int CLEANSIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void ONSIGNAL(int SIG)
{
    if (HAVETEMP)
        ::unlink(TEMPPATH);
    std::signal(SIG, SIG_DFL);
    std::raise(SIG);
}

void CATCHSIGNALS(bool ON)
{
    for (int S : CLEANSIGNALS)
        std::signal(S, ON ? ONSIGNAL : SIG_DFL);
}

[[noreturn]] void OUTFAIL(int E) { FAIL(MAPNAME + ": " + std::strerror(E)); }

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

std::FILE *STREAM(int FD)
{
    std::FILE *F = ::fdopen(FD, "wb");
    if (F == nullptr) {
        const int E = errno;
        ::close(FD);
        OUTFAIL(E);
    }
    return F;
}

std::FILE *OPENINPLACE(const std::string &P)
{
    INPLACE = true;
    int FD;
    do
        FD = ::open(P.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (FD < 0 && errno == EINTR);
    if (FD < 0)
        OUTFAIL(errno);
    if (::flock(FD, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(FD);
        FAIL(MAPNAME + ": the file is in use by another process");
    }
    return STREAM(FD);
}

} // namespace

std::FILE *OPENMAP(const std::string &FNAME)
{
    MAPNAME = FNAME;
    MAPTARGET = FNAME;
    INPLACE = false;
    HAVETEMP = 0;

    // A symbolic link is followed: the file it points to is replaced, the link stays.
    struct stat LST;
    if (::lstat(FNAME.c_str(), &LST) == 0 && S_ISLNK(LST.st_mode)) {
        char *R = ::realpath(FNAME.c_str(), nullptr);
        if (R == nullptr)
            return OPENINPLACE(FNAME);  // dangling: creating through the link makes its target
        MAPTARGET = R;
        std::free(R);
    }

    struct stat ST;
    const bool EXISTS = ::stat(MAPTARGET.c_str(), &ST) == 0;
    if (EXISTS && S_ISDIR(ST.st_mode))
        OUTFAIL(EISDIR);
    // A device or a FIFO is written in place: a rename would replace the node itself.
    if (EXISTS && !S_ISREG(ST.st_mode))
        return OPENINPLACE(MAPTARGET);
    mode_t MODE = NEWFILEMODE();
    if (EXISTS) {
        // Keep the refusal that truncating a read-only map would give.
        if (::access(MAPTARGET.c_str(), W_OK) != 0)
            OUTFAIL(errno);
        MODE = ST.st_mode & 07777;
        HELDFD = ::open(MAPTARGET.c_str(), O_RDONLY | O_CLOEXEC);
        if (HELDFD >= 0 && ::flock(HELDFD, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(HELDFD);
            HELDFD = -1;
            FAIL(MAPNAME + ": the file is in use by another process");
        }
    }

    const std::string TMP = DIRNAME(MAPTARGET) + "/." + BASENAME(MAPTARGET) + ".XXXXXX";
    if (TMP.size() >= sizeof TEMPPATH)
        OUTFAIL(ENAMETOOLONG);
    std::memcpy(TEMPPATH, TMP.c_str(), TMP.size() + 1);
    CATCHSIGNALS(true);
    const int FD = ::mkostemp(TEMPPATH, O_CLOEXEC);
    if (FD < 0) {
        const int E = errno;
        CATCHSIGNALS(false);
        // A folder we may not write to can still hold a map we may overwrite.
        if (EXISTS && (E == EACCES || E == EPERM || E == EROFS))
            return OPENINPLACE(MAPTARGET);
        OUTFAIL(E);
    }
    HAVETEMP = 1;
    ::flock(FD, LOCK_EX);
    if (::fchmod(FD, MODE) != 0) {
        const int E = errno;
        ::close(FD);
        ABORTMAP(nullptr);
        OUTFAIL(E);
    }
    if (EXISTS && (ST.st_uid != ::geteuid() || ST.st_gid != ::getegid()))
        (void)!::fchown(FD, ST.st_uid, ST.st_gid);  // best effort: only root may give files away
    return STREAM(FD);
}

void COMMITMAP(std::FILE *F)
{
    errno = 0;
    if (std::fflush(F) != 0) {
        const int E = errno ? errno : EIO;
        ABORTMAP(F);
        OUTFAIL(E);
    }
    // Devices and FIFOs cannot be synced; that is no failure.
    if (::fsync(::fileno(F)) != 0 && errno != EINVAL && errno != EROFS) {
        const int E = errno;
        ABORTMAP(F);
        OUTFAIL(E);
    }
    errno = 0;
    const int RC = std::fclose(F);
    if (RC != 0) {
        const int E = errno ? errno : EIO;
        ABORTMAP(nullptr);
        OUTFAIL(E);
    }
    if (!INPLACE) {
        if (::rename(TEMPPATH, MAPTARGET.c_str()) != 0) {
            const int E = errno;
            ABORTMAP(nullptr);
            OUTFAIL(E);
        }
        HAVETEMP = 0;
        CATCHSIGNALS(false);
    }
    if (HELDFD >= 0) {
        ::close(HELDFD);
        HELDFD = -1;
    }
}

void ABORTMAP(std::FILE *F)
{
    if (F != nullptr)
        std::fclose(F);
    if (HAVETEMP) {
        ::unlink(TEMPPATH);
        HAVETEMP = 0;
        CATCHSIGNALS(false);
    }
    if (HELDFD >= 0) {
        ::close(HELDFD);
        HELDFD = -1;
    }
}
