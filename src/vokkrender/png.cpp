#include "vokkrender/png.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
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

struct PngStream::State {
    std::FILE *file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0, height = 0;
    bool failed = false;
    int error = 0;  // errno after the failed call
    char message[256] = {};
};

namespace {

// libpng's errors end in a jump back to the call that failed; the calls
// below hold nothing that needs destroying across it.
void onError(png_structp png, png_const_charp message)
{
    auto *s = static_cast<PngStream::State *>(png_get_error_ptr(png));
    std::snprintf(s->message, sizeof s->message, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// The header as libpng's simplified writer makes it with its fast flag (no
// filter, compression level 3: a picture of a large map is big, and a
// slightly larger file is quicker made), so that a picture's bytes stay
// those it always had.
bool start(PngStream::State *s)
{
    s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s, onError, onWarning);
    if (s->png == nullptr)
        return false;
    s->info = png_create_info_struct(s->png);
    if (s->info == nullptr)
        return false;
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_init_io(s->png, s->file);
    png_set_IHDR(s->png, s->info, s->width, s->height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_sRGB(s->png, s->info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_filter(s->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(s->png, 3);
    png_write_info(s->png, s->info);
    return true;
}

bool rows(PngStream::State *s, const uint8_t *pixels, size_t count, size_t stride)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    for (size_t y = 0; y < count; ++y)
        png_write_row(s->png, pixels + y * stride);
    return true;
}

bool end(PngStream::State *s)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_write_end(s->png, nullptr);
    return true;
}

}  // namespace

PngStream::PngStream(std::FILE *f, int64_t width, int64_t height) : s_(std::make_unique<State>())
{
    s_->file = f;
    s_->width = png_uint_32(width);
    s_->height = png_uint_32(height);
    errno = 0;
    if (!start(s_.get())) {
        s_->failed = true;
        s_->error = errno;
    }
}

PngStream::~PngStream()
{
    if (s_->png != nullptr)
        png_destroy_write_struct(&s_->png, s_->info != nullptr ? &s_->info : nullptr);
}

bool PngStream::write(const Image &img)
{
    if (s_->failed)
        return false;
    errno = 0;
    if (!rows(s_.get(), img.pixels.data(), size_t(img.height), size_t(img.width) * 4)) {
        s_->failed = true;
        s_->error = errno;
    }
    return !s_->failed;
}

bool PngStream::finish()
{
    if (s_->failed)
        return false;
    errno = 0;
    if (!end(s_.get())) {
        s_->failed = true;
        s_->error = errno;
    }
    return !s_->failed;
}

std::string PngStream::why() const
{
    // The system's reason for a failed write (a full disk, a file-size
    // limit) says more than the library's "Write Error".
    if (std::ferror(s_->file) && s_->error != 0)
        return std::strerror(s_->error);
    return s_->message[0] != 0 ? s_->message : "out of memory";
}

bool writePng(std::FILE *f, const Image &img, std::string &why)
{
    PngStream png(f, img.width, img.height);
    if (!png.write(img) || !png.finish()) {
        why = png.why();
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
