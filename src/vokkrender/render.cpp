#include "vokkrender/render.h"

#include <cerrno>
#include <cstring>

#include "common/failure.h"
#include "mapread/source.h"
#include "vokkrender/model.h"
#include "vokkrender/output.h"
#include "vokkrender/png.h"
#include "vokkrender/rasterize.h"
#include "vokkrender/scene.h"
#include "vokkrender/svg.h"

namespace zarn2vokk {

Drawing drawMap(const Options &o, bool refuseNonMap)
{
    Drawing d;
    try {
        mapread::FileSource file(o.map);
        if (refuseNonMap && !looksLikeMap(file)) {
            d.end = Drawing::End::notAMap;
            return d;
        }
        const MapModel model = readModel(file);
        d.problems = model.problems;
        const Scene scene = makeScene(model, o);
        d.warnings = scene.warnings;
        std::string mapError;
        const bool written = writeOutput(o.output, d.why, [&](std::FILE *f, std::string &reason) {
            if (o.svg) {
                // The SVG reads the map a second time; a map that fails then
                // ends the drawing as a failed write would, leaving no file.
                try {
                    if (!writeSvg(f, scene, file)) {
                        reason = std::strerror(errno ? errno : EIO);
                        return false;
                    }
                } catch (const RunError &e) {
                    if (e.failure.path != o.map)
                        throw;
                    mapError = failureReason(e.failure);
                    return false;
                }
                return true;
            }
            // Drawn band by band and written as drawn: the picture is never
            // held whole, and its rows are encoded while the next are drawn.
            PngStream png(f, scene.width, scene.height);
            const int threads = renderThreads();
            if (!rasterizeBands(scene, bandRows(scene, threads), threads,
                                [&png](const Canvas &band) { return png.write(band.image()); }) ||
                !png.finish()) {
                reason = png.why();
                return false;
            }
            return true;
        });
        if (!mapError.empty()) {
            d.end = Drawing::End::mapUnreadable;
            d.why = mapError;
        } else if (!written) {
            d.end = Drawing::End::notWritten;
        }
    } catch (const RunError &e) {
        // Only the map's own reading ends here; any other failure is the caller's.
        if (e.failure.path != o.map)
            throw;
        d.end = Drawing::End::mapUnreadable;
        d.why = failureReason(e.failure);
    } catch (const PixelLimitError &e) {
        d.end = Drawing::End::tooLarge;
        d.why = e.text;
    }
    return d;
}

}  // namespace zarn2vokk
