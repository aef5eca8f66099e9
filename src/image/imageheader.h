// The pixel size an image file declares in its header (PNG, GIF, BMP, JPEG,
// PCX, TIFF, XPM, PNM, and TGA by its name), read without decoding it: to
// tell why the image library refused a file, to size an image too large to
// decode cheaply, and to size in the browser the images it cannot decode.
#pragma once
#include <cstdint>
#include <string>

namespace zarn2vokk {

struct ImageSize {
    bool known = false;
    int64_t width = 0, height = 0;
};

// The header of the file open on FD, read with pread (the file position is
// left alone); PATH decides only whether TGA is tried.
ImageSize declaredImageSizeOf(int fd, const std::string &path);

// The image library refuses surfaces this wide or this high (it then says
// "Out of memory"); the wall counts as 16x16.
constexpr int64_t maxImageWidth = 16383, maxImageHeight = 65535;

// From this many pixels on, decoding an image costs seconds and hundreds of
// megabytes: zarncheck learns its size from its header instead, and says so.
constexpr int64_t largeImagePixels = int64_t(4096) * 4096;

}  // namespace zarn2vokk
