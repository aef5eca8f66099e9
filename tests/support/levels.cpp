/*
 * Feeds files and in-memory text to READMAP for the tests, letting a failure through as an
 * exception or, in readError, turning a RunError into its message.
 */
#include "support/levels.h"

#include "files/levelfile.h"

using namespace zarn2vokk;

Level readLevelFile(const std::string &path, const ReadOptions &options, ReadReport *report)
{
    LevelFile file(path);
    return READMAP(file, path, options, report);
}

std::string readError(const std::string &path, Level &level, const ReadOptions &options,
                      ReadReport *report)
{
    // Cleared first, so a failure before anything is read leaves an empty level and not the
    // caller's old one.
    level = Level{};
    try {
        LevelFile file(path);
        READMAP(file, path, level, options, report);
    } catch (const RunError &e) {
        return e.what();
    }
    return "";
}

Level readLevelText(const std::string &text)
{
    MemoryByteSource source(text);
    return READMAP(source, "level.qmt");
}

TextureSizer sizesOf(const std::map<std::string, std::pair<int32_t, int32_t>> &sizes)
{
    // The map is captured by copy, so the sizer may outlive the caller's.
    return [sizes](const std::string &path) -> TextureSize {
        const auto it = sizes.find(path);
        if (it == sizes.end())
            return {false, 0, 0, "Couldn't open " + path};
        return {true, it->second.first, it->second.second, {}};
    };
}
