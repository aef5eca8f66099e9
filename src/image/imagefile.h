// Texture images as every program opens them: the path opened once, without
// blocking, and only a regular file read at all; its header and its pixels
// both come from that one descriptor, so that a FIFO, a terminal or a device
// named as a texture (or swapped in for it meanwhile) cannot stall the run.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "analysis/textures.h"
#include "image/imageheader.h"

namespace zarn2vokk {

// Where images are decoded: a helper process of the run (image/decoder.cpp),
// started with this object and kept for every image, so that an image on
// which the image library crashes or loops costs that image only. The
// process runs under a limit of processor time and of memory for each image;
// after it has died the next image starts a new one.
class ImageDecoder {
public:
    ImageDecoder();
    ~ImageDecoder();
    ImageDecoder(const ImageDecoder &) = delete;
    ImageDecoder &operator=(const ImageDecoder &) = delete;
    // No more images for now: the process ends by itself (tearing down its
    // copy of the program takes a while) while the run does other work, and
    // is reaped when this object goes; a later image starts another.
    void finish();

    struct Process;

private:
    friend class ImageFile;
    std::unique_ptr<Process> process;
};

// An image as the library decoded it.
struct DecodedImage {
    int64_t width = 0, height = 0;
    // When asked for: the pixels as RGBA, row by row, the colour key's pixels
    // transparent, and opaque where the image has no alpha.
    std::vector<uint8_t> rgba;
};

// An image file open for reading.
class ImageFile {
public:
    // Opens PATH; when that fails or it is not a regular file, ok() is false
    // and why() says so in the image library's own words ("not a regular
    // file" for anything but a regular file).
    explicit ImageFile(const std::string &path);
    // Takes FD, a file already opened (without blocking) as PATH, through the
    // same checks; FD < 0 (the open failed) gives WHYNOT, or "Couldn't open
    // PATH" when that is empty.
    ImageFile(int fd, const std::string &path, const std::string &whyNot = {});
    ~ImageFile();
    ImageFile(const ImageFile &) = delete;
    ImageFile &operator=(const ImageFile &) = delete;

    bool ok() const { return fd >= 0; }
    const std::string &why() const { return why_; }
    // Whether decode() failed only because this build has no decoder for the
    // image's format: the file was sized by its header and is not drawn.
    bool sizedOnly() const { return sizedOnly_; }
    // The file's identity: the same device and inode are the same image.
    std::pair<dev_t, ino_t> identity() const { return {device, inode}; }
    // The size the file's header declares, read without decoding.
    ImageSize declaredSize() const;
    // Decodes the image as the image library's IMG_Load would, in DECODER's
    // process, into OUT (its pixels too when PIXELS); false, with why() set,
    // when it cannot. A GIF that the library would hang or crash on is
    // refused before it sees it (image/gifcheck.h); an image on which it
    // crashes or loops all the same is reported as damaged. The file is read
    // once: call this once.
    bool decode(ImageDecoder &decoder, bool pixels, DecodedImage &out);

private:
    void adopt(int opened);

    std::string path;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    std::string why_;
    bool sizedOnly_ = false;
};

// The size of the image open as FILE (named PATH), decoded by DECODER only to
// learn it, or why it has none.
TextureSize decodedSize(ImageFile &file, const std::string &path, ImageDecoder &decoder);

// The header of the image at PATH, opened as ImageFile does; not known for
// anything but a regular file.
ImageSize declaredImageSize(const std::string &path);

// The converter's texture sizer: each image decoded only to learn its size,
// and each file (by device and inode) only once per run.
class TextureFiles {
public:
    // DECODING, when given, sizes the images that would be decoded instead
    // of the image library (the browser's page, which decodes them itself).
    explicit TextureFiles(TextureSizer decoding = {}) : decoding_(std::move(decoding)) {}
    TextureSize measure(const std::string &path);
    TextureSizer sizer()
    {
        return [this](const std::string &path) { return measure(path); };
    }
    // Every image is measured: the decoding process may end (ImageDecoder::finish).
    void finish() { decoder.finish(); }

protected:
    // Where a checking tool may size a file from its header instead of
    // decoding it; returns true when it did.
    virtual bool sizeWithoutDecoding(ImageFile &, const std::string &, TextureSize &)
    {
        return false;
    }
    // A file measured before is named again, by PATH.
    virtual void seenAgain(ImageFile &, const std::string &) {}

public:
    virtual ~TextureFiles() = default;

private:
    std::map<std::pair<dev_t, ino_t>, TextureSize> seen;
    TextureSizer decoding_;
    ImageDecoder decoder;
};

}  // namespace zarn2vokk
