#include "vokkrender/output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool writeOutput(const std::string &path, std::string &why, const WriteFn &write)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        why = std::strerror(EISDIR);
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string tmp = dir + ".vokkrender.XXXXXX";
    errno = 0;
    const int fd = ::mkstemp(tmp.data());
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
        why = std::strerror(errno);
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    errno = 0;
    bool ok = write(f, why);
    if (ok && (std::fflush(f) != 0 || std::ferror(f))) {
        why = std::strerror(errno ? errno : EIO);
        ok = false;
    }
    errno = 0;
    if (std::fclose(f) != 0 && ok) {
        why = std::strerror(errno ? errno : EIO);
        ok = false;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        why = std::strerror(errno);
        ok = false;
    }
    if (!ok)
        ::unlink(tmp.c_str());
    return ok;
}
