#include "vokkrender/rasterize.h"

#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "vokkrender/texture.h"

namespace zarn2vokk {

namespace {

int64_t wrap(int64_t v, int64_t n) { return ((v % n) + n) % n; }

// Lays tile over the panel's pixels (clipped to b), each pixel the average
// of up to 8 x 8 texels spread over the map area it stands for.
void smoothTile(Canvas &c, const Scene &s, const MapRect &r, const PixelBox &b, const Image &t)
{
    const double foot = 1 / s.scale;  // map pixels per picture pixel
    const int n = int(std::min(8.0, std::ceil(foot)));
    for (int64_t y = b.y0; y < b.y1; ++y)
        for (int64_t x = b.x0; x < b.x1; ++x) {
            unsigned sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    const double u = s.minX + (double(x) + (i + 0.5) / n) * foot - double(r.x);
                    const double v = s.minY + (double(y) + (j + 0.5) / n) * foot - double(r.y);
                    const uint8_t *p =
                        &t.pixels[size_t((wrap(int64_t(std::floor(v)), t.height) * t.width +
                                          wrap(int64_t(std::floor(u)), t.width)) *
                                         4)];
                    // Weighted by alpha, so transparent texels add no colour.
                    sum[0] += unsigned(p[0]) * p[3];
                    sum[1] += unsigned(p[1]) * p[3];
                    sum[2] += unsigned(p[2]) * p[3];
                    sum[3] += p[3];
                }
            if (sum[3] == 0)
                continue;
            c.blend(x, y,
                    {uint8_t(sum[0] / sum[3]), uint8_t(sum[1] / sum[3]), uint8_t(sum[2] / sum[3]),
                     uint8_t(sum[3] / unsigned(n * n))});
        }
}

// Lays tile over the panel's pixels, repeated from the panel's corner, each
// pixel taking the texel under its centre.
void tile(Canvas &c, const Scene &s, const MapRect &r, const PixelBox &b, const Image &t)
{
    const int64_t x0 = std::max<int64_t>(b.x0, 0), x1 = std::min(b.x1, c.width());
    const int64_t y0 = std::max(b.y0, c.top()), y1 = std::min(b.y1, c.bottom());
    if (x0 >= x1 || y0 >= y1)
        return;
    if (s.options.antialias && s.scale < 1) {
        smoothTile(c, s, r, {x0, y0, x1, y1}, t);
        return;
    }
    // The texel column of each pixel column; a small panel (the most of a
    // large map) needs no allocation.
    int64_t few[64];
    std::vector<int64_t> many;
    int64_t *column = few;
    if (x1 - x0 > 64) {
        many.resize(size_t(x1 - x0));
        column = many.data();
    }
    for (int64_t x = x0; x < x1; ++x) {
        const double u = s.minX + (double(x) + 0.5) / s.scale - double(r.x);
        column[x - x0] = wrap(int64_t(std::floor(u)), t.width);
    }
    for (int64_t y = y0; y < y1; ++y) {
        const double v = s.minY + (double(y) + 0.5) / s.scale - double(r.y);
        const uint8_t *row =
            &t.pixels[size_t(wrap(int64_t(std::floor(v)), t.height) * t.width * 4)];
        for (int64_t x = x0; x < x1; ++x) {
            const uint8_t *p = row + column[x - x0] * 4;
            c.blend(x, y, {p[0], p[1], p[2], p[3]});
        }
    }
}

Rgba withAlpha(Rgba c, uint8_t a)
{
    c.a = a;
    return c;
}

// The lift's direction as an arrow at the panel's centre, also on a hidden lift.
void liftArrow(Canvas &c, const Scene &s, const PanelRec &p, const PixelBox &b)
{
    const int dir = liftDirection(p.typ);
    const double size = liftArrowSize(b.x1 - b.x0, b.y1 - b.y0, 8 * s.mark);
    if (dir >= 0 && size > 0)
        c.marker(double(b.x0 + b.x1) / 2, double(b.y0 + b.y1) / 2, arrowShape(dir, size),
                 LIFT_ARROW, s.rim());
}

void panel(Canvas &c, const Scene &s, const PanelRec &p, const Image &hatch)
{
    if (p.r.w <= 0 || p.r.h <= 0)
        return;
    const PixelBox b = s.pixels(p.r);
    const PanelKind k = panelKind(p.typ);
    if (s.panelHidden(p)) {
        c.fill(b.x0, b.y0, b.x1, b.y1, withAlpha(panelColour(k), HIDDEN_FILL_ALPHA));
        c.outline(b.x0, b.y0, b.x1, b.y1, HIDDEN_OUTLINE, true);
        liftArrow(c, s, p, b);
        return;
    }
    if (const Image *img = s.panelImage(p)) {
        tile(c, s, p.r, b, *img);
    } else {
        c.fill(b.x0, b.y0, b.x1, b.y1, panelColour(k));
        tile(c, s, p.r, b, hatch);
    }
    c.fill(b.x0, b.y0, b.x1, b.y1, panelTint(k));
    if (panelOutlined(k))
        for (int i = 0; i < PANEL_OUTLINE * s.ui; ++i)
            c.outline(b.x0 + i, b.y0 + i, b.x1 - i, b.y1 - i, panelColour(k));
    liftArrow(c, s, p, b);
}

void cross(Canvas &c, double x, double y, double size)
{
    const double a = CROSS_SIZE * size, w = CROSS_WIDTH * size;
    c.line(x - a, y - a, x + a, y + a, w, BROKEN);
    c.line(x - a, y + a, x + a, y - a, w, BROKEN);
}

void link(Canvas &c, const Link &l)
{
    if (l.broken) {
        cross(c, l.from.x, l.from.y, l.size);
        return;
    }
    const Rgba col = withAlpha(l.colour, LINK_ALPHA);
    if (l.dashed) {
        // Only the dashes that meet the canvas's rows: a band of a long link
        // costs the dashes it shows.
        const double r = LINK_WIDTH * l.size / 2 + 1;
        const double top = double(c.top()) - r, bottom = double(c.bottom()) + r;
        forEachDash(
            l,
            [&](const Pt &a, const Pt &b) {
                if (std::max(a.y, b.y) >= top && std::min(a.y, b.y) <= bottom)
                    c.line(a.x, a.y, b.x, b.y, LINK_WIDTH * l.size, col);
            },
            top, bottom);
    } else {
        const Pt end = lineEnd(l);
        c.line(l.from.x, l.from.y, end.x, end.y, LINK_WIDTH * l.size, col);
    }
    c.polygon(arrowHead(l), col);
}

// White text on a dark label, as a delay or a step is written.
void label(Canvas &c, const Glyph &g, const std::string &text)
{
    if (g.size == 0)
        return;
    c.fill(g.x - g.size, g.y - g.size, g.x + (int64_t(text.size()) * GLYPH_ADVANCE) * g.size,
           g.y + (GLYPH_HEIGHT + 1) * g.size, LABEL_BACK);
    c.text(g.x, g.y, text, {255, 255, 255, 255}, g.size);
}

void trigger(Canvas &c, const Scene &s, const TriggerRec &t, int step)
{
    const PixelBox b = s.pixels(t.r);
    const TriggerLook look = triggerLook(t.typ, t.random);
    c.fill(b.x0, b.y0, b.x1, b.y1, withAlpha(look.colour, TRIGGER_FILL_ALPHA));
    for (int i = 0; i < s.ui; ++i)
        c.outline(b.x0 + i, b.y0 + i, b.x1 - i, b.y1 - i, look.colour, !t.enabled);
    const Glyph g = triggerGlyph(s, t);
    if (g.size > 0)
        c.text(g.x, g.y, std::string(1, look.glyph), look.colour, g.size);
    const std::string delay = delayLabel(t.wait);
    label(c, delayPlace(s, t, delay), delay);
    const std::string number = step > 0 ? std::to_string(step) : "";
    label(c, stepPlace(s, t, number), number);
    const std::string way = activationLabel(t.act);
    label(c, activationPlace(s, t, way, number), way);
}

void legend(Canvas &c, const Scene &s, const Image &hatch)
{
    using S = LegendEntry::Swatch;
    c.fill(0, s.mapHeight, s.width, s.height, BACKGROUND);
    const int u = s.ui;
    const int64_t side = 12 * u;
    for (const LegendEntry &e : s.legend) {
        const int64_t x = e.x, y = e.y + 2 * u;
        const double cx = double(x) + 6.0 * u, cy = double(y) + 6.0 * u;
        switch (e.swatch) {
        case S::flat: c.fill(x, y, x + side, y + side, e.colour); break;
        case S::hidden:
            c.fill(x, y, x + side, y + side, withAlpha(e.colour, HIDDEN_FILL_ALPHA));
            c.outline(x, y, x + side, y + side, HIDDEN_OUTLINE, true);
            break;
        case S::hatch:
            c.fill(x, y, x + side, y + side, e.colour);
            for (int64_t yy = 0; yy < side; ++yy)
                for (int64_t xx = 0; xx < side; ++xx) {
                    const uint8_t *p = &hatch.pixels[size_t(
                        (((yy / u) % hatch.height) * hatch.width + (xx / u) % hatch.width) * 4)];
                    c.blend(x + xx, y + yy, {p[0], p[1], p[2], p[3]});
                }
            break;
        case S::trigger:
            c.fill(x, y, x + side, y + side, withAlpha(e.colour, TRIGGER_FILL_ALPHA));
            for (int i = 0; i < u; ++i)
                c.outline(x + i, y + i, x + side - i, y + side - i, e.colour, e.dashed);
            if (e.glyph != 0)
                c.text(x + 4 * u, y + 3 * u - u, std::string(1, e.glyph), e.colour, u);
            break;
        case S::target:
            for (int i = 0; i < u; ++i)
                c.outline(x + i, y + i, x + side - i, y + side - i, e.colour, true);
            break;
        case S::line: {
            Link l;
            l.from = {double(x), cy};
            l.to = {double(x) + 12.0 * u, cy};
            l.colour = e.colour;
            l.dashed = e.dashed;
            l.size = u;
            link(c, l);
            break;
        }
        case S::marker: c.marker(cx, cy, scaled(e.shape, u), e.colour, MARKER_RIM * u); break;
        case S::ring:
            c.ring(cx, cy, 4.5 * u, 1.5 * u, e.colour);
            c.disc(cx, cy, 1.0 * u, e.colour);
            break;
        case S::outlined:
            c.fill(x, y, x + side, y + side, withAlpha(e.colour, 112));
            for (int i = 0; i < PANEL_OUTLINE * u; ++i)
                c.outline(x + i, y + i, x + side - i, y + side - i, e.colour);
            break;
        case S::cross: cross(c, cx, cy, u); break;
        case S::tag:
            c.fill(x, y, x + side, y + side, LABEL_BACK);
            c.fill(x + 3 * u, y + 5 * u, x + 9 * u, y + 7 * u, {255, 255, 255, 255});
            break;
        }
        std::string label = e.label;  // the font's lower case is for labels such as "5 s"
        for (char &ch : label)
            ch = ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch;
        c.text(x + 16 * u, y + 3 * u, label, {230, 230, 230, 255}, u);
    }
}

// The rows a shape may touch, first and last, held to the picture; false
// for a shape that touches none of it. Generous: a band draws the shapes
// whose rows meet its own, each clipped to it.
bool rowsOf(const Scene &s, double top, double bottom, int64_t &first, int64_t &last)
{
    if (!(top <= bottom))  // not a number: everywhere, as drawing clips it
        top = -1, bottom = double(s.height);
    if (bottom < -1 || top > double(s.height))
        return false;
    first = std::max<int64_t>(0, int64_t(std::floor(std::max(top, -1.0))) - 1);
    last = std::min<int64_t>(s.height - 1,
                             int64_t(std::floor(std::min(bottom, double(s.height)))) + 1);
    return first <= last;
}

// The shapes of a kind by the bands of rows they meet, in the order they
// are drawn (by layer, then by index): those that meet a few bands listed
// in each, 4 bytes an entry, the tall ones (a link across the picture)
// once with their rows.
class Bins {
public:
    // rows(i, layer, first, last) for each shape i < n: false for one not
    // drawn, else its layer (below `layers`) and the rows it may touch.
    template <class Rows>
    Bins(size_t n, int layers, int64_t bandRows, int64_t bands, const Rows &rows);
    // Each shape that may meet band b, in order.
    template <class F> void forEach(int64_t b, const F &f) const;

private:
    struct Tall {
        uint32_t shape;
        int32_t layer, first, last;
    };
    static constexpr int64_t TALL_BANDS = 8;
    int layers_;
    int64_t bandRows_;
    // Where each band's entries of each layer start in shapes_, band by
    // band, and one past the last.
    std::vector<uint32_t> start_;
    std::vector<uint32_t> shapes_;
    std::vector<Tall> tall_;
};

template <class Rows>
Bins::Bins(size_t n, int layers, int64_t bandRows, int64_t bands, const Rows &rows)
    : layers_(layers), bandRows_(bandRows), start_(size_t(bands) * size_t(layers) + 1, 0)
{
    // Counted first, then filled: each list in one allocation of its size.
    size_t tall = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            for (size_t k = 1; k < start_.size(); ++k)
                start_[k] += start_[k - 1];
            shapes_.resize(start_.back());
            tall_.reserve(tall);
        }
        for (size_t i = 0; i < n; ++i) {
            int layer = 0;
            int64_t first = 0, last = 0;
            if (!rows(i, layer, first, last))
                continue;
            const int64_t b0 = first / bandRows, b1 = last / bandRows;
            if (b1 - b0 >= TALL_BANDS) {
                if (pass == 0)
                    ++tall;
                else
                    tall_.push_back({uint32_t(i), layer, int32_t(first), int32_t(last)});
                continue;
            }
            for (int64_t b = b0; b <= b1; ++b) {
                const size_t list = size_t(b) * size_t(layers) + size_t(layer);
                if (pass == 0)
                    ++start_[list + 1];
                else
                    shapes_[start_[list]++] = uint32_t(i);
            }
        }
    }
    // The fill moved each start to the next list's; back to its own.
    for (size_t k = start_.size() - 1; k > 0; --k)
        start_[k] = start_[k - 1];
    start_[0] = 0;
    std::stable_sort(tall_.begin(), tall_.end(),
                     [](const Tall &a, const Tall &b) { return a.layer < b.layer; });
}

