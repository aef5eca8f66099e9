// Bytes of a file at an offset, by pread: the descriptor's position stays
// whose it is (a decoder's, a stream's).
#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <unistd.h>

namespace zarn2vokk {

// Up to N bytes from offset AT into BUF; fewer only at the end of the file or
// on an error (a signal's interruption is no error).
inline size_t readAt(int fd, void *buf, size_t n, uint64_t at)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t k = ::pread(fd, static_cast<char *>(buf) + got, n - got, off_t(at + got));
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            break;
        got += size_t(k);
    }
    return got;
}

}  // namespace zarn2vokk
