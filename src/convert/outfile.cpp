#include "convert/outfile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convert/signalguard.h"
#include "convert/spool.h"
#include "level/fail.h"
#include "level/level.h"
#include "mapwriter/binary.h"
#include "mapwriter/format.h"

namespace {

// Everything a run holds of its map; cleanUp() undoes all of it.
struct OutputState {
    std::string mapName;    // as the user gave it, for messages
    std::string mapTarget;  // the regular file that the finished map is renamed to
    std::FILE *stream = nullptr;
    int streamFd = -1;      // the stream's descriptor before it has a stream
    int heldFd = -1;        // the existing map, or the device or FIFO
    bool spooled = false;   // the stream is an unnamed spool, copied to heldFd at the end
};
OutputState out;

void closeStream()
{
    if (out.stream != nullptr)
        std::fclose(out.stream);
    else if (out.streamFd >= 0)
        ::close(out.streamFd);
    out.stream = nullptr;
    out.streamFd = -1;
}

// The one way back from a map that is not put in place: the stream closed, the
// temporary file removed, the held file released. Safe to call at any point.
void cleanUp()
{
    closeStream();
    removeGuardedFile();
    if (out.heldFd >= 0)
        ::close(out.heldFd);
    out.heldFd = -1;
}

[[noreturn]] void stop(const std::string &why)
{
    cleanUp();
    stopRun(out.mapName + ": " + why);
}

[[noreturn]] void stopErrno(int error) { stop(std::strerror(error != 0 ? error : EIO)); }

std::string dirName(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string baseName(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The name that a chain of dangling symbolic links would create, so that the
// map is made there and the links stay links.
std::string linkEnd(const std::string &name)
{
    std::string path = name;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat link;
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return path;
        std::string to(size_t(link.st_size > 0 ? link.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n < 0)
            stopErrno(errno);
        to.resize(size_t(n));
        path = !to.empty() && to[0] == '/' ? to : dirName(path) + "/" + to;
    }
    stopErrno(ELOOP);
}

// Whether the file open on FD starts with the map signature; an empty file
// counts as one, there being nothing to lose.
bool holdsMapOrNothing(int fd)
{
    char head[4];
    size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::pread(fd, head + got, sizeof head - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            stopErrno(errno);
        if (n == 0)
            break;
        got += size_t(n);
    }
    return got == 0 || (got == sizeof head && std::memcmp(head, MAP_SIGNATURE, 4) == 0);
}

bool isLevelBeingRead(const struct stat &map)
{
    struct stat level;
    return !INPUTFILE.empty() && ::stat(INPUTFILE.c_str(), &level) == 0 &&
           level.st_dev == map.st_dev && level.st_ino == map.st_ino;
}

std::FILE *openSpooled(const std::string &path)
{
    out.heldFd = openSpoolTarget(path);
    if (out.heldFd < 0)
        stopErrno(errno);
    // No lock here: /dev/null or a terminal may well be shared by other runs.
    out.spooled = true;
    const std::string folder = spoolFolder();
    out.streamFd = makeSpoolFile(folder);
    if (out.streamFd < 0) {
        const int error = errno;
        stop("cannot make a temporary file in " + folder + ": " + std::strerror(error));
    }
    out.stream = ::fdopen(out.streamFd, "w+b");
    if (out.stream == nullptr)
        stopErrno(errno);
    out.streamFd = -1;
    // Faults of the spool are its own, not the device's.
    WRPATH = out.mapName + " (spooled in " + folder + ")";
    return out.stream;
}

bool unsyncable(int error) { return error == EINVAL || error == EROFS || error == ENOTSUP; }

} // namespace

std::FILE *openMap(const std::string &path)
{
    cleanUp();
    out = OutputState();
    out.mapName = path;

    struct stat existing;
    bool exists = false;
    if (::stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            stopErrno(EISDIR);
        if (!S_ISREG(existing.st_mode))
            return openSpooled(path);
        exists = true;
        out.mapTarget = path;
        // A symbolic link is followed: the file it points to is replaced, the link stays.
        struct stat link;
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char *real = ::realpath(path.c_str(), nullptr);
            if (real == nullptr)
                stopErrno(errno);
            out.mapTarget = real;
            std::free(real);
        }
    } else if (errno == ENOENT) {
        out.mapTarget = linkEnd(path);
    } else {
        stopErrno(errno);
    }

    mode_t mode = newFileMode();
    if (exists) {
        if (isLevelBeingRead(existing))
            stop("is the level being converted; give the map another name");
        // Replacing by rename would not need the map to be writable; a
        // read-only map is refused all the same.
        if (::faccessat(AT_FDCWD, out.mapTarget.c_str(), W_OK, AT_EACCESS) != 0)
            stopErrno(errno);
        // In a sticky folder (/tmp) only the map's owner, the folder's owner
        // or root may rename over it; say so now rather than after the work.
        struct stat folder;
        const uid_t me = ::geteuid();
        if (::stat(dirName(out.mapTarget).c_str(), &folder) == 0 &&
            (folder.st_mode & S_ISVTX) != 0 && me != 0 && existing.st_uid != me &&
            folder.st_uid != me)
            stopErrno(EPERM);
        mode = existing.st_mode & 07777;
        out.heldFd = ::open(out.mapTarget.c_str(), O_RDONLY | O_CLOEXEC);
        // Only a file that can be read can be seen not to be a map.
        if (out.heldFd >= 0 && !holdsMapOrNothing(out.heldFd))
            stop("exists and is not a map (it does not start with \"MAP\" and byte 1); "
                 "remove it first to replace it");
        if (out.heldFd < 0) {
            // A write-only file may be replaced only when there is nothing in it to lose.
            out.heldFd = ::open(out.mapTarget.c_str(), O_WRONLY | O_CLOEXEC);
            struct stat held;
            const bool empty = out.heldFd >= 0 ? ::fstat(out.heldFd, &held) == 0 && held.st_size == 0
                                               : existing.st_size == 0;
            if (!empty)
                stop("exists and cannot be read to check that it is a map; "
                     "remove it first to replace it");
        }
        // Refuses a file that another process holds locked. A file system
        // without locks is no reason to refuse.
        if (out.heldFd >= 0 && ::flock(out.heldFd, LOCK_EX | LOCK_NB) != 0 &&
            errno == EWOULDBLOCK)
            stop("the file is in use by another process");
    }

    // The temporary name only needs to be unique; a long base name is cut so
    // that the dot and the suffix still fit the longest name a folder holds.
    out.streamFd = createGuardedFile(dirName(out.mapTarget) + "/." +
                                     baseName(out.mapTarget).substr(0, NAME_MAX - 8) + ".XXXXXX");
    if (out.streamFd < 0)
        stopErrno(errno);
    ::flock(out.streamFd, LOCK_EX | LOCK_NB);  // a fresh file: nobody else can hold it
    // Ownership first: a change of owner clears the set-id bits that the mode may restore.
    if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()))
        (void)!::fchown(out.streamFd, existing.st_uid, existing.st_gid);  // best effort: only root may give files away
    if (::fchmod(out.streamFd, mode) != 0)
        stopErrno(errno);
    out.stream = ::fdopen(out.streamFd, "wb");
    if (out.stream == nullptr)
        stopErrno(errno);
    out.streamFd = -1;
    return out.stream;
}

