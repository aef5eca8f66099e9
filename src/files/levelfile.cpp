/*
 * Opens the level once, takes its type and size from fstat, and hands out its bytes in order from
 * that descriptor.
 */
#include "files/levelfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/failure.h"

namespace zarn2vokk {

LevelFile::LevelFile(std::string name) : path(std::move(name))
{
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        stopOnSystemError(path, errno);
    struct stat st = {};
    if (::fstat(fd, &st) == 0) {
        // Throwing from a constructor runs no destructor, so the descriptor must be closed here
        // first.
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            fd = -1;
            stopOnSystemError(path, EISDIR);
        }
        regular = S_ISREG(st.st_mode);
        // A reported size of 0 leaves the hint at -1.
        if (regular && st.st_size > 0)
            size = int64_t(st.st_size);
    }
}

LevelFile::~LevelFile()
{
    if (fd >= 0)
        ::close(fd);
}

size_t LevelFile::read(unsigned char *buf, size_t n)
{
    for (;;) {
        const ssize_t got = ::read(fd, buf, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            stopOnSystemError(path, errno);
        // May be less than n; 0 means the end of the file.
        return size_t(got);
    }
}

}  // namespace zarn2vokk
