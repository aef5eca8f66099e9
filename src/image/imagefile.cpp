/*
 * Opens a texture path once, keeps the descriptor only if it is a regular file, and answers size
 * questions from it. Both constructors hand their descriptor to adopt, which sets either the
 * file's identity or the reason for failure. TextureFiles::measure builds on this, remembering
 * results by device and inode.
 */
#include "image/imagefile.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarn2vokk {

ImageFile::ImageFile(const std::string &name) : path(name)
{
    // The same texts as the image library's own IMG_Load gives.
    if (path.empty()) {
        why_ = "SDL_RWFromFile(): No file or no mode specified";
        return;
    }
    adopt(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

ImageFile::ImageFile(int opened, const std::string &name, const std::string &whyNot) : path(name)
{
    adopt(opened);
    // Only a failed open takes the caller's text; a descriptor that is not a regular file keeps
    // adopt's.
    if (opened < 0 && !whyNot.empty())
        why_ = whyNot;
}

void ImageFile::adopt(int opened)
{
    fd = opened;
    if (fd < 0) {
        why_ = "Couldn't open " + path;
        return;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Already closed here: -1 makes ok() false and keeps the destructor from closing the
        // number again.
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

ImageSize declaredImageSize(const std::string &path) { return ImageFile(path).declaredSize(); }

TextureSize TextureFiles::measure(const std::string &path)
{
    ImageFile file(path);
    if (!file.ok())
        return {false, 0, 0, file.why()};
    // A second name for the same file, such as a hard link, gets the first result, a failed
    // decoding included.
    if (const auto it = seen.find(file.identity()); it != seen.end()) {
        seenAgain(file, path);
        return it->second;
    }
    TextureSize size;
    if (!sizeWithoutDecoding(file, path, size))
        size = decoding_ ? decoding_(path) : decodedSize(file, path, decoder);
    seen.emplace(file.identity(), size);
    return size;
}

}  // namespace zarn2vokk
