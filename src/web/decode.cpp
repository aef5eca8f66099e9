// The browser build's stand-in for decoding with the image library, which
// the page cannot run: the page sizes the image instead (its own decoders,
// or the image's header), through the sizer the module sets around a check.
#include "image/imagefile.h"
#include "web/pagesizer.h"

struct ImageDecoder::Process {};

ImageDecoder::ImageDecoder() = default;
ImageDecoder::~ImageDecoder() = default;
void ImageDecoder::finish() {}

bool ImageFile::decode(ImageDecoder &, bool, DecodedImage &)
{
    why_ = "no image library in the browser";
    return false;
}

TextureSize decodedSize(ImageFile &, const std::string &path, ImageDecoder &) { return pageSize(path); }
