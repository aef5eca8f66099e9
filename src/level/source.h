// Where the reader takes a level's bytes from: memory, or (src/files) an
// open file read piece by piece, so that memory does not grow with the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zarn2vokk {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to N bytes into BUF; 0 at the end. A failure throws RunError.
    virtual size_t read(unsigned char *buf, size_t n) = 0;
    // How many bytes there are in all, when that is known beforehand; -1 when
    // not (a pipe). Only a hint: the reader reserves room by it.
    virtual int64_t sizeHint() const { return -1; }
};

class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::string_view bytes) : bytes_(bytes) {}
    size_t read(unsigned char *buf, size_t n) override;
    int64_t sizeHint() const override { return int64_t(bytes_.size()); }

private:
    std::string_view bytes_;
    size_t at_ = 0;
};

}  // namespace zarn2vokk
