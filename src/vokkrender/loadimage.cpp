// Texture images decoded with SDL_image (in the run's decoding process, which
// also converts them to RGBA), apart from the rest of texture.cpp so that the
// browser build can put the page's decoded pixels in their place.
#include "vokkrender/texture.h"

#include <utility>

#include "image/imagefile.h"

namespace zarn2vokk {

bool loadImage(const std::string &path, size_t id, ImageFiles &files, size_t &same, Image &out,
               std::string &why, bool &sizedOnly)
{
    same = id;
    sizedOnly = false;
    // Only a regular file reaches the image library: a FIFO would block it.
    ImageFile file = files.open(path);
    if (!file.ok()) {
        why = file.why();
        return false;
    }
    const auto [device, inode] = file.identity();
    const auto [at, fresh] = files.first.emplace(std::pair<uint64_t, uint64_t>(device, inode), id);
    if (!fresh) {
        same = at->second;
        return true;
    }
    const ImageSize declared = file.declaredSize();
    if (declared.known && declared.width > 0 && declared.height > 0 &&
        declared.width > MAX_TEXTURE_PIXELS / declared.height) {
        why = "the image is " + std::to_string(declared.width) + " x " +
              std::to_string(declared.height) + " pixels, more than the " +
              std::to_string(MAX_TEXTURE_PIXELS) + " (16384 x 16384) that vokkrender decodes";
        return false;
    }
    if (declared.known && !files.holds(declared.width, declared.height)) {
        why = files.budgetSpent();
        return false;
    }
    DecodedImage decoded;
    if (!file.decode(files.decoder, true, decoded)) {
        why = file.why();
        sizedOnly = file.sizedOnly();
        return false;
    }
    // An image whose header could not be read is held to the budget by its
    // pixels, once they are here.
    if (!files.spend(decoded.width, decoded.height)) {
        why = files.budgetSpent();
        return false;
    }
    out.width = decoded.width;
    out.height = decoded.height;
    out.pixels = std::move(decoded.rgba);
    return true;
}

}  // namespace zarn2vokk
