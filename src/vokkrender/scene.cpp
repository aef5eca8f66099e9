#include "vokkrender/scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

#include "common/quote.h"
#include "format/format.h"
#include "vokkrender/texture.h"

namespace zarn2vokk {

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
    void add(const MapRect &r) { add(double(r.x), double(r.y), double(r.w), double(r.h)); }
};

int64_t entryWidth(const LegendEntry &e, int ui)
{
    return (16 + int64_t(e.label.size()) * GLYPH_ADVANCE + 12) * ui;
}

int64_t clampWidth(double width) { return width > 1e12 ? int64_t(1e12) : int64_t(width); }

// Entries in rows across a picture `width` pixels wide, from `top` down.
std::vector<LegendEntry> placeLegend(std::vector<LegendEntry> entries, int ui, int64_t width,
                                     int64_t top)
{
    const int64_t left = 4 * ui;
    int64_t x = left, y = top + 2 * ui;
    for (LegendEntry &e : entries) {
        const int64_t ew = entryWidth(e, ui);
        if (x > left && x + ew > width) {
            x = left;
            y += LEGEND_ROW * ui;
        }
        e.x = x;
        e.y = y;
        x += ew;
    }
    return entries;
}

// Adds an entry unless one of that label is there already.
void once(std::vector<LegendEntry> &e, LegendEntry entry)
{
    for (const LegendEntry &have : e)
        if (have.label == entry.label)
            return;
    e.push_back(std::move(entry));
}

}  // namespace

