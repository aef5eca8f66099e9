/*
 * Splits a path at its last slash: "a/b" gives "a" and "b", while "a/" gives "a" and an empty base
 * name.
 */
#include "common/paths.h"

namespace zarn2vokk {

std::string dirName(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string baseName(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace zarn2vokk
