#include "vokkrender/scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "common/quote.h"
#include "format/format.h"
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
    for (PanelKind k : {PanelKind::wall, PanelKind::back, PanelKind::fore, PanelKind::step})
        e.push_back({S::flat, panelColour(k), panelKindName(k)});
    for (PanelKind k : {PanelKind::water, PanelKind::acid, PanelKind::lift, PanelKind::door,
                        PanelKind::blockmon, PanelKind::other})
        e.push_back({S::outlined, panelColour(k), panelKindName(k)});
    e.push_back({S::hidden, panelColour(PanelKind::wall), "hidden"});
    e.push_back({S::hatch, panelColour(PanelKind::wall), "no image"});
    const struct {
        int32_t typ;
        const char *label;
    } triggers[] = {{TRIGGER_OPENDOOR, "door trigger"}, {TRIGGER_PRESS, "switch"},
                    {TRIGGER_EXIT, "exit"},             {TRIGGER_TELEPORT, "teleport"},
                    {TRIGGER_DAMAGE, "damage"},         {TRIGGER_NONE, "other trigger"}};
    for (const auto &t : triggers)
        e.push_back({S::area, triggerColour(t.typ), t.label});
    e.push_back({S::line, DOOR_LINK, "door link"});
    e.push_back({S::line, SWITCH_LINK, "switch link"});
    e.push_back({S::cross, BROKEN, "broken link"});
    const struct {
        uint8_t typ;
        const char *label;
    } items[] = {{ITEM_MEDKIT_SMALL, "health"}, {ITEM_ARMOR_GREEN, "armour"},
                 {ITEM_KEY_RED, "red key"},     {ITEM_KEY_GREEN, "green key"},
                 {ITEM_KEY_BLUE, "blue key"},   {ITEM_WEAPON_SAW, "weapon/ammo"},
                 {ITEM_SPHERE_BLUE, "other item"}};
    for (const auto &i : items)
        e.push_back({S::marker, itemColour(i.typ), i.label, itemShape(i.typ)});
    const struct {
        uint8_t typ;
        const char *label;
    } areas[] = {{AREA_PLAYERPOINT1, "player 1"}, {AREA_PLAYERPOINT2, "player 2"},
                 {AREA_DMPOINT, "deathmatch"},    {AREA_REDTEAMPOINT, "red team"},
                 {AREA_BLUETEAMPOINT, "blue team"}, {AREA_REDFLAG, "red flag"},
                 {AREA_BLUEFLAG, "blue flag"},    {AREA_DOMFLAG, "dom flag"},
                 {AREA_NONE, "other area"}};
    for (const auto &a : areas)
        e.push_back({S::marker, areaColour(a.typ), a.label, areaShape(a.typ)});
    return e;
}

int64_t entryWidth(const LegendEntry &e)
{
    return 16 + int64_t(e.label.size()) * GLYPH_ADVANCE + 12;
}

// Entries in rows across a picture `width` pixels wide, below the map.
std::vector<LegendEntry> placeLegend(int64_t width, int64_t top)
{
    std::vector<LegendEntry> placed;
    int64_t x = 4, y = top + 2;
    for (LegendEntry e : legendEntries()) {
        const int64_t ew = entryWidth(e);
        if (x > 4 && x + ew > width) {
            x = 4;
            y += LEGEND_ROW;
        }
        e.x = x;
        e.y = y;
        x += ew;
        placed.push_back(e);
    }
    return placed;
}

} // namespace

int64_t legendMinWidth()
{
    int64_t most = 0;
    for (const LegendEntry &e : legendEntries())
        most = std::max(most, 4 + entryWidth(e));
    return most;
}

int64_t legendHeight(double width)
{
    // Rows never depend on more than the entries' widths, so a huge picture
    // costs no more than a narrow one.
    const int64_t wd = width > 1e12 ? int64_t(1e12) : int64_t(width);
    const std::vector<LegendEntry> e = placeLegend(wd, 0);
    return e.empty() ? 0 : e.back().y + LEGEND_ROW + 2;
}