std::vector<LegendEntry> legendEntries(const Scene &s)
{
    using S = LegendEntry::Swatch;
    const MapModel &m = s.model;
    const Options &o = s.options;
    std::vector<LegendEntry> e;
    if (o.shows(Hide::panels)) {
        bool seen[10] = {}, hidden = false, missing = false, sizedOnly = false;
        for (const PanelRec &p : m.panels) {
            seen[int(panelKind(p.typ))] = true;
            hidden = hidden || s.panelHidden(p);
            if (s.panelMissing(p) && p.r.w > 0 && p.r.h > 0) {
                // Hatched alike; the legend tells the page's undecodable
                // formats apart from images that are missing or broken.
                if (p.tex >= 0 && size_t(p.tex) < s.sizedOnly.size() && s.sizedOnly[size_t(p.tex)])
                    sizedOnly = true;
                else
                    missing = true;
            }
        }
        for (PanelKind k : {PanelKind::wall, PanelKind::back, PanelKind::fore, PanelKind::step,
                            PanelKind::water, PanelKind::acid, PanelKind::lift, PanelKind::door,
                            PanelKind::blockmon, PanelKind::other})
            if (seen[int(k)]) {
                // A flat swatch as the panel looks, its tint laid over it.
                Rgba c = panelColour(k);
                const Rgba tint = panelTint(k);
                if (!panelOutlined(k) && tint.a > 0)
                    c = {mix(tint.r, c.r, tint.a), mix(tint.g, c.g, tint.a),
                         mix(tint.b, c.b, tint.a), 255};
                e.push_back({panelOutlined(k) ? S::outlined : S::flat, c, panelKindName(k)});
            }
        if (hidden)
            e.push_back({S::hidden, panelColour(PanelKind::wall), "hidden"});
        if (missing)
            e.push_back({S::hatch, panelColour(PanelKind::wall), "no image"});
        if (sizedOnly)
            e.push_back({S::hatch, panelColour(PanelKind::wall), "sized by header, not drawn"});
    }
    bool targets = false, disabled = false, closing = false, opening = false, broken = false,
         teleports = false, use = false, shot = false, monster = false;
    if (o.shows(Hide::triggers) || o.shows(Hide::links)) {
        // In a fixed order, whatever the map's order.
        static const std::pair<int32_t, bool> kinds[] = {
            {TRIGGER_OPENDOOR, false}, {TRIGGER_CLOSEDOOR, false}, {TRIGGER_DOOR, false},
            {TRIGGER_DOOR5, false},    {TRIGGER_CLOSETRAP, false}, {TRIGGER_TRAP, false},
            {TRIGGER_LIFTUP, false},   {TRIGGER_LIFTDOWN, false},  {TRIGGER_LIFT, false},
            {TRIGGER_PRESS, false},    {TRIGGER_PRESS, true},      {TRIGGER_ON, false},
            {TRIGGER_OFF, false},      {TRIGGER_ONOFF, false},     {TRIGGER_EXIT, false},
            {TRIGGER_TELEPORT, false}, {TRIGGER_DAMAGE, false},    {TRIGGER_NONE, false}};
        std::vector<bool> present(std::size(kinds), false);
        // The kind entry of each type and randomness met, looked up once.
        std::vector<std::pair<std::pair<int32_t, bool>, size_t>> kindOf;
        for (const TriggerRec &t : m.triggers) {
            if (!s.drawsTrigger(t))
                continue;
            const std::pair<int32_t, bool> key{t.typ, t.random};
            auto known = std::find_if(kindOf.begin(), kindOf.end(),
                                      [&key](const auto &k) { return k.first == key; });
            if (known == kindOf.end()) {
                const std::string label = triggerLook(t.typ, t.random).label;
                size_t i = 0;
                while (i < std::size(kinds) &&
                       label != triggerLook(kinds[i].first, kinds[i].second).label)
                    ++i;
                kindOf.push_back({key, i});
                known = kindOf.end() - 1;
            }
            if (known->second < std::size(kinds))
                present[known->second] = true;
            targets = targets || s.drawsTarget(t);
            const int64_t a = t.act;
            use = use || (a & ACTIVATE_PLAYERPRESS);
            shot = shot || (a & ACTIVATE_SHOT);
            monster = monster || (a & (ACTIVATE_MONSTERCOLLIDE | ACTIVATE_MONSTERPRESS));
            disabled = disabled || !t.enabled;
            teleports = teleports || t.hasDestination;
        }
        if (o.shows(Hide::triggers))
            for (size_t i = 0; i < std::size(kinds); ++i)
                if (present[i]) {
                    const TriggerLook l = triggerLook(kinds[i].first, kinds[i].second);
                    LegendEntry entry{S::trigger, l.colour, l.label};
                    entry.glyph = l.glyph;
                    e.push_back(entry);
                }
        if (o.shows(Hide::triggers) && disabled) {
            LegendEntry entry{S::trigger, {200, 200, 200, 255}, "disabled"};
            entry.dashed = true;
            e.push_back(entry);
        }
        if (o.shows(Hide::triggers) && targets)
            e.push_back({S::target, SWITCH_TARGET, "switch target"});
        // How triggers are set off, where the map has them so.
        const struct {
            bool present;
            const char *label;
        } ways[] = {{use, "USE: the use key"}, {shot, "SHOT: a shot"}, {monster, "MON: a monster"}};
        if (o.shows(Hide::triggers))
            for (const auto &w : ways)
                if (w.present)
                    e.push_back({S::tag, LABEL_BACK, w.label});
    }
    if (o.shows(Hide::links)) {
        forEachLink(
            s,
            [&](const Link &l) {
                broken = broken || l.broken;
                closing = closing || (!l.broken && l.dashed);
                opening = opening || (!l.broken && !l.dashed && !l.destination);
            },
            false);
        if (opening)
            e.push_back({S::line, {220, 220, 220, 255}, "link"});
        if (closing) {
            LegendEntry entry{S::line, {220, 220, 220, 255}, "closing link"};
            entry.dashed = true;
            e.push_back(entry);
        }
        if (teleports)
            e.push_back({S::ring, triggerLook(TRIGGER_TELEPORT, false).colour, "destination"});
        if (broken)
            e.push_back({S::cross, BROKEN, "broken link"});
    }
    // Items and areas by type, each look once.
    const auto marks = [&e](const std::vector<PointRec> &points, Look (*lookOf)(int64_t)) {
        std::vector<bool> seen(256, false);
        for (const PointRec &p : points)
            seen[size_t(p.typ) & 255] = true;
        for (size_t typ = 0; typ < 256; ++typ)
            if (seen[typ]) {
                const Look l = lookOf(int64_t(typ));
                once(e, {S::marker, l.colour, l.label, l.shape});
            }
    };
    if (o.shows(Hide::items))
        marks(m.items, itemLook);
    if (o.shows(Hide::areas))
        marks(m.areas, areaLook);
    return e;
}

int64_t legendMinWidth(const std::vector<LegendEntry> &entries, int ui)
{
    int64_t most = 0;
    for (const LegendEntry &e : entries)
        most = std::max(most, 4 * ui + entryWidth(e, ui));
    return most;
}

int64_t legendHeight(const std::vector<LegendEntry> &entries, int ui, double width)
{
    // Rows never depend on more than the entries' widths, so a huge picture
    // costs no more than a narrow one.
    const std::vector<LegendEntry> e = placeLegend(entries, ui, clampWidth(width), 0);
    return e.empty() ? 0 : e.back().y + (LEGEND_ROW + 2) * ui;
}

int64_t legendWidth(const std::vector<LegendEntry> &entries, int ui, double width)
{
    int64_t most = 0;
    for (const LegendEntry &e : placeLegend(entries, ui, clampWidth(width), 0))
        most = std::max(most, e.x + entryWidth(e, ui));
    return most;
}

int uiFactor(double width) { return width < 900 ? 1 : width < 3000 ? 2 : 3; }

