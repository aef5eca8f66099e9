/*
 * Prepares a level's texture table before the tiles are classified. ANALYSE runs measureTextures,
 * which asks the caller's sizer for image sizes, and then markDoors on the same level. Names are
 * stored as the level gives them; texturePath converts a copy wherever a path is looked up or
 * shown.
 */
#include "analysis/textures.h"

#include "analysis/doors.h"
#include "analysis/warnings.h"
#include "common/quote.h"
#include "format/format.h"
#include "level/level.h"

namespace zarn2vokk {

std::string texturePath(const std::string &name)
{
    std::string path = name;
    for (char &c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string shownTexturePath(const Texture &tex)
{
    // A negative nameBytes means NAME holds the whole name.
    if (tex.nameBytes < 0)
        return texturePath(tex.NAME);
    return texturePath(tex.NAME.substr(0, 40)) + "... (" + std::to_string(tex.nameBytes) +
           " bytes)";
}

void PRINTTEXTURELIST(const Level &L, Report &R)
{
    for (size_t i = 1; i < L.TEXTURES.size(); ++i)
        R.line(shownBytes(shownTexturePath(L.TEXTURES[i])));
}

void measureTextures(Level &L, const TextureSizer &sizer, Report &R)
{
    if (L.SKY == "*NO_BACKGROUND")
        L.SKY.clear();
    if (L.MUSIC == "*NO_MUSIC")
        L.MUSIC.clear();
    // A level that counts no textures still needs entry 0 for its walls.
    if (L.TEXTURES.empty())
        L.TEXTURES.emplace_back();
    // Taken only after emplace_back, so that the list has an entry to refer to.
    Texture &builtIn = L.TEXTURES[0];
    builtIn.W = 16;
    builtIn.H = 16;
    builtIn.ID = 0;
    builtIn.FLAGS = PANEL_FLAG_HIDE;
    for (size_t i = 1; i < L.TEXTURES.size(); ++i) {
        Texture &tex = L.TEXTURES[i];
        const std::string path = texturePath(tex.NAME);
        // A name with a NUL byte names no file: loading would open a shorter
        // path. Nor does one too long for any path, whose whole is not kept.
        const TextureSize size = tex.nulPastKept || path.find('\0') != std::string::npos
                                     ? TextureSize{false, 0, 0, "the name holds a NUL byte"}
                                 : tex.nameBytes >= 0
                                     ? TextureSize{false, 0, 0, "File name too long"}
                                     : sizer(path);
        if (size.known) {
            tex.W = size.width;
            tex.H = size.height;
        } else {
            tex.W = 16;
            tex.H = 16;
            Warning w;
            w.kind = Warning::Kind::textureNotLoaded;
            w.index = i;
            w.path = shownTexturePath(tex);
            w.reason = size.failure;
            R.warn(w);
        }
        // Entry 1 gets ID 0 and entry 2 gets ID 1. Entry 0 has ID 0 too, but carries
        // PANEL_FLAG_HIDE.
        tex.ID = int32_t(i - 1);
        tex.FLAGS = 0;
    }
}

void ANALYSE(Level &L, const TextureSizer &sizer, Report &R)
{
    // Must come first: markDoors checks wall texture indices against the size of TEXTURES, so with
    // an empty list even index 0 would draw a warning.
    measureTextures(L, sizer, R);
    markDoors(L, R);
}

}  // namespace zarn2vokk
