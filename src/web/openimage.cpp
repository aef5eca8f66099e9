// The browser build's texture files: the page's file system holds only the
// files given, without links, so each name is opened as it stands (the
// picture has already refused absolute names and names through "..").
#include "image/imagefile.h"
#include "vokkrender/texture.h"

namespace zarn2vokk {

ImageFile ImageFiles::open(const std::string &path) { return ImageFile(path); }

}  // namespace zarn2vokk
