#include "files/mapfile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/failure.h"
#include "common/paths.h"
#include "files/signalguard.h"
#include "files/spool.h"
#include "format/format.h"

namespace zarn2vokk {

namespace {

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool unsyncable(int error) { return error == EINVAL || error == EROFS || error == ENOTSUP; }

}  // namespace

MapFile::MapFile(std::string path, std::string level)
    : StreamSink(nullptr, path), mapName(std::move(path)), levelPath(std::move(level))
{
}

MapFile::~MapFile() { cleanUp(); }

void MapFile::closeStream() noexcept
{
    if (stream_ != nullptr)
        std::fclose(stream_);
    else if (streamFd >= 0)
        ::close(streamFd);
    stream_ = nullptr;
    streamFd = -1;
}

// The one way back from a map that is not put in place: the stream closed, the
// temporary file removed, the held file released. Safe to call at any point.
void MapFile::cleanUp() noexcept
{
    closeStream();
    removeGuardedFile();
    if (heldFd >= 0)
        ::close(heldFd);
    heldFd = -1;
}

void MapFile::stop(const std::string &why)
{
    cleanUp();
    stopRun({Failure::Kind::refused, mapName, 0, 0, why});
}

void MapFile::stopErrno(int error)
{
    cleanUp();
    stopOnSystemError(mapName, error != 0 ? error : EIO);
}

// The name that a chain of dangling symbolic links would create, so that the
// map is made there and the links stay links.
std::string MapFile::linkEnd(const std::string &name)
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
bool MapFile::holdsMapOrNothing(int fd)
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

bool MapFile::isLevelBeingRead(const struct stat &map) const
{
    struct stat level;
    return !levelPath.empty() && ::stat(levelPath.c_str(), &level) == 0 &&
           level.st_dev == map.st_dev && level.st_ino == map.st_ino;
}

void MapFile::openSpooled(const std::string &path)
{
    heldFd = openSpoolTarget(path);
    if (heldFd < 0)
        stopErrno(errno);
    // No lock here: /dev/null or a terminal may well be shared by other runs.
    spooled = true;
    const std::string folder = spoolFolder();
    streamFd = makeSpoolFile(folder);
    if (streamFd < 0) {
        const int error = errno;
        stop("cannot make a temporary file in " + folder + ": " + std::strerror(error));
    }
    stream_ = ::fdopen(streamFd, "w+b");
    if (stream_ == nullptr)
        stopErrno(errno);
    streamFd = -1;
    // Faults of the spool are its own, not the device's.
    name_ = mapName + " (spooled in " + folder + ")";
}

void MapFile::open()
{
    cleanUp();
    spooled = false;
    name_ = mapName;
    const std::string &path = mapName;

    struct stat existing;
    bool exists = false;
    if (::stat(path.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode))
            stopErrno(EISDIR);
        if (!S_ISREG(existing.st_mode)) {
            openSpooled(path);
            return;
        }
        exists = true;
        mapTarget = path;
        // A symbolic link is followed: the file it points to is replaced, the link stays.
        struct stat link;
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char *real = ::realpath(path.c_str(), nullptr);
            if (real == nullptr)
                stopErrno(errno);
            mapTarget = real;
            std::free(real);
        }
    } else if (errno == ENOENT) {
        mapTarget = linkEnd(path);
    } else {
        stopErrno(errno);
    }

    mode_t mode = newFileMode();
    if (exists) {
        if (isLevelBeingRead(existing))
            stop("is the level being converted; give the map another name");
        // Replacing by rename would not need the map to be writable; a
        // read-only map is refused all the same.
        if (::faccessat(AT_FDCWD, mapTarget.c_str(), W_OK, AT_EACCESS) != 0)
            stopErrno(errno);
        // In a sticky folder (/tmp) only the map's owner, the folder's owner
        // or root may rename over it; say so now rather than after the work.
        struct stat folder;
        const uid_t me = ::geteuid();
        if (::stat(dirName(mapTarget).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
            me != 0 && existing.st_uid != me && folder.st_uid != me)
            stopErrno(EPERM);
        mode = existing.st_mode & 07777;
        heldFd = ::open(mapTarget.c_str(), O_RDONLY | O_CLOEXEC);
        // Only a file that can be read can be seen not to be a map.
        if (heldFd >= 0 && !holdsMapOrNothing(heldFd))
            stop("exists and is not a map (it does not start with \"MAP\" and byte 1); "
                 "remove it first to replace it");
        if (heldFd < 0) {
            // A write-only file may be replaced only when there is nothing in it to lose.
            heldFd = ::open(mapTarget.c_str(), O_WRONLY | O_CLOEXEC);
            struct stat held;
            const bool empty = heldFd >= 0 ? ::fstat(heldFd, &held) == 0 && held.st_size == 0
                                           : existing.st_size == 0;
            if (!empty)
                stop("exists and cannot be read to check that it is a map; "
                     "remove it first to replace it");
        }
        // Refuses a file that another process holds locked. A file system
        // without locks is no reason to refuse.
        if (heldFd >= 0 && ::flock(heldFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            stop("the file is in use by another process");
    }

    // The temporary name only needs to be unique; a long base name is cut so
    // that the dot and the suffix still fit the longest name a folder holds.
    streamFd = createGuardedFile(dirName(mapTarget) + "/." +
                                 baseName(mapTarget).substr(0, NAME_MAX - 8) + ".XXXXXX");
    if (streamFd < 0)
        stopErrno(errno);
    ::flock(streamFd, LOCK_EX | LOCK_NB);  // a fresh file: nobody else can hold it
    // Ownership first: a change of owner clears the set-id bits that the mode may restore.
    if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()))
        (void)!::fchown(streamFd, existing.st_uid,
                        existing.st_gid);  // best effort: only root may give files away
    if (::fchmod(streamFd, mode) != 0)
        stopErrno(errno);
    stream_ = ::fdopen(streamFd, "wb");
    if (stream_ == nullptr)
        stopErrno(errno);
    streamFd = -1;
}

void MapFile::commit()
{
    errno = 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_))
        stopErrno(errno);
    if (spooled) {
        const int error = copySpool(stream_, heldFd);
        closeStream();  // the spool has no name; closing it frees it
        if (error != 0)
            stopErrno(error);
        // A FIFO or a terminal cannot be synced; that is no failure.
        if (::fsync(heldFd) != 0 && !unsyncable(errno))
            stopErrno(errno);
        const int rc = ::close(heldFd);
        const int closeError = errno;
        heldFd = -1;
        if (rc != 0 && closeError != EINTR)
            stopErrno(closeError);
        return;
    }
    if (::fsync(::fileno(stream_)) != 0 && !unsyncable(errno))
        stopErrno(errno);
    errno = 0;
    const int rc = std::fclose(stream_);
    const int closeError = errno;
    stream_ = nullptr;
    if (rc != 0)
        stopErrno(closeError);
    if (const int error = renameGuardedFile(mapTarget); error != 0)
        stopErrno(error);
    // Make the rename itself durable; the map is in place whatever this reports.
    const int dirFd = ::open(dirName(mapTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    cleanUp();
}

void MapFile::abort() noexcept { cleanUp(); }

}  // namespace zarn2vokk