int64_t legendWidth(double width)
{
    const int64_t wd = width > 1e12 ? int64_t(1e12) : int64_t(width);
    int64_t most = 0;
    for (const LegendEntry &e : placeLegend(wd, 0))
        most = std::max(most, e.x + entryWidth(e));
    return most;
}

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
    const auto side = [](double span, double scale) {
        return std::max(1.0, std::ceil(span * scale - 1e-9));
    };
    bool legend = o.shows(Hide::legend);
    // The legend is laid out across the map's width, or across N for --size,
    // which holds the whole picture: the map shrinks to leave the legend's
    // rows room, and the legend is left out when N is too small for it.
    double layout = 0;
    if (legend && o.size > 0) {
        const double n = double(o.size), room = n - double(legendHeight(n));
        if (n < double(legendMinWidth()) || room < 1)
            legend = false;
        else {
            layout = n;
            s.scale = std::min(n / spanX, room / spanY);
        }
    }
    const double w = side(spanX, s.scale), h = side(spanY, s.scale);
    double width = w, height = h;
    if (legend) {
        if (layout == 0)
            layout = std::max(w, double(legendMinWidth()));
        width = std::max(w, double(legendWidth(layout)));
        height = h + double(legendHeight(layout));
    }
    if (width > MAX_SIDE || height > MAX_SIDE || width * height > MAX_PIXELS)
        throw PixelLimitError(width, height);
    s.mapWidth = int64_t(w);
    s.mapHeight = int64_t(h);
    s.width = int64_t(width);
    s.height = int64_t(height);
    if (legend)
        s.legend = placeLegend(int64_t(layout), s.mapHeight);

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
        // The path's bytes as vokkdump shows a name, without the quotes.
        const std::string shown = quoteBytes(path);
        s.warnings.push_back("texture " + std::to_string(i) + " " +
                             (path.empty() ? std::string("(no file name)")
                                           : shown.substr(1, shown.size() - 2)) +
                             " not loaded: " + why);
    }
    return s;
}

std::vector<Link> links(const Scene &s)
{
    const MapModel &m = s.model;
    std::vector<Link> out;
    const auto centre = [&s](const Rect &r) {
        return Pt{s.px(double(r.x) + double(r.w) / 2), s.py(double(r.y) + double(r.h) / 2)};
    };
    for (size_t i = 0; i < m.triggers.size(); ++i) {
        const TriggerRec &t = m.triggers[i];
        if (!s.drawsTrigger(t))
            continue;
        Link l;
        l.trigger = i;
        l.from = centre(t.r);
        if (t.hasPanel) {
            l.colour = DOOR_LINK;
            const bool known = t.panelId >= 0 && t.panelId < m.panelIds;
            l.broken = !known || m.panels[size_t(t.panelId)].r.w <= 0 ||
                       m.panels[size_t(t.panelId)].r.h <= 0;
            if (!l.broken)
                l.to = centre(m.panels[size_t(t.panelId)].r);
        } else if (s.drawsTarget(t)) {
            l.colour = SWITCH_LINK;
            l.broken = t.target.w <= 0 || t.target.h <= 0;
            if (!l.broken)
                l.to = centre(t.target);
        } else
            continue;
        if (l.broken)
            l.colour = BROKEN;
        out.push_back(l);
    }
    // Links between the same two points: the second one step to one side,
    // the third to the other, and so on.
    std::map<std::array<int64_t, 4>, int> seen;
    for (Link &l : out) {
        if (l.broken)
            continue;
        const std::array<int64_t, 4> key{std::llround(l.from.x), std::llround(l.from.y),
                                         std::llround(l.to.x), std::llround(l.to.y)};
        const int n = seen[key]++;
        if (n == 0)
            continue;
        const double dx = l.to.x - l.from.x, dy = l.to.y - l.from.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        const double step = double((n + 1) / 2) * (LINK_WIDTH + 2) * (n % 2 ? 1 : -1);
        const double ox = len > 0 ? -dy / len * step : step, oy = len > 0 ? dx / len * step : 0;
        l.from = {l.from.x + ox, l.from.y + oy};
        l.to = {l.to.x + ox, l.to.y + oy};
    }
    return out;
}

namespace {

Pt direction(const Link &l)
{
    const double dx = l.to.x - l.from.x, dy = l.to.y - l.from.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    return len > 0 ? Pt{dx / len, dy / len} : Pt{1, 0};
}

} // namespace

std::vector<Pt> arrowHead(const Link &l)
{
    const Pt d = direction(l);
    const Pt base{l.to.x - d.x * ARROW_LENGTH, l.to.y - d.y * ARROW_LENGTH};
    return {l.to, {base.x - d.y * ARROW_HALF, base.y + d.x * ARROW_HALF},
            {base.x + d.y * ARROW_HALF, base.y - d.x * ARROW_HALF}};
}

Pt lineEnd(const Link &l)
{
    const Pt d = direction(l);
    const double dx = l.to.x - l.from.x, dy = l.to.y - l.from.y;
    // A link shorter than its arrowhead is all arrowhead.
    const double back = std::min(ARROW_LENGTH - 1, std::sqrt(dx * dx + dy * dy));
    return {l.to.x - d.x * back, l.to.y - d.y * back};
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
