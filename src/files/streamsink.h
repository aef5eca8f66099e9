// A map written to a stdio stream: every write, seek and position query
// checked, the first failure stopping the run with "NAME: reason".
#pragma once
#include <cstdio>
#include <string>

#include "mapwriter/sink.h"

namespace zarn2vokk {

class StreamSink : public MapSink {
public:
    StreamSink() = default;
    StreamSink(std::FILE *stream, std::string name) : stream_(stream), name_(std::move(name)) {}
    void write(const uint8_t *bytes, size_t n) override;
    int64_t position() override;
    void seek(int64_t pos) override;
    std::string name() const override { return name_; }

protected:
    std::FILE *stream_ = nullptr;
    std::string name_;

private:
    [[noreturn]] void ioFail(int error) const;
};

}  // namespace zarn2vokk