std::string pixelLimitText(const PixelLimit &limit)
{
    std::string text = "the picture would be " + dimension(limit.width) + " x " +
                       dimension(limit.height) + " pixels";
    if (limit.fits <= 0)
        return text + "; use a smaller --size";
    char b[32];
    std::snprintf(b, sizeof b, "%.3g", limit.fits);
    return text + "; --scale " + b + " fits";
}

int64_t Scene::firstPixelX(double x) const { return int64_t(std::ceil(px(x) - 0.5)); }
int64_t Scene::firstPixelY(double y) const { return int64_t(std::ceil(py(y) - 0.5)); }

bool Scene::panelHidden(const PanelRec &p) const { return (p.flags & PANEL_FLAG_HIDE) != 0; }

const Image *Scene::panelImage(const PanelRec &p) const
{
    if (panelHidden(p) || p.tex < 0 || size_t(p.tex) >= images.size() ||
        images[imageId(p)].width == 0)
        return nullptr;
    return &images[imageId(p)];
}

bool Scene::panelMissing(const PanelRec &p) const
{
    return !panelHidden(p) && panelImage(p) == nullptr;
}

Scene makeScene(const MapModel &m, const Options &o)
{
    Scene s{m, o};
    // Only textures that some drawn panel shows are loaded: a panel of no
    // area shows none.
    s.images.resize(m.textures.size());
    s.imageOf.resize(m.textures.size());
    s.sizedOnly.resize(m.textures.size());
    for (size_t i = 0; i < s.imageOf.size(); ++i)
        s.imageOf[i] = i;
    ImageFiles files(o.textures, !o.texturesAnywhere, o.decodingBudget);
    std::vector<std::string> reasons(m.textures.size());
    std::vector<bool> wanted(m.textures.size(), false);
    if (o.shows(Hide::panels))
        for (const PanelRec &p : m.panels)
            if (!s.panelHidden(p) && p.r.w > 0 && p.r.h > 0 && p.tex >= 0 &&
                size_t(p.tex) < wanted.size())
                wanted[size_t(p.tex)] = true;
    for (size_t i = 0; i < m.textures.size(); ++i) {
        if (!wanted[i])
            continue;
        const std::string path = texturePath(m.textures[i], o.textures);
        std::string why;
        if (path.empty())
            why = "the name holds a zero byte or is empty";
        else if (!o.texturesAnywhere)
            why = outsideTextureFolder(m.textures[i]);
        if (why.empty()) {
            size_t same = i;
            bool sizedOnly = false;
            const bool loaded = loadImage(path, i, files, same, s.images[i], why, sizedOnly);
            s.imageOf[i] = same;
            s.sizedOnly[i] = same != i ? bool(s.sizedOnly[same]) : sizedOnly;
            if (same != i)
                why = reasons[same];
            else
                reasons[i] = why;
            if (loaded && why.empty())
                continue;
        }
        s.images[i] = Image{};
        // The path's bytes as vokkdump shows a name, without the quotes.
        const std::string shown = quoteBytes(path);
        s.warnings.push_back(
            "texture " + std::to_string(i) + " " +
            (path.empty() ? std::string("(no file name)") : shown.substr(1, shown.size() - 2)) +
            " not loaded: " + why);
    }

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
        if (t.hasDestination)
            box.add(double(t.destX), double(t.destY), 0, 0);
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
    else {
        const double fit = double(DEFAULT_FIT) / longest;
        if (fit < 1)
            s.scale = std::max(fit, MIN_DEFAULT_SCALE);
        else
            s.scale = std::max(
                1.0, std::min(std::floor(fit), std::ceil(double(MIN_DEFAULT_WIDTH) / spanX)));
    }
    const auto side = [](double span, double scale) {
        return std::max(1.0, std::ceil(span * scale - 1e-9));
    };
    bool legend = o.shows(Hide::legend);
    // The legend is laid out across the map's width, or across N for --size,
    // which holds the whole picture: the map shrinks to leave the legend's
    // rows room, and the legend is left out when N is too small for it.
    // Its entries depend on the links, which depend on the scale only by
    // where they lie, not by whether they are there.
    const std::vector<LegendEntry> entries = legend ? legendEntries(s) : std::vector<LegendEntry>{};
    legend = legend && !entries.empty();
    double layout = 0;
    if (legend && o.size > 0) {
        const double n = double(o.size);
        s.ui = uiFactor(n);
        const double room = n - double(legendHeight(entries, s.ui, n));
        if (n < double(legendMinWidth(entries, s.ui)) || room < 1)
            legend = false;
        else {
            layout = n;
            s.scale = std::min(n / spanX, room / spanY);
        }
    }
    // The picture at a scale: the map's part, the ui factor, and the whole.
    struct Placed {
        double w, h, width, height, layout;
        int ui;
        bool fits;
    };
    const auto place = [&](double scale, bool withLegend) {
        Placed p{side(spanX, scale), side(spanY, scale), 0, 0, layout, s.ui, false};
        if (layout == 0)
            p.ui = uiFactor(p.w);
        p.width = p.w;
        p.height = p.h;
        if (withLegend) {
            if (p.layout == 0)
                p.layout = std::max(p.w, double(legendMinWidth(entries, p.ui)));
            p.width = std::max(p.w, double(legendWidth(entries, p.ui, p.layout)));
            p.height = p.h + double(legendHeight(entries, p.ui, p.layout));
        }
        p.fits = p.width <= MAX_SIDE && p.height <= MAX_SIDE && p.width * p.height <= MAX_PIXELS;
        return p;
    };
    // The largest scale below `from`, to three significant digits, at which
    // the picture fits: a smaller scale never makes a larger picture.
    const auto fitting = [&](double from, bool withLegend) {
        double lo = 0, hi = from;
        for (int i = 0; i < 200 && hi - lo > hi * 1e-4; ++i) {
            const double mid = lo > 0 ? std::sqrt(lo * hi) : hi / 1024;
            (place(mid, withLegend).fits ? lo : hi) = mid;
        }
        if (lo <= 0)
            return 0.0;
        const double unit = std::pow(10.0, std::floor(std::log10(lo)) - 2);
        const double round = std::floor(lo / unit) * unit;
        return place(round, withLegend).fits ? round : lo;
    };
    Placed placed = place(s.scale, legend);
    if (!placed.fits) {
        if (o.scale > 0 && o.size <= 0)
            throw PixelLimitError({placed.width, placed.height, fitting(s.scale, legend)});
        if (o.size > 0)
            throw PixelLimitError({placed.width, placed.height, 0});
        // The default shrinks the map as far as it takes, and leaves the
        // legend out only when even a dot of a map would not fit beside it.
        double scale = fitting(s.scale, legend);
        if (scale <= 0 && legend) {
            legend = false;
            scale = fitting(s.scale, false);
        }
        if (scale <= 0)
            throw PixelLimitError({placed.width, placed.height, 0});
        s.scale = scale;
        placed = place(s.scale, legend);
    }
    const double w = placed.w, h = placed.h, width = placed.width, height = placed.height;
    s.ui = placed.ui;
    layout = placed.layout;
    s.mark = std::max(s.scale, MIN_MARK);
    s.mapWidth = int64_t(w);
    s.mapHeight = int64_t(h);
    s.width = int64_t(width);
    s.height = int64_t(height);
    if (legend)
        s.legend = placeLegend(entries, s.ui, int64_t(layout), s.mapHeight);
    if (o.shows(Hide::triggers) && o.shows(Hide::aux))
        s.steps = auxSteps(m);
    return s;
}

