// Where a map's bytes come from: a regular file read in pieces (so memory
// does not grow with the map), or bytes already in memory (tests, fuzzing).
#pragma once
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace mapread {

// The map cannot be read at all; what() is the reason ("Permission denied",
// "not a regular file", "the file got shorter while being read").
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MapSource {
public:
    virtual ~MapSource() = default;
    virtual uint64_t size() const = 0;
    // Reads n bytes at pos, which the caller keeps within size(); throws ReadError.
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

} // namespace mapread
