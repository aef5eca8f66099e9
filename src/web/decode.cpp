// The browser build's stand-in for decoding with the image library, which
// the page cannot run. For the converter and the checks the page sizes each
// image (the browser's decoders, or the image's header), through the sizer
// the module gives the check (CheckOptions::decodedSizes). For the picture, the pixels are the
// browser's where it decoded the file (handed over by path); else decoded
// here by stb_image where it reads the format as the image library does
// (TGA, known by its ending as the library knows it, and binary PNM); the
// rest is sized by its header and not drawn.
#include "image/imagefile.h"

#include <emscripten.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/readat.h"

#define STBI_ONLY_TGA
#define STBI_ONLY_PNM
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace zarn2vokk {

struct ImageDecoder::Process {};

ImageDecoder::ImageDecoder() = default;
ImageDecoder::~ImageDecoder() = default;
void ImageDecoder::finish() {}

// The page's RGBA pixels of the image at PATH in a malloc'd buffer (null when
// it has none), with its size in *W and *H.
EM_JS(uint8_t *, z2vTexturePixels, (const char *path, int *w, int *h),
      { return Module.texturePixels(UTF8ToString(path), w, h); });

namespace {

const char sizedByHeader[] = "sized by its header, not drawn: the page has no decoder for it";

bool endsWithTga(const std::string &path)
{
    if (path.size() < 4)
        return false;
    std::string end = path.substr(path.size() - 4);
    for (char &c : end)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".tga";
}

// Binary PNM ("P5" grey, "P6" colour), the variants stb_image reads.
bool binaryPnm(const std::vector<uint8_t> &b)
{
    return b.size() >= 3 && b[0] == 'P' && (b[1] == '5' || b[1] == '6') &&
           (b[2] == ' ' || b[2] == '\t' || b[2] == '\n' || b[2] == '\r');
}

}  // namespace

bool ImageFile::decode(ImageDecoder &, bool pixels, DecodedImage &out)
{
    if (fd < 0)
        return false;
    int w = 0, h = 0;
    if (pixels) {
        if (uint8_t *p = z2vTexturePixels(path.c_str(), &w, &h)) {
            out.width = w;
            out.height = h;
            out.rgba.assign(p, p + size_t(w) * size_t(h) * 4);
            std::free(p);
            return true;
        }
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    for (size_t n; (n = readAt(fd, buf, sizeof buf, bytes.size())) > 0;)
        bytes.insert(bytes.end(), buf, buf + n);
    if (!pixels || !(endsWithTga(path) || binaryPnm(bytes)) || bytes.size() > size_t(INT32_MAX)) {
        why_ = sizedByHeader;
        sizedOnly_ = true;
        return false;
    }
    int channels = 0;
    stbi_uc *p = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
    if (p == nullptr) {
        why_ = std::string("the image does not decode (") + stbi_failure_reason() + ")";
        return false;
    }
    out.width = w;
    out.height = h;
    out.rgba.assign(p, p + size_t(w) * size_t(h) * 4);
    stbi_image_free(p);
    return true;
}

TextureSize decodedSize(ImageFile &, const std::string &, ImageDecoder &)
{
    return {false, 0, 0, "no image library in the browser"};
}

}  // namespace zarn2vokk
