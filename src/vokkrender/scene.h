// Everything the PNG and the SVG share: where the map lies in the picture,
// which textures were found, and the legend's entries and their places.
#pragma once
#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vokkrender/canvas.h"
#include "vokkrender/model.h"
#include "vokkrender/options.h"

namespace zarn2vokk {

constexpr int64_t DEFAULT_FIT = 2048;  // pixels a map fits by default
constexpr double MIN_DEFAULT_SCALE = 1.0 / 16;
// A map that fits at scale 1 is enlarged by a whole factor until it is at
// least this wide (nearest texel, so it stays crisp), within DEFAULT_FIT.
constexpr int64_t MIN_DEFAULT_WIDTH = 1000;
constexpr double MAX_PIXELS = 64.0 * 1024 * 1024;  // of the whole picture, legend included
// The longest side: libpng refuses more by default, and a browser gives up
// on an SVG much larger.
constexpr double MAX_SIDE = 1000000;
constexpr int64_t MARGIN = 8;       // map pixels around what is drawn
constexpr int64_t LEGEND_ROW = 16;  // times the scene's ui
constexpr double MIN_MARK = 0.4;    // markers never smaller than this share

// The picture asked for would exceed MAX_PIXELS or MAX_SIDE: its size, and
// the largest --scale that would not (0: --size was asked for).
struct PixelLimit {
    double width, height, fits;
};

// "the picture would be W x H pixels; ..." and what would fit.
std::string pixelLimitText(const PixelLimit &limit);

class PixelLimitError : public std::exception {
public:
    explicit PixelLimitError(PixelLimit l) : limit(l), text(pixelLimitText(l)) {}
    const char *what() const noexcept override { return text.c_str(); }
    PixelLimit limit;
    std::string text;
};

struct LegendEntry {
    enum class Swatch {
        flat,
        outlined,
        hidden,
        hatch,
        trigger,
        target,
        line,
        marker,
        ring,
        cross,
        tag
    } swatch;
    Rgba colour;
    std::string label;
    Shape shape = {};      // of a marker
    char glyph = 0;        // of a trigger
    bool dashed = false;   // a line, or a trigger's outline
    int64_t x = 0, y = 0;  // top left, in picture pixels
};

// The pixels a map rectangle covers: x0 <= x < x1, y0 <= y < y1.
struct PixelBox {
    int64_t x0, y0, x1, y1;
};

struct Scene {
    Scene(const MapModel &m, const Options &o) : model(m), options(o) {}
    const MapModel &model;
    const Options &options;
    double minX = 0, minY = 0, scale = 1;
    int64_t mapWidth = 0, mapHeight = 0;  // picture pixels of the map part
    int64_t width = 0, height = 0;        // of the whole picture
    // Sizes that follow the picture: ui for the legend, labels, outlines and
    // links (a whole factor, so the font stays crisp); mark for markers,
    // which follow the map's scale but never shrink below MIN_MARK.
    int ui = 1;
    double mark = 1;
    std::vector<LegendEntry> legend;
    // By trigger, for those in the strip above the map: the step of the
    // chain that sets it off, 1 for what a trigger on the map presses, 2 for
    // what those press, and so on; 0 for the rest.
    std::vector<int> steps;
    std::vector<Image> images;  // by texture id; empty when not loaded
    // By texture id, the id whose entry of images holds its image: the
    // same file under other names is read and embedded once.
    std::vector<size_t> imageOf;
    // By texture id: not loaded only for want of a decoder for its format
    // (the page sizes such an image by its header).
    std::vector<bool> sizedOnly;
    std::vector<std::string> warnings;  // textures not loaded

    // The dark rim around a marker, in picture pixels.
    double rim() const { return MARKER_RIM * std::clamp(mark, 0.8, 2.0); }
    // Picture coordinates of a map point.
    double px(double x) const { return (x - minX) * scale; }
    double py(double y) const { return (y - minY) * scale; }
    // The pixels whose centres lie in [x, x + w): first, one past the last.
    int64_t firstPixelX(double x) const;
    int64_t firstPixelY(double y) const;
    PixelBox pixels(const MapRect &r) const
    {
        return {firstPixelX(double(r.x)), firstPixelY(double(r.y)), firstPixelX(double(r.x + r.w)),
                firstPixelY(double(r.y + r.h))};
    }

