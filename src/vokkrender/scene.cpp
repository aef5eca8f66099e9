#include "vokkrender/scene.h"

#include <algorithm>
#include <cmath>

#include "mapwriter/format.h"
#include "vokkrender/texture.h"

namespace {

std::string dimension(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.0f", v);
    return b;
}

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty = true;
    void add(double x, double y, double w, double h)
    {
        const double ax = std::min(x, x + w), bx = std::max(x, x + w);
        const double ay = std::min(y, y + h), by = std::max(y, y + h);
        if (empty) {
            x0 = ax, y0 = ay, x1 = bx, y1 = by;
            empty = false;
            return;
        }
        x0 = std::min(x0, ax), y0 = std::min(y0, ay);
        x1 = std::max(x1, bx), y1 = std::max(y1, by);
    }
    void add(const Rect &r) { add(double(r.x), double(r.y), double(r.w), double(r.h)); }
};

std::vector<LegendEntry> legendEntries()
{
    using S = LegendEntry::Swatch;
    std::vector<LegendEntry> e;
    for (PanelKind k : {PanelKind::wall, PanelKind::back, PanelKind::fore, PanelKind::step,
                        PanelKind::water, PanelKind::acid, PanelKind::lift, PanelKind::door})
        e.push_back({S::flat, panelColour(k), panelKindName(k)});
    e.push_back({S::hidden, panelColour(PanelKind::wall), "hidden"});
    e.push_back({S::hatch, panelColour(PanelKind::wall), "no image"});
    e.push_back({S::area, triggerColour(TRIGGER_OPENDOOR), "trigger"});
    e.push_back({S::line, DOOR_LINK, "door link"});
    e.push_back({S::line, SWITCH_LINK, "switch link"});
    e.push_back({S::disc, itemColour(ITEM_MEDKIT_SMALL), "item"});
    e.push_back({S::diamond, areaColour(AREA_PLAYERPOINT1), "spawn/flag"});
    return e;
}

} // namespace

PixelLimitError::PixelLimitError(double w, double h)
    : std::runtime_error("the picture would be " + dimension(w) + " x " + dimension(h) +
                         " pixels; use --scale or --size")
{
}

int64_t Scene::firstPixelX(double x) const { return int64_t(std::ceil(px(x) - 0.5)); }
int64_t Scene::firstPixelY(double y) const { return int64_t(std::ceil(py(y) - 0.5)); }

bool Scene::panelHidden(const PanelRec &p) const { return (p.flags & PANEL_FLAG_HIDE) != 0; }

const Image *Scene::panelImage(const PanelRec &p) const
{
    if (panelHidden(p) || p.tex < 0 || size_t(p.tex) >= images.size() ||
        images[size_t(p.tex)].width == 0)
        return nullptr;
    return &images[size_t(p.tex)];
}

bool Scene::panelMissing(const PanelRec &p) const
{
    return !panelHidden(p) && panelImage(p) == nullptr;
}

Scene makeScene(const MapModel &m, const Options &o)
{
    Scene s{m, o};
    Box box;
    if (m.haveHeader && m.width > 0 && m.height > 0)
        box.add(0, 0, double(m.width), double(m.height));
    for (const PanelRec &p : m.panels)
        box.add(p.r);
    for (const auto *points : {&m.items, &m.areas})
        for (const PointRec &p : *points)
            box.add(double(p.x), double(p.y), ITEM_SIZE, ITEM_SIZE);
    for (const TriggerRec &t : m.triggers) {
        if (!s.drawsTrigger(t))
            continue;
        box.add(t.r);
        if (s.drawsTarget(t))
            box.add(t.target);
    }
    if (box.empty)
        box.add(0, 0, 1, 1);
    s.minX = box.x0 - MARGIN;
    s.minY = box.y0 - MARGIN;
    const double spanX = box.x1 - box.x0 + 2 * MARGIN, spanY = box.y1 - box.y0 + 2 * MARGIN;
    const double longest = std::max(spanX, spanY);
    if (o.size > 0)
        s.scale = double(o.size) / longest;
    else if (o.scale > 0)
        s.scale = o.scale;
    else
        s.scale = std::clamp(double(DEFAULT_FIT) / longest, MIN_DEFAULT_SCALE, 1.0);
    const double w = std::max(1.0, std::ceil(spanX * s.scale - 1e-9));
    const double h = std::max(1.0, std::ceil(spanY * s.scale - 1e-9));
    if (w * h > MAX_PIXELS)
        throw PixelLimitError(w, h);
    s.mapWidth = int64_t(w);
    s.mapHeight = int64_t(h);
    s.width = s.mapWidth;
    s.height = s.mapHeight;
    if (o.shows(Hide::legend)) {
        int64_t x = 4, y = s.mapHeight + 2;
        for (LegendEntry e : legendEntries()) {
            const int64_t ew = 16 + int64_t(e.label.size()) * GLYPH_ADVANCE + 12;
            if (x > 4 && x + ew > s.width) {
                x = 4;
                y += LEGEND_ROW;
            }
            e.x = x;
            e.y = y;
            x += ew;
            s.legend.push_back(e);
        }
        s.height = y + LEGEND_ROW + 2;
        if (double(s.width) * double(s.height) > MAX_PIXELS)
            throw PixelLimitError(double(s.width), double(s.height));
    }

    // Only textures that some drawn panel shows are loaded.
    s.images.resize(m.textures.size());
    std::vector<bool> wanted(m.textures.size(), false);
    if (o.shows(Hide::panels))
        for (const PanelRec &p : m.panels)
            if (!s.panelHidden(p) && p.tex >= 0 && size_t(p.tex) < wanted.size())
                wanted[size_t(p.tex)] = true;
    for (size_t i = 0; i < m.textures.size(); ++i) {
        if (!wanted[i])
            continue;
        const std::string path = texturePath(m.textures[i], o.textures);
        std::string why;
        if (path.empty())
            why = "the name holds a zero byte or is empty";
        else if (loadImage(path, s.images[i], why))
            continue;
        s.images[i] = Image{};
        s.warnings.push_back("texture " + std::to_string(i) + " " +
                             (path.empty() ? std::string("(no file name)") : path) +
                             " not loaded: " + why);
    }
    return s;
}

std::vector<size_t> panelOrder(const MapModel &m)
{
    std::vector<size_t> order(m.panels.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto rank = [&m](size_t i) {
        const int64_t t = m.panels[i].typ;
        return t == PANEL_BACK ? 0 : t == PANEL_FORE ? 2 : 1;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&rank](size_t a, size_t b) { return rank(a) < rank(b); });
    return order;
}