namespace {

// Trigger i's link as it is before links on one another are set apart;
// false when it has none.
bool baseLink(const Scene &s, size_t i, Link &l)
{
    const MapModel &m = s.model;
    const auto centre = [&s](const MapRect &r) {
        return Pt{s.px(double(r.x) + double(r.w) / 2), s.py(double(r.y) + double(r.h) / 2)};
    };
    const TriggerRec &t = m.triggers[i];
    if (!s.drawsTrigger(t))
        return false;
    const TriggerLook look = triggerLook(t.typ, t.random);
    l = Link{};
    l.trigger = i;
    l.from = centre(t.r);
    l.colour = look.colour;
    l.size = s.ui;
    if (t.hasPanel) {
        l.dashed = look.closes;
        const bool known = t.panelId >= 0 && t.panelId < m.panelIds;
        const PanelRec p = known ? m.panels.at(size_t(t.panelId)) : PanelRec{};
        l.broken = !known || p.r.w <= 0 || p.r.h <= 0;
        if (!l.broken)
            l.to = centre(p.r);
    } else if (s.drawsTarget(t)) {
        l.broken = t.target.w <= 0 || t.target.h <= 0;
        if (!l.broken)
            l.to = centre(t.target);
    } else if (t.hasDestination) {
        l.destination = true;
        l.to = {s.px(double(t.destX)), s.py(double(t.destY))};
    } else
        return false;
    if (l.broken)
        l.colour = BROKEN;
    return true;
}

using LinkKey = std::array<int64_t, 4>;
LinkKey linkKey(const Link &l)
{
    return {std::llround(l.from.x), std::llround(l.from.y), std::llround(l.to.x),
            std::llround(l.to.y)};
}

}  // namespace

