// Between the two halves of the decoding process: the process itself, its
// limits and the messages to and from it (image/decoder.cpp), and what it does
// with one image through the image library (image/decode.cpp).
#pragma once
#include <cstdint>
#include <string>

// What the image library made of one image.
struct DecodeAnswer {
    bool ok = false;
    int64_t width = 0, height = 0;
    std::string why;  // not ok: the library's words
    int pixels = -1;  // ok and pixels asked for: a memory file of the RGBA pixels
};

// Decodes the image open on FD (closed on return) as IMG_LoadTyped_RW does
// with TYPE, in the calling process; with PIXELS, also converts it to RGBA
// in a memory file. Meant for the decoding process only: a damaged image may
// crash or hang the caller, and a library that keeps reading at the end of
// the file ends it with readsPastEndStatus.
DecodeAnswer decodeHere(int fd, const std::string &type, bool pixels);

// The decoding process's exit status when the image library went on reading
// at the end of the file, as a loader caught in a loop does.
constexpr int readsPastEndStatus = 86;

// How many reads that find the end of the file the library may make for one
// image: a few for every loader that meets a short file, far fewer than a
// loop makes in a fraction of a second.
constexpr uint64_t mostReadsAtEnd = uint64_t(1) << 16;