template <class F> void Bins::forEach(int64_t b, const F &f) const
{
    const int64_t top = b * bandRows_, bottom = top + bandRows_ - 1;
    auto t = tall_.begin();
    for (int layer = 0; layer < layers_; ++layer) {
        const size_t list = size_t(b) * size_t(layers_) + size_t(layer);
        const uint32_t *p = shapes_.data() + start_[list], *end = shapes_.data() + start_[list + 1];
        const auto next = [&] {
            while (t != tall_.end() && t->layer == layer && (t->last < top || t->first > bottom))
                ++t;
        };
        next();
        while (p != end || (t != tall_.end() && t->layer == layer)) {
            if (t == tall_.end() || t->layer != layer || (p != end && *p < t->shape)) {
                f(size_t(*p++));
            } else {
                f(size_t(t->shape));
                ++t;
                next();
            }
        }
    }
}

// Everything drawn, by band: what a band draws is found without a walk of
// the whole map. Its bins call back into it: built in place, never moved.
struct Plan {
    // With SIDEBYSIDE, its parts are worked out on threads of their own.
    Plan(const Scene &s, int64_t bandRows, bool sideBySide);
    Plan(const Plan &) = delete;
    Plan &operator=(const Plan &) = delete;
    const Scene &s;
    int64_t bandRows, bands;
    const Image hatch = hatchTile();
    LinkSpread spread;
    std::optional<MarkerPlaces> places;
    // Panels by rank (backgrounds, the rest, foregrounds), as runs of alike
    // panels; triggers; links by trigger; items; areas.
    std::optional<Bins> panels, triggers, links, items, areas;
};