LinkSpread spreadLinks(const Scene &s)
{
    const size_t n = s.model.triggers.size();
    Link l;
    // Links between the same two points (rounded): the second one step to
    // one side, the third to the other, and so on. Found by sorting the
    // links by a hash of their ends, 16 bytes each, then telling the ends
    // apart within each run of one hash, so that no link is held.
    struct Keyed {
        uint64_t hash;
        uint32_t trigger;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(n);  // at most one a trigger: never grown, never held twice
    for (size_t i = 0; i < n; ++i)
        if (baseLink(s, i, l) && !l.broken) {
            uint64_t h = 1469598103934665603ull;
            for (const int64_t v : linkKey(l))
                h = (h ^ uint64_t(v)) * 1099511628211ull;
            keyed.push_back({h, uint32_t(i)});
        }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        return a.hash != b.hash ? a.hash < b.hash : a.trigger < b.trigger;
    });
    LinkSpread spread;
    auto &nth = spread.nth;  // trigger, how many before it share its ends
    for (size_t a = 0; a < keyed.size();) {
        size_t b = a + 1;
        while (b < keyed.size() && keyed[b].hash == keyed[a].hash)
            ++b;
        if (b - a > 1) {
            std::vector<std::pair<LinkKey, uint32_t>> run;
            for (size_t k = a; k < b; ++k) {
                baseLink(s, keyed[k].trigger, l);
                run.push_back({linkKey(l), keyed[k].trigger});
            }
            std::sort(run.begin(), run.end());
            for (size_t k = 1; k < run.size(); ++k)
                if (run[k].first == run[k - 1].first)
                    nth.push_back(
                        {run[k].second, nth.empty() || nth.back().first != run[k - 1].second
                                            ? 1u
                                            : nth.back().second + 1});
        }
        a = b;
    }
    std::sort(nth.begin(), nth.end());
    nth.shrink_to_fit();
    return spread;
}

bool linkOf(const Scene &s, const LinkSpread &spread, size_t i, Link &l)
{
    if (!baseLink(s, i, l))
        return false;
    const auto &nth = spread.nth;
    const auto at =
        std::lower_bound(nth.begin(), nth.end(), std::pair<uint32_t, uint32_t>{uint32_t(i), 0});
    const uint32_t times = at != nth.end() && at->first == i ? at->second : 0;
    if (times > 0) {
        const double dx = l.to.x - l.from.x, dy = l.to.y - l.from.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        const double step =
            double((times + 1) / 2) * (LINK_WIDTH + 2) * l.size * (times % 2 ? 1 : -1);
        const double ox = len > 0 ? -dy / len * step : step, oy = len > 0 ? dx / len * step : 0;
        l.from = {l.from.x + ox, l.from.y + oy};
        l.to = {l.to.x + ox, l.to.y + oy};
    }
    return true;
}

void forEachLink(const Scene &s, const std::function<void(const Link &)> &f, bool apart)
{
    const size_t n = s.model.triggers.size();
    Link l;
    if (!apart) {
        for (size_t i = 0; i < n; ++i)
            if (baseLink(s, i, l))
                f(l);
        return;
    }
    const LinkSpread spread = spreadLinks(s);
    for (size_t i = 0; i < n; ++i)
        if (linkOf(s, spread, i, l))
            f(l);
}

std::vector<Link> links(const Scene &s)
{
    std::vector<Link> out;
    forEachLink(s, [&out](const Link &l) { out.push_back(l); });
    return out;
}

namespace {

Pt direction(const Link &l)
{
    const double dx = l.to.x - l.from.x, dy = l.to.y - l.from.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    return len > 0 ? Pt{dx / len, dy / len} : Pt{1, 0};
}

}  // namespace

std::vector<Pt> arrowHead(const Link &l)
{
    const Pt d = direction(l);
    const double length = ARROW_LENGTH * l.size, half = ARROW_HALF * l.size;
    const Pt base{l.to.x - d.x * length, l.to.y - d.y * length};
    return {l.to,
            {base.x - d.y * half, base.y + d.x * half},
            {base.x + d.y * half, base.y - d.x * half}};
}

Pt lineEnd(const Link &l)
{
    const Pt d = direction(l);
    const double dx = l.to.x - l.from.x, dy = l.to.y - l.from.y;
    // The line's round end just touches the arrowhead's base, so that the
    // two never lie on one another (translucent, they would show darker
    // there). A link shorter than its arrowhead is all arrowhead.
    const double back =
        std::min((ARROW_LENGTH + LINK_WIDTH / 2) * l.size, std::sqrt(dx * dx + dy * dy));
    return {l.to.x - d.x * back, l.to.y - d.y * back};
}

