// PNG output through libpng.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "vokkrender/canvas.h"

namespace zarn2vokk {

// A PNG written to f row by row, so that a picture need not be held whole:
// the same bytes as writing its rows at once.
class PngStream {
public:
    PngStream(std::FILE *f, int64_t width, int64_t height);
    ~PngStream();
    PngStream(const PngStream &) = delete;
    PngStream &operator=(const PngStream &) = delete;
    // The next rows of the picture, all of IMG's (as wide as the picture).
    bool write(const Image &img);
    // The end of the file, once every row is written.
    bool finish();
    // Why a call failed: the system's reason for a failed write, or libpng's.
    std::string why() const;

    struct State;  // libpng's side, of png.cpp

private:
    std::unique_ptr<State> s_;
};

// Writes img to f; false with libpng's reason in why.
bool writePng(std::FILE *f, const Image &img, std::string &why);
// The PNG file of img in memory (for the SVG's embedded textures).
std::string encodePng(const Image &img);

}  // namespace zarn2vokk
