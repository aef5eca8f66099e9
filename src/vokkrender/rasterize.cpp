#include "vokkrender/rasterize.h"

#include <cmath>

#include "vokkrender/texture.h"

namespace {

struct PixelBox {
    int64_t x0, y0, x1, y1;
};

PixelBox pixels(const Scene &s, const Rect &r)
{
    return {s.firstPixelX(double(r.x)), s.firstPixelY(double(r.y)),
            s.firstPixelX(double(r.x + r.w)), s.firstPixelY(double(r.y + r.h))};
}

int64_t wrap(int64_t v, int64_t n) { return ((v % n) + n) % n; }

// Lays tile over the panel's pixels, repeated from the panel's corner, each
// pixel taking the texel under its centre.
void tile(Canvas &c, const Scene &s, const Rect &r, const PixelBox &b, const Image &t)
{
    const int64_t x0 = std::max<int64_t>(b.x0, 0), x1 = std::min(b.x1, c.width());
    const int64_t y0 = std::max<int64_t>(b.y0, 0), y1 = std::min(b.y1, c.height());
    if (x0 >= x1 || y0 >= y1)
        return;
    std::vector<int64_t> column(size_t(x1 - x0));
    for (int64_t x = x0; x < x1; ++x) {
        const double u = s.minX + (double(x) + 0.5) / s.scale - double(r.x);
        column[size_t(x - x0)] = wrap(int64_t(std::floor(u)), t.width);
    }
    for (int64_t y = y0; y < y1; ++y) {
        const double v = s.minY + (double(y) + 0.5) / s.scale - double(r.y);
        const uint8_t *row = &t.pixels[size_t(wrap(int64_t(std::floor(v)), t.height) * t.width * 4)];
        for (int64_t x = x0; x < x1; ++x) {
            const uint8_t *p = row + column[size_t(x - x0)] * 4;
            c.blend(x, y, {p[0], p[1], p[2], p[3]});
        }
    }
}

Rgba withAlpha(Rgba c, uint8_t a)
{
    c.a = a;
    return c;
}

void panel(Canvas &c, const Scene &s, const PanelRec &p, const Image &hatch)
{
    if (p.r.w <= 0 || p.r.h <= 0)
        return;
    const PixelBox b = pixels(s, p.r);
    const PanelKind k = panelKind(p.typ);
    if (s.panelHidden(p)) {
        c.fill(b.x0, b.y0, b.x1, b.y1, withAlpha(panelColour(k), HIDDEN_FILL_ALPHA));
        c.outline(b.x0, b.y0, b.x1, b.y1, HIDDEN_OUTLINE, true);
        return;
    }
    if (const Image *img = s.panelImage(p)) {
        tile(c, s, p.r, b, *img);
    } else {
        c.fill(b.x0, b.y0, b.x1, b.y1, panelColour(k));
        tile(c, s, p.r, b, hatch);
    }
    c.fill(b.x0, b.y0, b.x1, b.y1, panelTint(k));
}

struct Point {
    double x, y;
};

Point centre(const Scene &s, const Rect &r)
{
    return {s.px(double(r.x) + double(r.w) / 2), s.py(double(r.y) + double(r.h) / 2)};
}

void legend(Canvas &c, const Scene &s, const Image &hatch)
{
    using S = LegendEntry::Swatch;
    c.fill(0, s.mapHeight, s.width, s.height, BACKGROUND);
    for (const LegendEntry &e : s.legend) {
        const int64_t x = e.x, y = e.y + 2;
        switch (e.swatch) {
        case S::flat: c.fill(x, y, x + 12, y + 12, e.colour); break;
        case S::hidden:
            c.fill(x, y, x + 12, y + 12, withAlpha(e.colour, HIDDEN_FILL_ALPHA));
            c.outline(x, y, x + 12, y + 12, HIDDEN_OUTLINE, true);
            break;
        case S::hatch:
            c.fill(x, y, x + 12, y + 12, e.colour);
            for (int64_t yy = 0; yy < 12; ++yy)
                for (int64_t xx = 0; xx < 12; ++xx) {
                    const uint8_t *p =
                        &hatch.pixels[size_t(((yy % hatch.height) * hatch.width + xx % hatch.width) * 4)];
                    c.blend(x + xx, y + yy, {p[0], p[1], p[2], p[3]});
                }
            break;
        case S::area:
            c.fill(x, y, x + 12, y + 12, withAlpha(e.colour, TRIGGER_FILL_ALPHA));
            c.outline(x, y, x + 12, y + 12, e.colour);
            break;
        case S::line: c.line(double(x), double(y) + 6, double(x) + 12, double(y) + 6, LINK_WIDTH, e.colour); break;
        case S::disc: c.disc(double(x) + 6, double(y) + 6, MARKER_RADIUS, e.colour); break;
        case S::diamond: c.diamond(double(x) + 6, double(y) + 6, MARKER_RADIUS + 1, e.colour); break;
        }
        c.text(x + 16, y + 3, e.label, {230, 230, 230, 255});
    }
}

} // namespace

Canvas rasterize(const Scene &s)
{
    const MapModel &m = s.model;
    const Options &o = s.options;
    Canvas c(s.width, s.height, BACKGROUND);
    if (m.haveHeader && m.width > 0 && m.height > 0) {
        const PixelBox b = pixels(s, {0, 0, m.width, m.height});
        c.fill(b.x0, b.y0, b.x1, b.y1, MAPAREA);
    }
    const Image hatch = hatchTile();
    if (o.shows(Hide::panels))
        for (size_t i : panelOrder(m))
            panel(c, s, m.panels[i], hatch);
    if (o.shows(Hide::triggers))
        for (const TriggerRec &t : m.triggers) {
            if (!s.drawsTrigger(t))
                continue;
            const PixelBox b = pixels(s, t.r);
            const Rgba col = triggerColour(t.typ);
            c.fill(b.x0, b.y0, b.x1, b.y1, withAlpha(col, TRIGGER_FILL_ALPHA));
            c.outline(b.x0, b.y0, b.x1, b.y1, col);
            if (s.drawsTarget(t)) {
                const PixelBox g = pixels(s, t.target);
                c.outline(g.x0, g.y0, g.x1, g.y1, SWITCH_LINK, true);
            }
        }
    if (o.shows(Hide::links))
        for (const TriggerRec &t : m.triggers) {
            if (!s.drawsTrigger(t))
                continue;
            const Point a = centre(s, t.r);
            if (t.panelId >= 0 && t.panelId < m.panelIds) {
                const Point b = centre(s, m.panels[size_t(t.panelId)].r);
                c.line(a.x, a.y, b.x, b.y, LINK_WIDTH, DOOR_LINK);
            } else if (s.drawsTarget(t)) {
                const Point b = centre(s, t.target);
                c.line(a.x, a.y, b.x, b.y, LINK_WIDTH, SWITCH_LINK);
            }
        }
    if (o.shows(Hide::items))
        for (const PointRec &p : m.items)
            c.disc(s.px(double(p.x) + ITEM_SIZE / 2.0), s.py(double(p.y) + ITEM_SIZE / 2.0),
                   MARKER_RADIUS, itemColour(p.typ));
    if (o.shows(Hide::areas))
        for (const PointRec &p : m.areas)
            c.diamond(s.px(double(p.x) + ITEM_SIZE / 2.0), s.py(double(p.y) + ITEM_SIZE / 2.0),
                      MARKER_RADIUS + 1, areaColour(p.typ));
    if (o.shows(Hide::legend))
        legend(c, s, hatch);
    return c;
}