void forEachDash(const Link &l, const std::function<void(const Pt &, const Pt &)> &f, double top,
                 double bottom)
{
    const Pt end = lineEnd(l), d = direction(l);
    const double len = std::hypot(end.x - l.from.x, end.y - l.from.y);
    const double on = 4 * l.size, period = 7 * l.size;
    // A very long link (a teleport across a huge map) keeps its last dashes.
    const double first = std::max(0.0, len - period * 100000);
    if (!(len > first))
        return;  // none, or not a number
    // Dash k starts at first + k period, so that the dashes between two
    // heights are found without a walk of those before them.
    double k0 = 0, k1 = std::ceil((len - first) / period);
    if (top <= bottom && d.y != 0) {
        double a0 = (top - l.from.y) / d.y, a1 = (bottom - l.from.y) / d.y;
        if (a0 > a1)
            std::swap(a0, a1);
        // A dash from a to a + on meets the heights when a <= a1 and
        // a + on >= a0; a dash more on each side for the rounding.
        k0 = std::max(k0, std::floor((a0 - on - first) / period) - 1);
        k1 = std::min(k1, std::ceil((a1 - first) / period) + 1);
    }
    for (double k = k0; k <= k1; ++k) {
        const double a = first + k * period;
        if (!(a < len))
            break;
        const double b = std::min(len, a + on);
        f({l.from.x + d.x * a, l.from.y + d.y * a}, {l.from.x + d.x * b, l.from.y + d.y * b});
    }
}

std::vector<std::pair<Pt, Pt>> dashes(const Link &l)
{
    std::vector<std::pair<Pt, Pt>> out;
    forEachDash(l, [&out](const Pt &a, const Pt &b) { out.push_back({a, b}); });
    return out;
}

Glyph triggerGlyph(const Scene &s, const TriggerRec &t)
{
    const auto [x0, y0, x1, y1] = s.pixels(t.r);
    const int64_t room = std::min(x1 - x0, y1 - y0);
    if (room < 2 * GLYPH_HEIGHT || triggerLook(t.typ, t.random).glyph == 0)
        return {};
    const int size = int(std::min<int64_t>(room / (3 * GLYPH_HEIGHT) + 1, 4 * s.ui));
    return {(x0 + x1 - 5 * size) / 2, (y0 + y1 - GLYPH_HEIGHT * size) / 2, size};
}

Glyph delayPlace(const Scene &s, const TriggerRec &t, const std::string &label)
{
    const auto [x0, y0, x1, y1] = s.pixels(t.r);
    const int size = s.ui;
    const int64_t w = (int64_t(label.size()) * GLYPH_ADVANCE + 1) * size;
    if (label.empty() || x1 - x0 < w + 2 || y1 - y0 < (GLYPH_HEIGHT + 2) * size + 2)
        return {};
    // In the area's bottom left corner, clear of the glyph in its middle.
    return {x0 + 1 + size, y1 - 1 - (GLYPH_HEIGHT + 1) * size, size};
}

namespace {

// A trigger's area in pixels, the size labels start from, and whether its
// middle is free (no glyph, no delay label there).
struct Room {
    int64_t x0, y0, x1, y1;
    int ui;
    bool middle;
};

Room roomOf(const Scene &s, const TriggerRec &t)
{
    const auto [x0, y0, x1, y1] = s.pixels(t.r);
    return {x0,   y0,
            x1,   y1,
            s.ui, triggerGlyph(s, t).size == 0 && delayPlace(s, t, delayLabel(t.wait)).size == 0};
}

// A label (white on its dark box) in the middle of the area, at the largest
// size from ui down to 1 whose box fits there: the place of a step or a tag
// in an area too small for its glyph and for a corner of its own.
Glyph middleAt(const Room &r, const std::string &label)
{
    if (!r.middle)
        return {};
    for (int size = r.ui; size >= 1; --size) {
        const int64_t w = int64_t(label.size()) * GLYPH_ADVANCE * size - size,
                      h = GLYPH_HEIGHT * size;
        // The box reaches a font pixel beyond the text on each side.
        if (r.x1 - r.x0 >= w + 2 * size && r.y1 - r.y0 >= h + 2 * size)
            return {(r.x0 + r.x1 - w) / 2, (r.y0 + r.y1 - h) / 2, size};
    }
    return {};
}

Glyph stepAt(const Room &r, const std::string &label)
{
    if (label.empty())
        return {};
    // In the top left corner, clear of the glyph in the middle, at the
    // largest size that leaves it room; else in the middle, where no glyph is.
    for (int size = r.ui; size >= 1; --size)
        if (std::min(r.x1 - r.x0, r.y1 - r.y0) >= 40 * size)
            return {r.x0 + 1 + size, r.y0 + 1 + size, size};
    return middleAt(r, label);
}

Glyph tagAt(const Room &r, const std::string &label, const std::string &step)
{
    if (label.empty())
        return {};
    // In the top right corner, clear of the glyph in the middle and of the
    // step number at the left, at the largest size that leaves them room;
    // else in the middle, where no glyph and no step number is.
    const Glyph at = stepAt(r, step);
    // The right edge of the step number's dark box, when there is one.
    const int64_t stepEnd =
        at.size > 0 ? at.x + (int64_t(step.size()) * GLYPH_ADVANCE) * at.size : r.x0;
    for (int size = r.ui; size >= 1; --size) {
        const int64_t w = int64_t(label.size()) * GLYPH_ADVANCE * size, x = r.x1 - 1 - w;
        if (std::min(r.x1 - r.x0, r.y1 - r.y0) >= 40 * size && r.x1 - r.x0 >= w + 12 * size &&
            x - size >= stepEnd)
            return {x, r.y0 + 1 + size, size};
    }
    return at.size > 0 ? Glyph{} : middleAt(r, label);
}

}  // namespace

