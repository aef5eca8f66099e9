#include "vokkrender/rasterize.h"

#include <cmath>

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
    const int64_t y0 = std::max<int64_t>(b.y0, 0), y1 = std::min(b.y1, c.height());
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
    if (l.dashed)
        for (const auto &[a, b] : dashes(l))
            c.line(a.x, a.y, b.x, b.y, LINK_WIDTH * l.size, col);
    else {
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

}  // namespace

Canvas rasterize(const Scene &s)
{
    const MapModel &m = s.model;
    const Options &o = s.options;
    Canvas c(s.width, s.height, BACKGROUND);
    if (o.antialias)
        c.setSamples(4);
    if (m.haveHeader && m.width > 0 && m.height > 0) {
        const PixelBox b = s.pixels({0, 0, m.width, m.height});
        c.fill(b.x0, b.y0, b.x1, b.y1, MAPAREA);
    }
    const Image hatch = hatchTile();
    if (o.shows(Hide::panels))
        // Backgrounds first, foregrounds last, each in the map's order.
        for (int rank = 0; rank < 3; ++rank)
            for (const PanelRec &p : m.panels)
                if ((p.typ == PANEL_BACK ? 0 : p.typ == PANEL_FORE ? 2 : 1) == rank)
                    panel(c, s, p, hatch);
    if (o.shows(Hide::triggers))
        for (size_t i = 0; i < m.triggers.size(); ++i) {
            const TriggerRec &t = m.triggers[i];
            if (!s.drawsTrigger(t))
                continue;
            trigger(c, s, t, i < s.steps.size() ? s.steps[i] : 0);
            if (s.drawsTarget(t)) {
                const PixelBox g = s.pixels(t.target);
                c.outline(g.x0, g.y0, g.x1, g.y1, SWITCH_TARGET, true);
            }
        }
    if (o.shows(Hide::links))
        forEachLink(s, [&](const Link &l) {
            link(c, l);
            if (l.destination) {
                const Rgba col = withAlpha(l.colour, LINK_ALPHA);
                c.ring(l.to.x, l.to.y, DESTINATION_RADIUS * s.mark, 1.5 * s.mark, col);
                c.disc(l.to.x, l.to.y, s.mark, col);
            }
        });
    const MarkerPlaces places(s);
    const auto markers = [&](const std::vector<PointRec> &points, Look (*lookOf)(int64_t),
                             bool items) {
        for (size_t i = 0; i < points.size(); ++i) {
            const Look l = lookOf(points[i].typ);
            const Pt at = items ? places.item(i) : places.area(i);
            c.marker(at.x, at.y, scaled(l.shape, s.mark), l.colour, s.rim());
        }
    };
    if (o.shows(Hide::items))
        markers(m.items, itemLook, true);
    if (o.shows(Hide::areas))
        markers(m.areas, areaLook, false);
    if (o.shows(Hide::legend))
        legend(c, s, hatch);
    return c;
}

}  // namespace zarn2vokk
