#include "mapread/source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mapread {

namespace {

[[noreturn]] void failWith(int error) { throw ReadError(std::strerror(error)); }

} // namespace

FileSource::FileSource(const std::string &path)
{
    errno = 0;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before the
    // type could be checked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        failWith(errno);
    struct stat st;
    const auto refuse = [fd](const char *why, int error) {
        ::close(fd);
        if (why != nullptr)
            throw ReadError(why);
        failWith(error);
    };
    if (::fstat(fd, &st) != 0)
        refuse(nullptr, errno);
    if (S_ISDIR(st.st_mode))
        refuse(nullptr, EISDIR);
    if (!S_ISREG(st.st_mode))
        refuse("not a regular file", 0);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file_ = ::fdopen(fd, "rb");
    if (file_ == nullptr)
        refuse(nullptr, errno);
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
            failWith(errno);
        pos_ = pos;
    }
    if (std::fread(out, 1, n, file_) != n) {
        const int error = errno;
        if (std::ferror(file_) && error != 0)
            failWith(error);
        throw ReadError("the file got shorter while being read");
    }
    pos_ += n;
}

void MemoryMapSource::read(uint64_t pos, uint8_t *out, size_t n)
{
    if (pos > size_ || n > size_ - pos)
        throw ReadError("the file got shorter while being read");
    if (n > 0)
        std::memcpy(out, data_ + pos, n);
}

} // namespace mapread