void commitMap(std::FILE *stream)
{
    errno = 0;
    if (std::fflush(stream) != 0 || std::ferror(stream))
        stopErrno(errno);
    if (out.spooled) {
        const int error = copySpool(stream, out.heldFd);
        closeStream();  // the spool has no name; closing it frees it
        if (error != 0)
            stopErrno(error);
        // A FIFO or a terminal cannot be synced; that is no failure.
        if (::fsync(out.heldFd) != 0 && !unsyncable(errno))
            stopErrno(errno);
        const int rc = ::close(out.heldFd);
        const int closeError = errno;
        out.heldFd = -1;
        if (rc != 0 && closeError != EINTR)
            stopErrno(closeError);
        return;
    }
    if (::fsync(::fileno(stream)) != 0 && !unsyncable(errno))
        stopErrno(errno);
    errno = 0;
    const int rc = std::fclose(stream);
    const int closeError = errno;
    out.stream = nullptr;
    if (rc != 0)
        stopErrno(closeError);
    if (const int error = renameGuardedFile(out.mapTarget); error != 0)
        stopErrno(error);
    // Make the rename itself durable; the map is in place whatever this reports.
    const int dirFd = ::open(dirName(out.mapTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    cleanUp();
}

void abortMap(std::FILE *stream)
{
    if (stream != nullptr && stream != out.stream)
        std::fclose(stream);
    cleanUp();
}
