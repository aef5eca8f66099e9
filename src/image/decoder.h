// Between the two halves of the decoding process: the process itself, its
// limits and the messages to and from it (image/decoder.cpp), and what it does
// with one image through the image library (image/decode.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zarn2vokk {

// What the image library made of one image.
struct DecodeAnswer {
    bool ok = false;
    int64_t width = 0, height = 0;
    std::string why;  // not ok: the library's words
};

// Where the decoded image goes: its size first (or why there is none), then,
// when pixels are asked for, its RGBA pixels a band of rows at a time, in
// order. Each returns false when the pixels are to stop.
struct DecodeSink {
    bool pixels = false;
    std::function<bool(const DecodeAnswer &)> size;
    std::function<bool(const uint8_t *, size_t)> rows;
};

// Decodes the image open on FD (closed on return) as IMG_LoadTyped_RW does
// with TYPE, in the calling process, into SINK; the answer is false, with
// why, when the conversion to RGBA failed after the size was given. Meant
// for the decoding process only: a damaged image may crash or hang the
// caller, and a library that keeps reading at the end of the file ends it
// with readsPastEndStatus.
DecodeAnswer decodeHere(int fd, const std::string &type, const DecodeSink &sink);

// The decoding process's exit status when the image library went on reading
// at the end of the file, as a loader caught in a loop does.
constexpr int readsPastEndStatus = 86;

// How many reads that find the end of the file the library may make for one
// image: a few for every loader that meets a short file, far fewer than a
// loop makes in a fraction of a second.
constexpr uint64_t mostReadsAtEnd = uint64_t(1) << 16;

}  // namespace zarn2vokk
