/*
 * Draws one converted map through drawMap and sorts what comes back into two lists, which it only
 * appends to. Problems and warnings are passed on even when no picture results; the reason for a
 * failure goes to failures, and the result is then false.
 */
#include "zarnport/picture.h"

#include "common/quote.h"
#include "vokkrender/render.h"

namespace zarn2vokk {

bool drawPicture(const std::string &map, const std::string &picture, const std::string &textures,
                 bool svg, std::vector<std::string> &failures, std::vector<std::string> &warnings)
{
    const std::string mapName = shownBytes(map);
    Options o;
    o.map = map;
    o.output = picture;
    o.svg = svg;
    // The current folder is handed to the renderer as an empty string.
    o.textures = textures == "." ? "" : textures;
    // The map was just written by the conversion: no need to ask whether it is one.
    const Drawing d = drawMap(o, false);
    for (const mapread::Problem &p : d.problems)
        warnings.push_back(mapName + ": " + shownBytes(p.what));
    for (const std::string &w : d.warnings)
        warnings.push_back(mapName + ": " + shownBytes(w));
    switch (d.end) {
    case Drawing::End::drawn: return true;
    // A failed write is reported under the picture's name, other failures under the map's.
    case Drawing::End::notWritten:
        failures.push_back(shownBytes(picture) + ": " + shownBytes(d.why));
        break;
    case Drawing::End::notAMap:
    case Drawing::End::mapUnreadable:
    case Drawing::End::tooLarge: failures.push_back(mapName + ": " + shownBytes(d.why)); break;
    }
    return false;
}

}  // namespace zarn2vokk