int panelRank(const PanelRec &p) { return p.typ == PANEL_BACK ? 0 : p.typ == PANEL_FORE ? 2 : 1; }

Plan::Plan(const Scene &scene, int64_t rows, bool sideBySide)
    : s(scene), bandRows(std::max<int64_t>(1, rows)),
      bands(std::max<int64_t>(1, (scene.height + bandRows - 1) / bandRows))
{
    const MapModel &m = s.model;
    const Options &o = s.options;
    // Four parts that need nothing of one another.
    const auto panelBins = [&] {
        if (o.shows(Hide::panels))
            panels.emplace(m.panels.runCount(), 3, bandRows, bands,
                           [this](size_t k, int &layer, int64_t &first, int64_t &last) {
                               const PanelRec p = s.model.panels.runPanel(k);
                               if (p.r.w <= 0 || p.r.h <= 0)
                                   return false;
                               layer = panelRank(p);
                               const PixelBox b = s.pixels(p.r);
                               return rowsOf(s, double(b.y0), double(b.y1), first, last);
                           });
    };
    const auto triggerBins = [&] {
        if (o.shows(Hide::triggers)) {
            // A trigger's outline, glyph and labels lie in its area.
            const double reach = 1;
            triggers.emplace(m.triggers.size(), 1, bandRows, bands,
                             [this, reach](size_t i, int &, int64_t &first, int64_t &last) {
                                 const TriggerRec &t = s.model.triggers[i];
                                 if (!s.drawsTrigger(t))
                                     return false;
                                 PixelBox b = s.pixels(t.r);
                                 if (s.drawsTarget(t)) {
                                     const PixelBox g = s.pixels(t.target);
                                     b.y0 = std::min(b.y0, g.y0);
                                     b.y1 = std::max(b.y1, g.y1);
                                 }
                                 return rowsOf(s, double(b.y0) - reach, double(b.y1) + reach, first,
                                               last);
                             });
        }
    };
    const auto linkBins = [&] {
        if (!o.shows(Hide::links))
            return;
        spread = spreadLinks(s);
        // Each link's rows worked out once for both of the bins' walks (8
        // bytes a trigger while they are made): a link costs more to make
        // than a panel's box.
        const size_t n = m.triggers.size();
        std::vector<std::pair<int32_t, int32_t>> rowsOfLink(n, {0, -1});
        for (size_t i = 0; i < n; ++i) {
            Link l;
            if (!linkOf(s, spread, i, l))
                continue;
            // Within this of its start: the line's round end, or a broken
            // link's cross; of its end: the arrowhead, and a destination's
            // ring and dot.
            const double size = l.size;
            const double fromReach =
                l.broken ? (CROSS_SIZE + CROSS_WIDTH) * size : LINK_WIDTH * size / 2;
            const double toReach =
                l.broken ? fromReach
                         : std::max(ARROW_LENGTH + ARROW_HALF, LINK_WIDTH) * size +
                               (l.destination ? (DESTINATION_RADIUS + 1.5) * s.mark : 0);
            const Pt to = l.broken ? l.from : l.to;
            int64_t first = 0, last = 0;
            if (rowsOf(s, std::min(l.from.y - fromReach, to.y - toReach) - 1,
                       std::max(l.from.y + fromReach, to.y + toReach) + 1, first, last))
                rowsOfLink[i] = {int32_t(first), int32_t(last)};
        }
        links.emplace(n, 1, bandRows, bands,
                      [&rowsOfLink](size_t i, int &, int64_t &first, int64_t &last) {
                          first = rowsOfLink[i].first;
                          last = rowsOfLink[i].second;
                          return first <= last;
                      });
    };
    const auto markers = [&](const std::vector<PointRec> &points, Look (*lookOf)(int64_t),
                             bool isItems) {
        const std::vector<PointRec> *all = &points;
        return Bins(points.size(), 1, bandRows, bands,
                    [this, all, lookOf, isItems](size_t i, int &, int64_t &first, int64_t &last) {
                        const Pt at = isItems ? places->item(i) : places->area(i);
                        const double r =
                            places->reach(scaled(lookOf((*all)[i].typ).shape, s.mark)) + 2;
                        return rowsOf(s, at.y - r, at.y + r, first, last);
                    });
    };
    const auto markerBins = [&] {
        places.emplace(s);
        if (o.shows(Hide::items))
            items.emplace(markers(m.items, itemLook, true));
        if (o.shows(Hide::areas))
            areas.emplace(markers(m.areas, areaLook, false));
    };
    if (!sideBySide) {
        panelBins();
        triggerBins();
        linkBins();
        markerBins();
        return;
    }
    std::exception_ptr failure;
    std::mutex lock;
    const auto guarded = [&](const std::function<void()> &part) {
        return [&failure, &lock, part] {
            try {
                part();
            } catch (...) {
                const std::lock_guard<std::mutex> l(lock);
                if (!failure)
                    failure = std::current_exception();
            }
        };
    };
    // A part whose thread cannot be had (a limit on processes, no memory
    // for it) is made here.
    std::vector<std::thread> parts;
    parts.reserve(3);
    for (const std::function<void()> &part :
         {std::function<void()>(panelBins), std::function<void()>(triggerBins),
          std::function<void()>(linkBins)})
        try {
            parts.emplace_back(guarded(part));
        } catch (const std::exception &) {
            guarded(part)();
        }
    guarded(markerBins)();
    for (std::thread &t : parts)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

// Band b of the picture into c, as drawing the whole picture makes its rows.
void drawBand(const Plan &plan, int64_t b, Canvas &c)
{
    const Scene &s = plan.s;
    const MapModel &m = s.model;
    const Options &o = s.options;
    const int64_t top = b * plan.bandRows, rows = std::min(plan.bandRows, s.height - top);
    c.reset(top, rows, BACKGROUND);
    if (o.antialias)
        c.setSamples(4);
    if (m.haveHeader && m.width > 0 && m.height > 0) {
        const PixelBox box = s.pixels({0, 0, m.width, m.height});
        c.fill(box.x0, box.y0, box.x1, box.y1, MAPAREA);
    }
    if (plan.panels)
        plan.panels->forEach(b, [&](size_t k) {
            const PanelRec p = m.panels.runPanel(k);
            for (uint32_t n = m.panels.runRepeat(k); n > 0; --n)
                panel(c, s, p, plan.hatch);
        });
    if (plan.triggers)
        plan.triggers->forEach(b, [&](size_t i) {
            const TriggerRec &t = m.triggers[i];
            trigger(c, s, t, i < s.steps.size() ? s.steps[i] : 0);
            if (s.drawsTarget(t)) {
                const PixelBox g = s.pixels(t.target);
                c.outline(g.x0, g.y0, g.x1, g.y1, SWITCH_TARGET, true);
            }
        });
    if (plan.links)
        plan.links->forEach(b, [&](size_t i) {
            Link l;
            if (!linkOf(s, plan.spread, i, l))
                return;
            link(c, l);
            if (l.destination) {
                const Rgba col = withAlpha(l.colour, LINK_ALPHA);
                c.ring(l.to.x, l.to.y, DESTINATION_RADIUS * s.mark, 1.5 * s.mark, col);
                c.disc(l.to.x, l.to.y, s.mark, col);
            }
        });
    const auto markers = [&](const Bins &bins, const std::vector<PointRec> &points,
                             Look (*lookOf)(int64_t), bool items) {
        bins.forEach(b, [&](size_t i) {
            const Look l = lookOf(points[i].typ);
            const Pt at = items ? plan.places->item(i) : plan.places->area(i);
            c.marker(at.x, at.y, scaled(l.shape, s.mark), l.colour, s.rim());
        });
    };
    if (plan.items)
        markers(*plan.items, m.items, itemLook, true);
    if (plan.areas)
        markers(*plan.areas, m.areas, areaLook, false);
    if (o.shows(Hide::legend) && top + rows > s.mapHeight)
        legend(c, s, plan.hatch);
}

}  // namespace

