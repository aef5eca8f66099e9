// The browser build's stand-in for decoding with the image library, which
// the page cannot run: the page sizes the image instead (its own decoders,
// or the image's header), through the sizer the module gives the check
// (CheckOptions::decodedSizes), so nothing here is reached from the page.
#include "image/imagefile.h"

struct ImageDecoder::Process {};

ImageDecoder::ImageDecoder() = default;
ImageDecoder::~ImageDecoder() = default;
void ImageDecoder::finish() {}

bool ImageFile::decode(ImageDecoder &, bool, DecodedImage &)
{
    why_ = "no image library in the browser";
    return false;
}

TextureSize decodedSize(ImageFile &, const std::string &, ImageDecoder &)
{
    return {false, 0, 0, "no image library in the browser"};
}
