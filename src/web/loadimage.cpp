// The browser build's texture images: decoded by the page (the browser's own
// decoders) before the picture is drawn, and handed over by path.
#include "vokkrender/texture.h"

#include <emscripten.h>
#include <cstdlib>

// The page's RGBA pixels of the image at PATH in a malloc'd buffer (null when
// it has none), with its size in *W and *H.
EM_JS(uint8_t *, z2vTexturePixels, (const char *path, int *w, int *h), {
    return Module.texturePixels(UTF8ToString(path), w, h);
});

bool loadImage(const std::string &path, size_t id, ImageFiles &, size_t &same, Image &out,
               std::string &why)
{
    same = id;  // the page decodes each of its files once already
    int w = 0, h = 0;
    uint8_t *p = z2vTexturePixels(path.c_str(), &w, &h);
    if (p == nullptr) {
        why = "the browser cannot show this image";
        return false;
    }
    out.width = w;
    out.height = h;
    out.pixels.assign(p, p + size_t(w) * size_t(h) * 4);
    std::free(p);
    return true;
}
