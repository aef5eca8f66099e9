#include "vokkrender/png.h"

#include <cerrno>
#include <cstring>
#include <png.h>
#include <stdexcept>

namespace zarn2vokk {

namespace {

png_image header(const Image &img)
{
    png_image p{};
    p.version = PNG_IMAGE_VERSION;
    p.width = png_uint_32(img.width);
    p.height = png_uint_32(img.height);
    p.format = PNG_FORMAT_RGBA;
    return p;
}

}  // namespace

bool writePng(std::FILE *f, const Image &img, std::string &why)
{
    png_image p = header(img);
    // A picture of a large map is big: quicker compression, a slightly
    // larger file.
    p.flags |= PNG_IMAGE_FLAG_FAST;
    errno = 0;
    if (png_image_write_to_stdio(&p, f, 0, img.pixels.data(), 0, nullptr) == 0) {
        // The system's reason for a failed write (a full disk, a file-size
        // limit) says more than the library's "Write Error".
        const int error = errno;
        why = std::ferror(f) && error != 0 ? std::strerror(error) : p.message;
        png_image_free(&p);
        return false;
    }
    return true;
}

std::string encodePng(const Image &img)
{
    png_image p = header(img);
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&p, nullptr, &size, 0, img.pixels.data(), 0, nullptr) == 0)
        throw std::runtime_error(std::string("PNG encoding failed: ") + p.message);
    std::string out(size, '\0');
    if (png_image_write_to_memory(&p, out.data(), &size, 0, img.pixels.data(), 0, nullptr) == 0)
        throw std::runtime_error(std::string("PNG encoding failed: ") + p.message);
    out.resize(size);
    return out;
}

}  // namespace zarn2vokk