Glyph stepPlace(const Scene &s, const TriggerRec &t, const std::string &label)
{
    return label.empty() ? Glyph{} : stepAt(roomOf(s, t), label);
}

Glyph activationPlace(const Scene &s, const TriggerRec &t, const std::string &label,
                      const std::string &step)
{
    return label.empty() ? Glyph{} : tagAt(roomOf(s, t), label, step);
}

Glyph zoomedLabel(const Scene &s, const TriggerRec &t, bool tag, const std::string &label,
                  const std::string &step, int zoom)
{
    if (label.empty())
        return {};
    // The area's pixels once the picture is zoomed 2^zoom times, held far
    // inside int64_t whatever the map's coordinates.
    const double f = std::ldexp(1.0, zoom);
    const auto at = [f](double v) {
        return int64_t(std::ceil(std::clamp(v * f, -1e15, 1e15) - 0.5));
    };
    // Corners only: at a zoom that leaves a corner room, the glyph is back
    // in the middle.
    const Room r{at(s.px(double(t.r.x))),
                 at(s.py(double(t.r.y))),
                 at(s.px(double(t.r.x + t.r.w))),
                 at(s.py(double(t.r.y + t.r.h))),
                 1,
                 false};
    return tag ? tagAt(r, label, step) : stepAt(r, label);
}

int labelZoom(const Scene &s, const TriggerRec &t, bool tag, const std::string &label,
              const std::string &step)
{
    for (int zoom = 1; zoom <= MAX_LABEL_ZOOM && !label.empty(); ++zoom)
        if (zoomedLabel(s, t, tag, label, step, zoom).size > 0)
            return zoom;
    return 0;
}

bool glyphBox(const Scene &s, const TriggerRec &t, double &x0, double &y0, double &x1, double &y1)
{
    const Glyph g = triggerGlyph(s, t);
    if (g.size <= 0)
        return false;
    x0 = double(g.x - g.size);
    y0 = double(g.y - g.size);
    x1 = double(g.x + 6 * g.size);
    y1 = double(g.y + (GLYPH_HEIGHT + 1) * g.size);
    return true;
}

namespace {

constexpr double MARKER_CELL = 64;  // picture pixels
constexpr int MARKER_PUSHES = 16;   // a marker pushed on past at most that many boxes a way

int64_t cellOf(double v) { return int64_t(std::floor(std::clamp(v, -1e15, 1e15) / MARKER_CELL)); }

}  // namespace

MarkerPlaces::MarkerPlaces(const Scene &s) : s_(s)
{
    if (!s.options.shows(Hide::triggers))
        return;
    for (const TriggerRec &t : s.model.triggers) {
        Box b{};
        if (s.drawsTrigger(t) && glyphBox(s, t, b.x0, b.y0, b.x1, b.y1))
            add(b, boxes_);
    }
    if (boxes_.empty())
        return;  // nothing to keep clear: every marker where it belongs
    placeAll(s.model.items, itemLook, items_);
    placeAll(s.model.areas, areaLook, areas_);
}

void MarkerPlaces::add(const Box &b, std::vector<Box> &boxes)
{
    for (int64_t cy = cellOf(b.y0); cy <= cellOf(b.y1); ++cy)
        for (int64_t cx = cellOf(b.x0); cx <= cellOf(b.x1); ++cx)
            cells_[{cx, cy}].push_back(uint32_t(boxes.size()));
    boxes.push_back(b);
}

double MarkerPlaces::reach(const Shape &shape) const
{
    double r = shape.disc;
    for (const auto &poly : shape.polygons)
        for (const Pt &q : poly)
            r = std::max({r, std::fabs(q.x), std::fabs(q.y)});
    return r + s_.rim();
}

const MarkerPlaces::Box *MarkerPlaces::hit(double cx, double cy, double r) const
{
    for (int64_t y = cellOf(cy - r); y <= cellOf(cy + r); ++y)
        for (int64_t x = cellOf(cx - r); x <= cellOf(cx + r); ++x) {
            const auto c = cells_.find({x, y});
            if (c == cells_.end())
                continue;
            for (const uint32_t i : c->second) {
                const Box &b = boxes_[i];
                if (cx + r > b.x0 && cx - r < b.x1 && cy + r > b.y0 && cy - r < b.y1)
                    return &b;
            }
        }
    return nullptr;
}

