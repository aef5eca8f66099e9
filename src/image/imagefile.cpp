#include "image/imagefile.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image/gifcheck.h"

ImageFile::ImageFile(const std::string &name) : path(name)
{
    // The same texts as the image library's own IMG_Load gives.
    if (path.empty()) {
        why_ = "SDL_RWFromFile(): No file or no mode specified";
        return;
    }
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why_ = "Couldn't open " + path;
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        why_ = "not a regular file";
        return;
    }
    device = st.st_dev;
    inode = st.st_ino;
    // Reads of a regular file never wait; clear the flag all the same, so
    // the decoders see an ordinary stream.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0)
        (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
}

ImageFile::~ImageFile()
{
    if (fd >= 0)
        ::close(fd);
}

ImageSize ImageFile::declaredSize() const
{
    return fd >= 0 ? declaredImageSizeOf(fd, path) : ImageSize{};
}

SDL_Surface *ImageFile::decode()
{
    if (fd < 0)
        return nullptr;
    const int own = fd;
    fd = -1;  // the stream below owns it now
    std::FILE *fp = ::fdopen(own, "rb");
    if (fp == nullptr) {
        ::close(own);
        why_ = "Couldn't open " + path;
        return nullptr;
    }
    SDL_RWops *rw = SDL_RWFromFP(fp, 1);
    if (rw == nullptr) {
        std::fclose(fp);
        why_ = SDL_GetError();
        return nullptr;
    }
    // IMG_Load passes what follows the last dot as the type: formats without
    // a signature (TGA) are only tried when the name says so.
    const size_t dot = path.rfind('.');
    std::string type = dot != std::string::npos ? path.substr(dot + 1) : std::string();
    // The image library's GIF decoder hangs or crashes on some damaged files.
    if (std::string damage = checkGif(own, type).damage; !damage.empty()) {
        SDL_RWclose(rw);
        why_ = std::move(damage);
        return nullptr;
    }
    // IMG_LoadTyped_RW takes a char * but does not write through it.
    SDL_Surface *s = IMG_LoadTyped_RW(rw, 1, dot != std::string::npos ? type.data() : nullptr);
    if (s == nullptr) {
        const char *e = IMG_GetError();
        why_ = e != nullptr ? e : "";
    }
    return s;
}

ImageSize declaredImageSize(const std::string &path)
{
    return ImageFile(path).declaredSize();
}

TextureSize TextureFiles::measure(const std::string &path)
{
    ImageFile file(path);
    if (!file.ok())
        return {false, 0, 0, file.why()};
    if (const auto it = seen.find(file.identity()); it != seen.end()) {
        seenAgain(file, path);
        return it->second;
    }
    TextureSize size;
    if (!sizeWithoutDecoding(file, path, size)) {
        if (SDL_Surface *s = file.decode()) {
            size = {true, s->w, s->h, {}};
            SDL_FreeSurface(s);
        } else {
            size = {false, 0, 0, file.why()};
        }
    }
    seen.emplace(file.identity(), size);
    return size;
}
