/*
 * Passes writes, position queries and seeks on to a stdio stream, and turns a failed call into a
 * stopped run whose message carries name_.
 */
#include "files/streamsink.h"

#include <cerrno>

#include "common/failure.h"

namespace zarn2vokk {

void StreamSink::ioFail(int error) const
{
    if (error == 0)
        stopRun({Failure::Kind::refused, name_, 0, 0, "write failed"});
    stopOnSystemError(name_, error);
}

void StreamSink::write(const uint8_t *bytes, size_t n)
{
    Z2V_CHECK(stream_ != nullptr, "no output stream");
    // Cleared so that an older errno is not blamed; if the call sets none, ioFail reports a plain
    // "write failed".
    errno = 0;
    if (n > 0 && std::fwrite(bytes, 1, n, stream_) != n)
        ioFail(errno);
}

int64_t StreamSink::position()
{
    Z2V_CHECK(stream_ != nullptr, "no output stream");
    errno = 0;
    const long p = std::ftell(stream_);
    if (p < 0)
        ioFail(errno);
    return int64_t(p);
}

void StreamSink::seek(int64_t pos)
{
    Z2V_CHECK(stream_ != nullptr, "no output stream");
    errno = 0;
    if (std::fseek(stream_, long(pos), SEEK_SET) != 0)
        ioFail(errno);
}

}  // namespace zarn2vokk
