// Texture measurement: the first half of ANALYSE.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace zarn2vokk {

struct Level;
class Report;

// A texture image's pixel size, or why it has none.
struct TextureSize {
    bool known = false;
    int32_t width = 0, height = 0;
    std::string failure;  // when not known: the reason, as in "texture PATH not loaded: REASON"
};
// From a texture's path (the level's name with backslashes as forward
// slashes, never holding a NUL byte) to the size of its image.
using TextureSizer = std::function<TextureSize(const std::string &path)>;

// Completes the level for conversion: measures the textures, then
// classifies the tiles and marks the doors.
void ANALYSE(Level &L, const TextureSizer &sizer, Report &R);

// Blanks the sky and music placeholders, completes the built-in entry 0
// (creating it for a level whose texture count is 0) and gives every other
// texture its image size, or 16 by 16 with a warning.
void measureTextures(Level &L, const TextureSizer &sizer, Report &R);

// A texture's path as the images are looked up by: backslashes as slashes.
std::string texturePath(const std::string &name);

struct Texture;
// The path of TEX as messages show it: whole, or for a name longer than any
// path can be (see Texture::nameBytes), its first 40 bytes, "..." and the
// whole name's length: "walls/aaaa...aaaa... (100000000 bytes)".
std::string shownTexturePath(const Texture &tex);

// Gives the name of every texture but entry 0, backslashes as forward
// slashes and control bytes as \xNN, as console lines: what the entry gives
// for ConvertOptions::listTextures.
void PRINTTEXTURELIST(const Level &L, Report &R);

}  // namespace zarn2vokk