    bool drawsTrigger(const TriggerRec &t) const { return options.shows(Hide::aux) || !isAux(t); }
    // A switch trigger's target area, unless it lies in a hidden aux strip.
    bool drawsTarget(const TriggerRec &t) const
    {
        return t.hasTarget && drawsTrigger(t) &&
               (options.shows(Hide::aux) || t.target.y + t.target.h > 0);
    }
    // The texture id that holds the image of PANEL's texture (see imageOf).
    size_t imageId(const PanelRec &p) const { return imageOf[size_t(p.tex)]; }
    // The loaded image of a panel, or null: hidden panels show none.
    const Image *panelImage(const PanelRec &p) const;
    bool panelMissing(const PanelRec &p) const;
    bool panelHidden(const PanelRec &p) const;
};

// The legend's entries for what the scene draws, not yet placed.
std::vector<LegendEntry> legendEntries(const Scene &s);
// The legend's narrowest possible width, its height (map excluded) and the
// width its rows take when laid out across `width` pixels.
int64_t legendMinWidth(const std::vector<LegendEntry> &entries, int ui);
int64_t legendHeight(const std::vector<LegendEntry> &entries, int ui, double width);
int64_t legendWidth(const std::vector<LegendEntry> &entries, int ui, double width);
// The ui factor of a picture whose map part is `width` pixels wide.
int uiFactor(double width);

// A line from a trigger to what it acts on, in picture coordinates: from
// the trigger's centre to the target's centre, where the arrowhead's tip is;
// links that would lie on one another are set apart sideways. A broken one
// (no such panel, or a target of no size) is a cross at the source instead.
struct Link {
    size_t trigger = 0;
    Pt from, to;
    Rgba colour;
    bool broken = false;
    bool dashed = false;       // from a trigger that closes a door
    bool destination = false;  // a teleport's: to its destination point
    double size = 1;           // the scene's ui: LINK_WIDTH and the arrowhead times this
};
// Each link in the triggers' order, none held: memory stays what the map's
// records take. Without `apart`, links on one another are not set apart
// (for what needs only to know which links there are).
void forEachLink(const Scene &s, const std::function<void(const Link &)> &f, bool apart = true);
std::vector<Link> links(const Scene &s);
// Which links lie on one another: for each trigger whose link shares its
// ends (rounded) with earlier ones, how many come before it, by trigger.
struct LinkSpread {
    std::vector<std::pair<uint32_t, uint32_t>> nth;
};
LinkSpread spreadLinks(const Scene &s);
// Trigger i's link as forEachLink gives it, set apart as SPREAD says; false
// when it has none.
bool linkOf(const Scene &s, const LinkSpread &spread, size_t i, Link &l);
// The arrowhead at a link's end, and where its line stops.
std::vector<Pt> arrowHead(const Link &l);
Pt lineEnd(const Link &l);
// A dashed link's pieces: from, to of each dash, in picture coordinates.
std::vector<std::pair<Pt, Pt>> dashes(const Link &l);
// Each dash, or, with top <= bottom, at least those that reach heights
// between the two (picture coordinates).
void forEachDash(const Link &l, const std::function<void(const Pt &, const Pt &)> &f,
                 double top = 1, double bottom = 0);

// Where a trigger's glyph goes and its size (font pixels per glyph pixel),
// size 0 when its area is too small; likewise its delay label.
struct Glyph {
    int64_t x = 0, y = 0;
    int size = 0;
};
Glyph triggerGlyph(const Scene &s, const TriggerRec &t);
Glyph delayPlace(const Scene &s, const TriggerRec &t, const std::string &label);
// The step label's place, in the top left corner of a trigger's area, and
// the activation tag's, in its top right corner clear of the step label
// `step`, each at the largest size from ui down to 1 that leaves the glyph
// room; in an area too small for a glyph, in its middle where it fits
// (the step first), so that they stay at every scale where anything can
// hold them.
Glyph stepPlace(const Scene &s, const TriggerRec &t, const std::string &label);
Glyph activationPlace(const Scene &s, const TriggerRec &t, const std::string &label,
                      const std::string &step);
// The SVG's level of detail for the step (tag false) or tag labels the
// picture's scale has no room for: the place, at size 1, of the label in
// the picture zoomed 2^zoom times (its pixels, in the corners only), and
// the least zoom, 1 to MAX_LABEL_ZOOM, at which it has one (0: none).
constexpr int MAX_LABEL_ZOOM = 8;
Glyph zoomedLabel(const Scene &s, const TriggerRec &t, bool tag, const std::string &label,
                  const std::string &step, int zoom);
int labelZoom(const Scene &s, const TriggerRec &t, bool tag, const std::string &label,
              const std::string &step);
// Where items' and areas' markers go: at X + 8, Y + 8, or, where that
// would cover a trigger's glyph, moved the shortest way (left, right, up or
// down) to where it covers no glyph and no marker placed before it. Items
// are placed first, then areas, each in the map's order, whatever is hidden,
// so that the pictures of one map line up.
class MarkerPlaces {
public:
    explicit MarkerPlaces(const Scene &s);
    Pt item(size_t i) const { return at(s_.model.items, items_, i); }
    Pt area(size_t i) const { return at(s_.model.areas, areas_, i); }
    // How far a marker of that shape (as drawn) reaches from its centre,
    // rim included, across or down.
    double reach(const Shape &shape) const;

private:
    struct Box {
        double x0, y0, x1, y1;
    };
    Pt at(const std::vector<PointRec> &points, const std::vector<std::pair<uint32_t, Pt>> &moved,
          size_t i) const;
    void add(const Box &b, std::vector<Box> &boxes);
    // The first box of glyphs or placed markers that a square of half side
    // r at cx, cy overlaps; null for none.
    const Box *hit(double cx, double cy, double r) const;
    void placeAll(const std::vector<PointRec> &points, Look (*lookOf)(int64_t),
                  std::vector<std::pair<uint32_t, Pt>> &moved);
    const Scene &s_;
    std::vector<Box> boxes_;  // the glyphs, then the markers placed so far
    std::map<std::pair<int64_t, int64_t>, std::vector<uint32_t>> cells_;  // boxes by 64-pixel cell
    std::vector<std::pair<uint32_t, Pt>> items_, areas_;                  // those moved, by index
};
// The box a trigger's glyph takes (a dot of margin around it), for what
// must stay clear of it.
bool glyphBox(const Scene &s, const TriggerRec &t, double &x0, double &y0, double &x1, double &y1);

// The steps of the strip's chains (see Scene::steps).
std::vector<int> auxSteps(const MapModel &m);

// Places the map (throws PixelLimitError) and loads the textures.
Scene makeScene(const MapModel &model, const Options &options);

}  // namespace zarn2vokk
