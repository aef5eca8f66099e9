// libFuzzer target for the texture loader: the input is one image file, put
// in a private folder and decoded through ImageFile, as every program opens a
// texture: the GIF walk and the header reader in this process, the image
// library in the decoding process, which may crash or loop on the input and
// must cost no more than that image. A finding is
//   - a crash or hang of this process (libFuzzer's -timeout);
//   - an image decoded with pixels that are not its width x height x 4 bytes;
//   - a GIF that decodes to another size than the loader's walk read for its
//     first frame, or that the walk let through while it names a frame too
//     large for the library;
//   - a refusal of the walk whose words are not "damaged GIF image: ..." (or
//     "Out of memory" for a frame too large).
// The file is named image.tga when its first bytes are none of the other
// formats' signatures, so that the TGA loader (tried by name only) runs too.
// Inputs that declare more than 4 million pixels (and that the walk lets
// through) are not decoded: the library would spend their size in memory
// and time, as it is known to.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "image/gifcheck.h"
#include "image/imagefile.h"
#include "image/imageheader.h"
#include "scratch.h"

using namespace zarn2vokk;

namespace {

std::string folder;
ImageDecoder *decoder = nullptr;  // the decoding process, kept from input to input

[[noreturn]] void finding(const std::string &what)
{
    std::fprintf(stderr, "fuzz: %s\n", what.c_str());
    std::abort();
}

void expect(bool ok, const std::string &what)
{
    if (!ok)
        finding(what);
}

bool startsWith(const uint8_t *data, size_t size, const char *magic)
{
    const size_t n = std::strlen(magic);
    return size >= n && std::memcmp(data, magic, n) == 0;
}

void cleanup()
{
    delete decoder;
    decoder = nullptr;
    ::unlink((folder + "/image.tga").c_str());
    ::unlink((folder + "/image.img").c_str());
    ::rmdir(folder.c_str());
}

constexpr int64_t mostPixels = 4 << 20;

// More than mostPixels; a header may declare any size.
bool tooLarge(int64_t w, int64_t h)
{
    return w > 0 && h > 0 && (w > mostPixels || h > mostPixels / w);
}

}  // namespace

// An allocation too large to make fails as it does outside the sanitizer
// (the library says "Out of memory") instead of ending the run.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string base = fuzzScratchBase();
    std::string t = base + "/z2vfuzzimage.XXXXXX";
    expect(::mkdtemp(t.data()) != nullptr, "cannot make a folder in " + base);
    folder = t;
    decoder = new ImageDecoder;
    std::atexit(cleanup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The signatures the library tells its formats by: XPM, XCF, PNG, BMP,
    // GIF, PCX, PNM, TIFF, JPEG, WebP, LBM.
    const bool signed_ = startsWith(data, size, "GIF") || startsWith(data, size, "BM") ||
                         startsWith(data, size, "\x89PNG") || startsWith(data, size, "\xFF\xD8") ||
                         startsWith(data, size, "\x0A") || startsWith(data, size, "/* XPM */") ||
                         startsWith(data, size, "gimp xcf") || startsWith(data, size, "II*") ||
                         startsWith(data, size, "MM") || startsWith(data, size, "RIFF") ||
                         startsWith(data, size, "FORM") ||
                         (size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6');
    const std::string path = folder + (signed_ ? "/image.img" : "/image.tga");
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    expect(out >= 0, "cannot write " + path);
    expect(::write(out, data, size) == ssize_t(size), "cannot write " + path);
    ::close(out);

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    expect(fd >= 0, "cannot read " + path);
    const GifCheck gif = checkGif(fd, signed_ ? "img" : "tga");
    const ImageSize declared = declaredImageSizeOf(fd, path);
    ::close(fd);
    if ((gif.damage.empty() && tooLarge(gif.width, gif.height)) ||
        (!gif.gif && declared.known && tooLarge(declared.width, declared.height)))
        return 0;

    ImageFile file(path);
    expect(file.ok(), "cannot open " + path + ": " + file.why());
    // Small images with their pixels, as vokkrender asks, others by size, as
    // the converter does.
    const bool pixels = declared.known && declared.width >= 0 && declared.height >= 0 &&
                        declared.width * declared.height <= (1 << 20);
    DecodedImage image;
    const bool loaded = file.decode(*decoder, pixels, image);
    if (loaded && pixels)
        expect(int64_t(image.rgba.size()) == image.width * image.height * 4,
               "pixels of " + std::to_string(image.rgba.size()) + " bytes for " +
                   std::to_string(image.width) + "x" + std::to_string(image.height));
    if (!gif.damage.empty()) {
        expect(!loaded, "a refused GIF decoded");
        expect(file.why() == gif.damage, "the refusal \"" + file.why() + "\" is not the walk's");
        const bool tooWide = gif.width > maxImageWidth || gif.height > maxImageHeight;
        expect(tooWide ? gif.damage == "Out of memory"
                       : gif.damage.rfind("damaged GIF image: ", 0) == 0,
               "the refusal \"" + gif.damage + "\" is not in the usual words");
    } else if (gif.gif) {
        expect(gif.width <= maxImageWidth && gif.height <= maxImageHeight,
               "let through a GIF frame of " + std::to_string(gif.width) + "x" +
                   std::to_string(gif.height));
        if (loaded)
            expect(image.width == gif.width && image.height == gif.height,
                   "a GIF decoded to " + std::to_string(image.width) + "x" +
                       std::to_string(image.height) + ", its first frame is " +
                       std::to_string(gif.width) + "x" + std::to_string(gif.height));
    }
    return 0;
}
