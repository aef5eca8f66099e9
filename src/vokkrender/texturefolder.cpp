// Texture images opened beneath the textures folder's descriptor, apart from
// texture.cpp, which the browser build (that opens no file) shares.
#include <cerrno>
#include <fcntl.h>

#include "image/beneath.h"
#include "image/imagefile.h"
#include "vokkrender/texture.h"

namespace zarn2vokk {

ImageFile ImageFiles::open(const std::string &path)
{
    if (!confined || path.empty())
        return ImageFile(path);
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    // An absolute name is refused before it gets here (outsideTextureFolder).
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0 ||
        path[prefix.size()] == '/')
        return ImageFile(-1, path, linkLeadsOut());
    if (folder < 0 && folderError == 0) {
        folder = ::open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            folderError = errno;
    }
    if (folder < 0)
        return ImageFile(-1, path);
    const int fd =
        openBeneath(folder, path.substr(prefix.size()), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno == EXDEV)
        return ImageFile(-1, path, linkLeadsOut());
    return ImageFile(fd, path);
}

}  // namespace zarn2vokk
