// The pixel size an image file declares in its header (PNG, GIF, BMP, JPEG),
// read without decoding it: to tell why the image library refused a file.
#pragma once
#include <cstdint>
#include <string>

struct ImageSize {
    bool known = false;
    int64_t width = 0, height = 0;
};

ImageSize declaredImageSize(const std::string &path);

// The image library refuses surfaces this wide or this high (it then says
// "Out of memory"); the wall counts as 16x16.
constexpr int64_t maxImageWidth = 16383, maxImageHeight = 65535;
