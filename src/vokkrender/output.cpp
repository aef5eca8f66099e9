/*
 * Writes a picture through a caller's callback, choosing the way by what already stands at the
 * path. A directory is refused, an existing target that is not a regular file is opened and
 * written directly, and anything else goes through a temporary file renamed over the target at the
 * end. Both ways end in the same flush and close, so an error that shows up only there still fails
 * the write.
 */
#include "vokkrender/output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/signalguard.h"

namespace zarn2vokk {

namespace {

// Closes f whatever ok says, and keeps the first failure's reason: once ok is false, why is left
// as the callback set it.
bool finishStream(std::FILE *f, bool ok, std::string &why)
{
    errno = 0;
    if (ok && (std::fflush(f) != 0 || std::ferror(f))) {
        // The stream's error flag may stem from an earlier write, leaving errno 0 here; EIO then
        // stands in.
        why = std::strerror(errno ? errno : EIO);
        ok = false;
    }
    errno = 0;
    if (std::fclose(f) != 0 && ok) {
        why = std::strerror(errno ? errno : EIO);
        ok = false;
    }
    return ok;
}

bool writeInPlace(const std::string &path, std::string &why, const WriteFn &write)
{
    errno = 0;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    return finishStream(f, write(f, why), why);
}

bool replace(const std::string &path, std::string &why, const WriteFn &write)
{
    const size_t slash = path.rfind('/');
    // Keeps the slash: "out/a.png" gives "out/", "a.png" gives "". A rename cannot cross file
    // systems, hence the same folder.
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string tmp = dir + ".vokkrender.XXXXXX";
    errno = 0;
    // Guarded: a signal that ends the run removes it first.
    const int fd = createGuardedFile(tmp);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    // mkstemp gives 0600; a picture is for everyone the umask allows.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::FILE *f = ::fdopen(fd, "wb");
    if (f == nullptr) {
        // Read before close, which may change errno.
        why = std::strerror(errno);
        ::close(fd);
        removeGuardedFile();
        return false;
    }
    errno = 0;
    bool ok = finishStream(f, write(f, why), why);
    if (ok) {
        if (const int error = renameGuardedFile(path); error != 0) {
            why = std::strerror(error);
            ok = false;
        }
    }
    if (!ok)
        removeGuardedFile();
    return ok;
}

}  // namespace

bool writeOutput(const std::string &path, std::string &why, const WriteFn &write)
{
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        why = std::strerror(EISDIR);
        return false;
    }
    if (exists && !S_ISREG(st.st_mode))
        return writeInPlace(path, why, write);  // a FIFO or device cannot be renamed over
    // A symbolic link stays: the file it points to is replaced.
    std::string target = path;
    if (exists) {
        if (char *real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    return replace(target, why, write);
}

}  // namespace zarn2vokk
