#include "vokkrender/canvas.h"

#include <algorithm>
#include <cmath>

namespace {

// 5x7 glyphs, one byte per row, bit 4 the leftmost pixel.
struct Glyph {
    char c;
    uint8_t rows[7];
};
constexpr Glyph FONT[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}},
    {'>', {0x10, 0x08, 0x04, 0x02, 0x04, 0x08, 0x10}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'s', {0x00, 0x00, 0x0F, 0x10, 0x0E, 0x01, 0x1E}},
};

const Glyph *find(char c)
{
    for (const Glyph &g : FONT)
        if (g.c == c)
            return &g;
    return nullptr;
}

} // namespace

const uint8_t *glyphRows(char c)
{
    const Glyph *g = find(c);
    if (g == nullptr && c >= 'a' && c <= 'z')
        g = find(char(c - 'a' + 'A'));
    return g ? g->rows : nullptr;
}

Canvas::Canvas(int64_t width, int64_t height, Rgba fill)
{
    image_.width = width;
    image_.height = height;
    image_.pixels.resize(size_t(width * height * 4));
    for (size_t i = 0; i < image_.pixels.size(); i += 4) {
        image_.pixels[i] = fill.r;
        image_.pixels[i + 1] = fill.g;
        image_.pixels[i + 2] = fill.b;
        image_.pixels[i + 3] = fill.a;
    }
}

Rgba Canvas::at(int64_t x, int64_t y) const
{
    const uint8_t *p = &image_.pixels[size_t((y * image_.width + x) * 4)];
    return {p[0], p[1], p[2], p[3]};
}

void Canvas::blend(int64_t x, int64_t y, Rgba c)
{
    if (x < 0 || y < 0 || x >= image_.width || y >= image_.height || c.a == 0)
        return;
    uint8_t *p = &image_.pixels[size_t((y * image_.width + x) * 4)];
    if (c.a == 255) {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
        return;
    }
    p[0] = mix(c.r, p[0], c.a);
    p[1] = mix(c.g, p[1], c.a);
    p[2] = mix(c.b, p[2], c.a);
    p[3] = uint8_t(c.a + p[3] * (255u - c.a) / 255u);
}

template <class Inside> void Canvas::cover(int64_t x, int64_t y, Rgba c, const Inside &inside)
{
    if (samples_ == 1) {
        if (inside(double(x) + 0.5, double(y) + 0.5))
            blend(x, y, c);
        return;
    }
    int hits = 0;
    const double step = 1.0 / samples_;
    for (int j = 0; j < samples_; ++j)
        for (int i = 0; i < samples_; ++i)
            hits += inside(double(x) + (i + 0.5) * step, double(y) + (j + 0.5) * step) ? 1 : 0;
    if (hits == 0)
        return;
    c.a = uint8_t((unsigned(c.a) * unsigned(hits) * 2 + unsigned(samples_ * samples_)) /
                  unsigned(2 * samples_ * samples_));
    blend(x, y, c);
}

void Canvas::fill(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgba c)
{
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min(x1, image_.width);
    y1 = std::min(y1, image_.height);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x)
            blend(x, y, c);
}

void Canvas::outline(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgba c, bool dashed)
{
    if (x1 <= x0 || y1 <= y0)
        return;
    const auto on = [dashed](int64_t i) { return !dashed || (i / 4) % 2 == 0; };
    for (int64_t x = std::max<int64_t>(x0, 0); x < std::min(x1, image_.width); ++x)
        if (on(x - x0)) {
            blend(x, y0, c);
            if (y1 - 1 != y0)
                blend(x, y1 - 1, c);
        }
    for (int64_t y = std::max<int64_t>(y0 + 1, 0); y < std::min(y1 - 1, image_.height); ++y)
        if (on(y - y0)) {
            blend(x0, y, c);
            if (x1 - 1 != x0)
                blend(x1 - 1, y, c);
        }
}

void Canvas::line(double ax, double ay, double bx, double by, double width, Rgba c)
{
    // The pixels whose centres lie within width / 2 of the segment.
    const double r = width / 2, dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    const double lo = -r - 1, hiX = double(image_.width) + r + 1,
                 hiY = double(image_.height) + r + 1;
    if (std::max(ax, bx) < lo || std::min(ax, bx) > hiX || std::max(ay, by) < lo ||
        std::min(ay, by) > hiY)
        return;
    // Walk the segment row by row (or column by column, whichever is longer),
    // testing only the pixels near it.
    const bool steep = std::fabs(dy) > std::fabs(dx);
    const double a0 = steep ? std::min(ay, by) : std::min(ax, bx);
    const double a1 = steep ? std::max(ay, by) : std::max(ax, bx);
    const double limit = steep ? double(image_.height) : double(image_.width);
    const auto first = int64_t(std::floor(std::max(a0 - r - 1, -1.0)));
    const auto last = int64_t(std::ceil(std::min(a1 + r + 1, limit)));
    for (int64_t major = first; major <= last; ++major) {
        const double m = double(major) + 0.5;
        // Where the segment crosses this row (or column), held to its ends.
        const double along = steep ? dy : dx;
        const double t = along != 0 ? std::clamp(((steep ? m - ay : m - ax)) / along, 0.0, 1.0) : 0.0;
        const double cross = steep ? ax + t * dx : ay + t * dy;
        const double slope = along != 0 ? std::fabs((steep ? dx : dy) / along) : 0.0;
        const double spread = r * std::sqrt(1 + slope * slope) + 1;
        for (auto minor = int64_t(std::floor(cross - spread)); minor <= int64_t(std::ceil(cross + spread)); ++minor)
            cover(steep ? minor : major, steep ? major : minor, c, [&](double px, double py) {
                double u = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
                u = std::clamp(u, 0.0, 1.0);
                const double ex = ax + u * dx - px, ey = ay + u * dy - py;
                return ex * ex + ey * ey <= r * r;
            });
    }
}