Canvas rasterize(const Scene &s)
{
    Canvas c(s.width, 0, 0, BACKGROUND);
    drawBand(Plan(s, std::max<int64_t>(1, s.height), false), 0, c);
    return c;
}

int64_t bandRows(const Scene &s, int threads)
{
    // A few bands for each thread, so that none waits long for the slowest,
    // and none over a mebibyte.
    const int64_t rowBytes = std::max<int64_t>(1, s.width * 4);
    const int64_t most = std::max<int64_t>(1, BAND_BYTES / rowBytes);
    const int64_t share = (s.height + 4 * threads - 1) / (4 * int64_t(std::max(threads, 1)));
    return std::clamp<int64_t>(share, 1, most);
}

int renderThreads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return int(std::clamp(n, 1u, unsigned(MAX_THREADS)));
}

std::vector<std::thread> startThreads(int n, const std::function<void()> &work)
{
    std::vector<std::thread> threads;
    threads.reserve(size_t(std::max(n, 0)));
    try {
        for (int i = 0; i < n; ++i)
            threads.emplace_back(work);
    } catch (const std::exception &) {
        // Those started do the work.
    }
    return threads;
}

bool rasterizeBands(const Scene &s, int64_t rows, int threads,
                    const std::function<bool(const Canvas &)> &take)
{
    const Plan plan(s, rows, threads > 1);
    const auto oneByOne = [&] {
        Canvas c(s.width, 0, 0, BACKGROUND);
        for (int64_t b = 0; b < plan.bands; ++b) {
            drawBand(plan, b, c);
            if (!take(c))
                return false;
        }
        return true;
    };
    if (threads <= 1 || plan.bands == 1)
        return oneByOne();
    // Bands are drawn side by side and taken in order, at most `window`
    // drawn ahead of the one taken, each into the slot of its number: band
    // b's is free once band b - window is taken. The slots' pixels are made
    // once and drawn over, so memory holds `window` bands however many.
    const int64_t window = threads + 2;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Canvas> slots(static_cast<size_t>(window), Canvas(s.width, 0, 0, BACKGROUND));
    std::vector<bool> ready(static_cast<size_t>(window), false);
    int64_t next = 0, taken = 0;
    bool stop = false;
    std::exception_ptr failure;
    const auto work = [&] {
        for (;;) {
            int64_t b;
            {
                std::unique_lock<std::mutex> l(lock);
                changed.wait(l,
                             [&] { return stop || next >= plan.bands || next < taken + window; });
                if (stop || next >= plan.bands)
                    return;
                b = next++;
            }
            try {
                drawBand(plan, b, slots[size_t(b % window)]);
                const std::lock_guard<std::mutex> l(lock);
                ready[size_t(b % window)] = true;
            } catch (...) {
                const std::lock_guard<std::mutex> l(lock);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers = startThreads(threads, work);
    if (workers.empty())
        return oneByOne();
    // Whatever stops the bands being taken, the workers are stopped and
    // joined before it goes on.
    bool ok = true;
    std::exception_ptr taking;
    try {
        for (int64_t b = 0; b < plan.bands; ++b) {
            const size_t slot = size_t(b % window);
            {
                std::unique_lock<std::mutex> l(lock);
                changed.wait(l, [&] { return stop || ready[slot]; });
                if (stop)
                    break;
            }
            ok = take(slots[slot]);
            {
                const std::lock_guard<std::mutex> l(lock);
                ready[slot] = false;
                taken = b + 1;
                stop = stop || !ok;
            }
            changed.notify_all();
            if (!ok)
                break;
        }
    } catch (...) {
        taking = std::current_exception();
    }
    {
        const std::lock_guard<std::mutex> l(lock);
        stop = true;
    }
    changed.notify_all();
    for (std::thread &t : workers)
        t.join();
    if (taking)
        std::rethrow_exception(taking);
    if (failure)
        std::rethrow_exception(failure);
    return ok;
}

}  // namespace zarn2vokk