void MarkerPlaces::placeAll(const std::vector<PointRec> &points, Look (*lookOf)(int64_t),
                            std::vector<std::pair<uint32_t, Pt>> &moved)
{
    const size_t glyphs = boxes_.size();
    for (size_t i = 0; i < points.size(); ++i) {
        const PointRec &p = points[i];
        const double cx = s_.px(double(p.x) + ITEM_SIZE / 2.0),
                     cy = s_.py(double(p.y) + ITEM_SIZE / 2.0);
        const double r = reach(scaled(lookOf(p.typ).shape, s_.mark));
        Pt best{cx, cy};
        const Box *first = hit(cx, cy, r);
        // Only a glyph moves a marker; markers may lie on one another as
        // the map has them.
        if (first != nullptr && size_t(first - boxes_.data()) < glyphs) {
            double moved_ = 1e300;
            // Each way out, pushed on past whatever lies there, a few times:
            // where glyphs and markers crowd, no farther (the marker stays
            // where the map has it when no way is clear by then).
            for (int way = 0; way < 4; ++way) {
                Pt q{cx, cy};
                int pushes = 0;
                for (const Box *b = first; b != nullptr && pushes < MARKER_PUSHES &&
                                           std::fabs(q.x - cx) + std::fabs(q.y - cy) < moved_;
                     ++pushes) {
                    q = way == 0   ? Pt{b->x0 - r, q.y}
                        : way == 1 ? Pt{b->x1 + r, q.y}
                        : way == 2 ? Pt{q.x, b->y0 - r}
                                   : Pt{q.x, b->y1 + r};
                    b = hit(q.x, q.y, r);
                    if (b == nullptr && std::fabs(q.x - cx) + std::fabs(q.y - cy) < moved_) {
                        moved_ = std::fabs(q.x - cx) + std::fabs(q.y - cy);
                        best = q;
                    }
                }
            }
            if (moved_ < 1e300)
                moved.push_back({uint32_t(i), best});
        }
        add({best.x - r, best.y - r, best.x + r, best.y + r}, boxes_);
    }
}

Pt MarkerPlaces::at(const std::vector<PointRec> &points,
                    const std::vector<std::pair<uint32_t, Pt>> &moved, size_t i) const
{
    const auto m =
        std::lower_bound(moved.begin(), moved.end(), i,
                         [](const std::pair<uint32_t, Pt> &e, size_t n) { return e.first < n; });
    if (m != moved.end() && m->first == i)
        return m->second;
    return {s_.px(double(points[i].x) + ITEM_SIZE / 2.0),
            s_.py(double(points[i].y) + ITEM_SIZE / 2.0)};
}

std::vector<int> auxSteps(const MapModel &m)
{
    const size_t n = m.triggers.size();
    std::vector<int> steps(n, 0);
    // The strip's triggers by 32-pixel column, so that a target area meets
    // only its neighbours: (column, trigger) pairs, sorted, one allocation;
    // one over more than 64 columns in a list of its own, met by every
    // target, so that a trigger as wide as the map costs no more than one.
    std::vector<std::pair<int64_t, size_t>> columns;
    std::vector<size_t> wide;
    for (size_t i = 0; i < n; ++i) {
        const MapRect &r = m.triggers[i].r;
        if (!isAux(m.triggers[i]) || r.w <= 0)
            continue;
        const int64_t first = r.x >> 5, last = (r.x + r.w - 1) >> 5;
        if (last - first >= 64)
            wide.push_back(i);
        else
            for (int64_t c = first; c <= last; ++c)
                columns.push_back({c, i});
    }
    std::sort(columns.begin(), columns.end());
    const auto takesIn = [](const MapRect &a, const MapRect &b) {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    };
    std::vector<size_t> now;
    for (size_t i = 0; i < n; ++i)
        if (!isAux(m.triggers[i]) && m.triggers[i].hasTarget)
            now.push_back(i);
    for (int step = 1; !now.empty() && step < 1000; ++step) {
        std::vector<size_t> next;
        for (const size_t i : now) {
            const MapRect &t = m.triggers[i].target;
            if (!m.triggers[i].hasTarget || t.w <= 0 || t.h <= 0 || t.y >= 0)
                continue;
            // Wide targets are rare; a huge one is not walked column by column.
            const int64_t first = t.x >> 5, last = (t.x + t.w - 1) >> 5;
            for (auto c = std::lower_bound(columns.begin(), columns.end(),
                                           std::pair<int64_t, size_t>{first, 0});
                 c != columns.end() && c->first <= last; ++c)
                if (const size_t j = c->second; steps[j] == 0 && takesIn(t, m.triggers[j].r)) {
                    steps[j] = step;
                    next.push_back(j);
                }
            for (const size_t j : wide)
                if (steps[j] == 0 && takesIn(t, m.triggers[j].r)) {
                    steps[j] = step;
                    next.push_back(j);
                }
        }
        now.swap(next);
    }
    return steps;
}

}  // namespace zarn2vokk