void Canvas::disc(double cx, double cy, double r, Rgba c)
{
    for (auto y = int64_t(std::floor(cy - r)); y <= int64_t(std::ceil(cy + r)); ++y)
        for (auto x = int64_t(std::floor(cx - r)); x <= int64_t(std::ceil(cx + r)); ++x)
            cover(x, y, c, [&](double px, double py) {
                const double dx = px - cx, dy = py - cy;
                return dx * dx + dy * dy <= r * r;
            });
}

void Canvas::diamond(double cx, double cy, double r, Rgba c)
{
    for (auto y = int64_t(std::floor(cy - r)); y <= int64_t(std::ceil(cy + r)); ++y)
        for (auto x = int64_t(std::floor(cx - r)); x <= int64_t(std::ceil(cx + r)); ++x)
            if (std::fabs(double(x) + 0.5 - cx) + std::fabs(double(y) + 0.5 - cy) <= r)
                blend(x, y, c);
}

void Canvas::polygon(const std::vector<Pt> &pts, Rgba c, double grow)
{
    if (pts.size() < 3)
        return;
    double x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const Pt &p : pts) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    const size_t n = pts.size();
    for (auto y = int64_t(std::floor(y0 - grow)); y <= int64_t(std::ceil(y1 + grow)); ++y)
        for (auto x = int64_t(std::floor(x0 - grow)); x <= int64_t(std::ceil(x1 + grow)); ++x)
            cover(x, y, c, [&](double qx, double qy) {
            bool pos = false, neg = false;
            double nearest = 1e300;
            for (size_t i = 0; i < n; ++i) {
                const Pt &a = pts[i], &b = pts[(i + 1) % n];
                const double ex = b.x - a.x, ey = b.y - a.y;
                const double cross = ex * (qy - a.y) - ey * (qx - a.x);
                pos = pos || cross > 0;
                neg = neg || cross < 0;
                if (grow > 0) {
                    const double len2 = ex * ex + ey * ey;
                    const double u = len2 > 0 ? std::clamp(((qx - a.x) * ex + (qy - a.y) * ey) / len2, 0.0, 1.0) : 0;
                    const double dx = a.x + u * ex - qx, dy = a.y + u * ey - qy;
                    nearest = std::min(nearest, dx * dx + dy * dy);
                }
            }
            return !(pos && neg) || nearest <= grow * grow;
            });
}

void Canvas::marker(double cx, double cy, const Shape &s, Rgba c, double rim)
{
    const auto placed = [cx, cy](std::vector<Pt> p) {
        for (Pt &q : p)
            q = {q.x + cx, q.y + cy};
        return p;
    };
    if (s.disc > 0)
        disc(cx, cy, s.disc + rim, MARKER_OUTLINE);
    for (const auto &p : s.polygons)
        polygon(placed(p), MARKER_OUTLINE, rim);
    if (s.disc > 0)
        disc(cx, cy, s.disc, c);
    for (const auto &p : s.polygons)
        polygon(placed(p), c);
}

void Canvas::text(int64_t x, int64_t y, const std::string &s, Rgba c, int size)
{
    for (const char ch : s) {
        if (const uint8_t *rows = glyphRows(ch))
            for (int row = 0; row < GLYPH_HEIGHT; ++row)
                for (int col = 0; col < 5; ++col)
                    if (rows[row] & (0x10 >> col))
                        fill(x + col * size, y + row * size, x + (col + 1) * size,
                             y + (row + 1) * size, c);
        x += GLYPH_ADVANCE * size;
    }
}

void Canvas::ring(double cx, double cy, double r, double width, Rgba c)
{
    const double in = std::max(0.0, r - width / 2), out = r + width / 2;
    for (auto y = int64_t(std::floor(cy - out)); y <= int64_t(std::ceil(cy + out)); ++y)
        for (auto x = int64_t(std::floor(cx - out)); x <= int64_t(std::ceil(cx + out)); ++x)
            cover(x, y, c, [&](double px, double py) {
                const double d2 = (px - cx) * (px - cx) + (py - cy) * (py - cy);
                return d2 <= out * out && d2 >= in * in;
            });
}
