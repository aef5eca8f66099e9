// The levels of a mod and where each one's textures are taken from.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zarn2vokk {

struct ModLevel {
    std::string relative;  // under MODDIR, with forward slashes: "e1/map01.qmt"
    std::string shown;     // as the user would name it from the current folder: "mod/e1/map01.qmt"
    std::string map;       // its map under OUTDIR, as named from the current folder
};

// MODDIR without its trailing slashes ("/" stays itself).
std::string trimFolder(std::string folder);
// FOLDER / NAME as the user would write it: NAME alone under ".".
std::string underFolder(const std::string &folder, const std::string &name);

// Every regular file under MODDIR whose name ends in .qmt in any letter case,
// in byte order of their paths; folders are entered but not followed
// through symbolic links, so a link back up cannot loop. OUTDIR names each
// map. Fails with "MODDIR: reason" (RunError) when MODDIR cannot be read.
std::vector<ModLevel> findLevels(const std::string &modDir, const std::string &outDir);

// The texture names of a level's header (entry 0 left out), backslashes as
// slashes, as far as the bytes hold them.
std::vector<std::string> headerTextureNames(std::string_view bytes);

// Of the level's folder and those above it up to MODDIR, the one from which
// most of NAMES exist as files, the nearest to the level on a tie; named
// from the current folder as MODDIR is.
std::string chooseRoot(const std::string &modDir, const ModLevel &level,
                       const std::vector<std::string> &names);

// FOLDER and the folders above it that are missing made, as mkdir -p makes
// them; another process may make one at the same time. Fails with
// "FOLDER: reason" (RunError).
void makeFolders(const std::string &folder);

}  // namespace zarn2vokk
