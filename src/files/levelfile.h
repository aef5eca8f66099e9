// A level file opened for the reader: read piece by piece from one
// descriptor, so that memory does not grow with the file.
#pragma once
#include <string>

#include "level/source.h"

namespace zarn2vokk {

class LevelFile final : public ByteSource {
public:
    // Opens PATH (a FIFO waits for its writer, as any reader would). Fails
    // with "PATH: reason"; a folder fails as EISDIR.
    explicit LevelFile(std::string path);
    ~LevelFile() override;
    LevelFile(const LevelFile &) = delete;
    LevelFile &operator=(const LevelFile &) = delete;

    size_t read(unsigned char *buf, size_t n) override;
    // The size of a regular file; -1 for anything else.
    int64_t sizeHint() const override { return size; }
    bool isRegular() const { return regular; }
    int descriptor() const { return fd; }

private:
    std::string path;
    int fd = -1;
    int64_t size = -1;
    bool regular = false;
};

}  // namespace zarn2vokk
