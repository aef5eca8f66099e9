// Where the map writer puts a map's bytes: a file (src/files), a memory
// buffer, or a counter that keeps nothing but the size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zarn2vokk {

class MapSink {
public:
    virtual ~MapSink() = default;
    // The map starts: called before its first byte, once the level is read
    // and analysed (a file is created only then).
    virtual void open() {}
    // BYTES at the current position, which then moves past them.
    virtual void write(const uint8_t *bytes, size_t n) = 0;
    virtual int64_t position() = 0;
    // Moves to POS: back into what was written (a block's size field), then
    // back to the end.
    virtual void seek(int64_t pos) = 0;
    // The map is whole: called after its last byte.
    virtual void commit() {}
    // The map will not be finished; called for a failure after open().
    virtual void abort() noexcept {}
    // How failures of the map name it, when not as the writer was told.
    virtual std::string name() const { return {}; }
};

class MemorySink final : public MapSink {
public:
    void write(const uint8_t *bytes, size_t n) override;
    int64_t position() override { return int64_t(at_); }
    void seek(int64_t pos) override;
    // The map's bytes.
    const std::string &bytes() const { return bytes_; }
    std::string &bytes() { return bytes_; }

private:
    std::string bytes_;
    size_t at_ = 0;
};

class CountingSink final : public MapSink {
public:
    void write(const uint8_t *, size_t n) override;
    int64_t position() override { return at_; }
    void seek(int64_t pos) override { at_ = pos; }
    int64_t size() const { return size_; }

private:
    int64_t at_ = 0, size_ = 0;
};

}  // namespace zarn2vokk
