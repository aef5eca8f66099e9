// A map's picture, drawn through vokkrender's library.
#pragma once
#include <string>
#include <vector>

namespace zarn2vokk {

// Draws MAP into PICTURE (a PNG, or an SVG when SVG) as
// "vokkrender --textures TEXTURES MAP PICTURE" draws it. False with the
// reasons in FAILURES ("NAME: reason"); what the drawing warns of goes to
// WARNINGS.
bool drawPicture(const std::string &map, const std::string &picture, const std::string &textures,
                 bool svg, std::vector<std::string> &failures, std::vector<std::string> &warnings);

}  // namespace zarn2vokk
