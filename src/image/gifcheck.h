// A structural walk of a GIF file before the image library decodes it. The
// library's GIF decoder trusts the file: it loops forever on data sub-blocks
// cut off by the end of the file, writes through a null surface for a frame
// with no pixels or one too large to allocate, and follows LZW codes that name
// no table entry round in circles. The walk refuses such files first, by the
// structure alone, and follows the first frame's LZW codes the way the
// library reads them, so that a file it lets through decodes safely.
#pragma once
#include <cstdint>
#include <string>

namespace zarn2vokk {

// What the walk learnt of the file open on FD (read with pread: the file
// position is left alone).
struct GifCheck {
    bool gif = false;               // the library would decode it as a GIF
    std::string damage;             // not empty: why it must not reach the library
    int64_t width = 0, height = 0;  // the first frame's size, once read
};

// TYPE is what the image library is told the file is (the name's ending):
// a file of type TGA goes to the TGA loader whatever its bytes.
GifCheck checkGif(int fd, const std::string &type);

}  // namespace zarn2vokk
