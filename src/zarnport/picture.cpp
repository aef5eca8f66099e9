#include "zarnport/picture.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/quote.h"
#include "mapread/source.h"
#include "vokkrender/model.h"
#include "vokkrender/options.h"
#include "vokkrender/output.h"
#include "vokkrender/png.h"
#include "vokkrender/rasterize.h"
#include "vokkrender/scene.h"
#include "vokkrender/svg.h"

bool drawPicture(const std::string &map, const std::string &picture, const std::string &textures,
                 bool svg, std::vector<std::string> &failures, std::vector<std::string> &warnings)
{
    const std::string mapName = shownBytes(map);
    Options o;
    o.map = map;
    o.output = picture;
    o.svg = svg;
    o.textures = textures == "." ? "" : textures;
    try {
        mapread::FileSource file(map);
        const MapModel model = readModel(file);
        for (const mapread::Problem &p : model.problems)
            warnings.push_back(mapName + ": " + shownBytes(p.what));
        const Scene scene = makeScene(model, o);
        for (const std::string &w : scene.warnings)
            warnings.push_back(mapName + ": " + shownBytes(w));
        std::string why, mapError;
        const bool written = writeOutput(picture, why, [&](std::FILE *f, std::string &reason) {
            if (svg) {
                try {
                    if (!writeSvg(f, scene, file)) {
                        reason = std::strerror(errno ? errno : EIO);
                        return false;
                    }
                } catch (const mapread::ReadError &e) {
                    mapError = e.what();
                    return false;
                }
                return true;
            }
            return writePng(f, rasterize(scene).image(), reason);
        });
        if (!mapError.empty())
            failures.push_back(mapName + ": " + shownBytes(mapError));
        else if (!written)
            failures.push_back(shownBytes(picture) + ": " + shownBytes(why));
        return mapError.empty() && written;
    } catch (const mapread::ReadError &e) {
        failures.push_back(mapName + ": " + shownBytes(e.what()));
    } catch (const PixelLimitError &e) {
        failures.push_back(mapName + ": " + shownBytes(e.what()));
    }
    return false;
}
