// Where a map's bytes come from: a regular file read in pieces (so memory
// does not grow with the map), or bytes already in memory (tests, fuzzing).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace zarn2vokk {

namespace mapread {

// A map that cannot be read at all stops with a RunError (common/failure.h):
// a system failure on the path, or the path refused ("not a regular file",
// "the file got shorter while being read").

class MapSource {
public:
    virtual ~MapSource() = default;
    virtual uint64_t size() const = 0;
    // Reads n bytes at pos, which the caller keeps within size(); throws RunError.
    virtual void read(uint64_t pos, uint8_t *out, size_t n) = 0;
};

class FileSource : public MapSource {
public:
    // Opens path; a directory, device or FIFO is refused without blocking.
    explicit FileSource(const std::string &path);
    ~FileSource() override;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    uint64_t size() const override { return size_; }
    void read(uint64_t pos, uint8_t *out, size_t n) override;

private:
    std::string path_;
    std::FILE *file_ = nullptr;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;  // position of the stream, so that reading on needs no seek
};

class MemoryMapSource : public MapSource {
public:
    MemoryMapSource(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint64_t size() const override { return size_; }
    void read(uint64_t pos, uint8_t *out, size_t n) override;

private:
    const uint8_t *data_;
    size_t size_;
};

}  // namespace mapread

}  // namespace zarn2vokk
