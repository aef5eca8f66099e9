/*
 * Serves a map's bytes by offset, from a file stream or from memory, and stops the run rather than
 * return fewer bytes than asked. The file's type is checked on the open descriptor, which is then
 * wrapped in a stream; the size is taken once, at that moment.
 */
#include "mapread/source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/failure.h"

namespace zarn2vokk {

namespace mapread {

namespace {

constexpr const char *shorter = "the file got shorter while being read";

[[noreturn]] void refuse(const std::string &path, const char *why)
{
    stopRun({Failure::Kind::refused, path, 0, 0, why});
}

}  // namespace

FileSource::FileSource(const std::string &path) : path_(path)
{
    errno = 0;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before the
    // type could be checked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        stopOnSystemError(path, errno);
    struct stat st;
    // Closes fd by hand, since a constructor that throws never reaches the destructor. The
    // caller's errno arrives by value, so close() cannot change it.
    const auto fail = [fd, &path](const char *why, int error) {
        ::close(fd);
        if (why != nullptr)
            refuse(path, why);
        stopOnSystemError(path, error);
    };
    if (::fstat(fd, &st) != 0)
        fail(nullptr, errno);
    if (S_ISDIR(st.st_mode))
        fail(nullptr, EISDIR);
    if (!S_ISREG(st.st_mode))
        fail("not a regular file", 0);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // On success the stream owns fd and the destructor's fclose closes both.
    file_ = ::fdopen(fd, "rb");
    if (file_ == nullptr)
        fail(nullptr, errno);
    size_ = uint64_t(st.st_size);
}

FileSource::~FileSource()
{
    if (file_ != nullptr)
        std::fclose(file_);
}

void FileSource::read(uint64_t pos, uint8_t *out, size_t n)
{
    if (n == 0)
        return;
    errno = 0;
    if (pos != pos_) {
        if (::fseeko(file_, off_t(pos), SEEK_SET) != 0)
            stopOnSystemError(path_, errno);
        pos_ = pos;
    }
    if (std::fread(out, 1, n, file_) != n) {
        // An fread cut short without a stream error means the file ended early.
        const int error = errno;
        if (std::ferror(file_) && error != 0)
            stopOnSystemError(path_, error);
        refuse(path_, shorter);
    }
    pos_ += n;
}

void MemoryMapSource::read(uint64_t pos, uint8_t *out, size_t n)
{
    // Subtracting avoids a sum that could wrap: with size 10, pos 8 and n 3, 3 > 2 stops.
    if (pos > size_ || n > size_ - pos)
        stopRun({Failure::Kind::other, {}, 0, 0, shorter});
    if (n > 0)
        std::memcpy(out, data_ + pos, n);
}

}  // namespace mapread

}  // namespace zarn2vokk
