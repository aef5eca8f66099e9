#include "vokkrender/canvas.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarn2vokk {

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

}  // namespace

const uint8_t *glyphRows(char c)
{
    const Glyph *g = find(c);
    if (g == nullptr && c >= 'a' && c <= 'z')
        g = find(char(c - 'a' + 'A'));
    return g ? g->rows : nullptr;
}

Canvas::Canvas(int64_t width, int64_t height, Rgba fill) : Canvas(width, 0, height, fill) {}

Canvas::Canvas(int64_t width, int64_t top, int64_t rows, Rgba fill)
{
    image_.width = width;
    reset(top, rows, fill);
}

void Canvas::reset(int64_t top, int64_t rows, Rgba fill)
{
    top_ = top;
    bottom_ = top + rows;
    image_.height = rows;
    image_.pixels.resize(size_t(image_.width * rows * 4));
    for (size_t i = 0; i < image_.pixels.size(); i += 4) {
        image_.pixels[i] = fill.r;
        image_.pixels[i + 1] = fill.g;
        image_.pixels[i + 2] = fill.b;
        image_.pixels[i + 3] = fill.a;
    }
}

Rgba Canvas::at(int64_t x, int64_t y) const
{
    const uint8_t *p = &image_.pixels[size_t(((y - top_) * image_.width + x) * 4)];
    return {p[0], p[1], p[2], p[3]};
}

void Canvas::blend(int64_t x, int64_t y, Rgba c)
{
    if (x < 0 || y < top_ || x >= image_.width || y >= bottom_ || c.a == 0)
        return;
    uint8_t *p = &image_.pixels[size_t(((y - top_) * image_.width + x) * 4)];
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
    y0 = std::max(y0, top_);
    x1 = std::min(x1, image_.width);
    y1 = std::min(y1, bottom_);
    if (x0 >= x1 || c.a == 0)
        return;
    for (int64_t y = y0; y < y1; ++y)
        blendRun(y, x0, x1 - 1, c);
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
    for (int64_t y = std::max(y0 + 1, top_); y < std::min(y1 - 1, bottom_); ++y)
        if (on(y - y0)) {
            blend(x0, y, c);
            if (x1 - 1 != x0)
                blend(x1 - 1, y, c);
        }
}

namespace {

// Where a horizontal line at height y crosses a shape: [lo, hi], widened
// by each convex piece of it; empty while lo > hi.
struct Span {
    double lo = 1e300, hi = -1e300;
    void add(double a, double b)
    {
        if (a <= b) {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
    }
    bool empty() const { return lo > hi; }
};

// The points within r of the segment a-b, row by row: the two round ends,
// and the band between the ends' perpendiculars within r of the line, whose
// four edges cross height y at x = c0 + c1 y.
class Capsule {
public:
    Capsule(double ax, double ay, double bx, double by, double r)
        : ax_(ax), ay_(ay), bx_(bx), by_(by), r_(r)
    {
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        band_ = len2 > 0;
        if (!band_)
            return;
        // (x - ax) dx + (y - ay) dy between 0 and len2, and
        // (x - ax) dy - (y - ay) dx between -r len and r len.
        const double side = r * std::sqrt(len2);
        edge(dx, -ax * dx - ay * dy, dy, 0);
        edge(-dx, ax * dx + ay * dy + len2, -dy, 1);
        edge(dy, -ax * dy + ay * dx + side, -dx, 2);
        edge(-dy, ax * dy - ay * dx + side, dx, 3);
    }
    void add(Span &s, double y) const
    {
        end(s, y, ax_, ay_);
        end(s, y, bx_, by_);
        if (!band_)
            return;
        // The same bounds as taking each edge in turn, without a branch on
        // its kind: a lower edge bounds lo, an upper one hi, and a fixed
        // one (k 0) only tests y.
        double lo = -1e300, hi = 1e300;
        for (int i = 0; i < nLower_; ++i)
            lo = std::max(lo, lower_[i].c0 + lower_[i].c1 * y);
        for (int i = 0; i < nUpper_; ++i)
            hi = std::min(hi, upper_[i].c0 + upper_[i].c1 * y);
        for (int i = 0; i < nFixed_; ++i)
            if (fixed_[i].c0 + fixed_[i].c1 * y < 0)
                return;
        s.add(lo, hi);
    }

private:
    // k x + m0 + m1 y >= 0: a bound on x, c0 + c1 y, or, where k is 0, a
    // test of y. Only the edges made are read: a line costs no clearing of
    // them (a dashed link makes thousands).
    struct Edge {
        double c0, c1;
    };
    void edge(double k, double m0, double m1, int)
    {
        if (k > 0)
            lower_[nLower_++] = {-m0 / k, -m1 / k};
        else if (k < 0)
            upper_[nUpper_++] = {-m0 / k, -m1 / k};
        else
            fixed_[nFixed_++] = {m0, m1};
    }
    void end(Span &s, double y, double cx, double cy) const
    {
        const double dy = y - cy;
        if (dy * dy <= r_ * r_) {
            const double half = std::sqrt(r_ * r_ - dy * dy);
            s.add(cx - half, cx + half);
        }
    }
    double ax_, ay_, bx_, by_, r_;
    bool band_ = false;
    int nLower_ = 0, nUpper_ = 0, nFixed_ = 0;
    Edge lower_[4], upper_[4], fixed_[4];
};

}  // namespace

void Canvas::blendRun(int64_t y, int64_t x0, int64_t x1, Rgba c)
{
    uint8_t *p = &image_.pixels[size_t(((y - top_) * image_.width + x0) * 4)];
    const size_t n = size_t(x1 - x0 + 1);
    if (c.a == 255) {
        for (size_t i = 0; i < n; ++i, p += 4)
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
        return;
    }
    // mix() with its constant part taken out of the loop, the same sum for
    // each channel: v = k + dst * (255 - a), k the colour's r * a + 127 (and
    // 255 a for alpha, whose a + dst * (255 - a) / 255 it is), below 65536,
    // where v / 255 is (v + 1) * 257 >> 16.
    const unsigned a = c.a, ia = 255u - a;
    const unsigned kr = c.r * a + 128u, kg = c.g * a + 128u, kb = c.b * a + 128u,
                   ka = 255u * a + 1u;
    size_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time, a channel a 16-bit lane: the same sums, and
    // t * 257 >> 16 as the high half of the product.
    const __m128i zero = _mm_setzero_si128(), scale = _mm_set1_epi16(short(ia)),
                  k = _mm_setr_epi16(short(kr), short(kg), short(kb), short(ka), short(kr),
                                     short(kg), short(kb), short(ka)),
                  m257 = _mm_set1_epi16(257);
    const auto blend4 = [&](uint8_t *q) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
        const __m128i lo = _mm_mulhi_epu16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), scale), k), m257);
        const __m128i hi = _mm_mulhi_epu16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), scale), k), m257);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(q), _mm_packus_epi16(lo, hi));
    };
    // Eight at a time where the run is long (a link along a row), so that
    // two blends overlap.
    for (; i + 8 <= n; i += 8, p += 32) {
        blend4(p);
        blend4(p + 16);
    }
    for (; i + 4 <= n; i += 4, p += 16) {
        blend4(p);
    }
#endif
    for (; i < n; ++i, p += 4) {
        p[0] = uint8_t(((kr + p[0] * ia) * 257u) >> 16);
        p[1] = uint8_t(((kg + p[1] * ia) * 257u) >> 16);
        p[2] = uint8_t(((kb + p[2] * ia) * 257u) >> 16);
        p[3] = uint8_t(((ka + p[3] * ia) * 257u) >> 16);
    }
}

template <class RowSpan>
void Canvas::spans(double top, double bottom, Rgba c, const RowSpan &rowSpan)
{
    if (c.a == 0 || !(top <= bottom))
        return;
    const double w = double(image_.width);
    const int64_t lastColumn = image_.width - 1;
    const int64_t first = int64_t(std::floor(std::max(top, double(top_) - 1)));
    const int64_t last = int64_t(std::floor(std::min(bottom, double(bottom_))));
    // The pixels of a row from the first to the last whose point at offset
    // `at` (0.5: the centre) lies in s, held to the picture.
    const auto columns = [w, lastColumn](const Span &s, double at, int64_t &x0, int64_t &x1) {
        x0 = int64_t(std::ceil(std::clamp(s.lo - at, -1.0, w)));
        x1 = int64_t(std::floor(std::clamp(s.hi - at, -1.0, w)));
        x0 = std::max<int64_t>(x0, 0);
        x1 = std::min(x1, lastColumn);
    };
    for (int64_t y = std::max(first, top_); y <= std::min(last, bottom_ - 1); ++y) {
        if (samples_ == 1) {
            const Span s = rowSpan(double(y) + 0.5);
            int64_t x0, x1;
            if (s.empty())
                continue;
            columns(s, 0.5, x0, x1);
            if (x0 <= x1)
                blendRun(y, x0, x1, c);
            continue;
        }
        // Each pixel by the share of its n x n points inside, row of points
        // by row of points.
        const int n = samples_;
        const double step = 1.0 / n;
        std::vector<Span> rows(static_cast<size_t>(n));
        Span all;
        for (int j = 0; j < n; ++j) {
            rows[size_t(j)] = rowSpan(double(y) + (j + 0.5) * step);
            all.add(rows[size_t(j)].lo, rows[size_t(j)].hi);
        }
        if (all.empty())
            continue;
        int64_t x0, x1, unused;
        columns(all, 1.0 - 0.5 * step, x0, unused);
        columns(all, 0.5 * step, unused, x1);
        for (int64_t x = x0; x <= x1; ++x) {
            int hits = 0;
            for (const Span &s : rows)
                for (int i = 0; i < n; ++i) {
                    const double px = double(x) + (i + 0.5) * step;
                    hits += px >= s.lo && px <= s.hi ? 1 : 0;
                }
            if (hits == 0)
                continue;
            Rgba k = c;
            k.a = uint8_t((unsigned(c.a) * unsigned(hits) * 2 + unsigned(n * n)) /
                          unsigned(2 * n * n));
            blend(x, y, k);
        }
    }
}

void Canvas::line(double ax, double ay, double bx, double by, double width, Rgba c)
{
    // The pixels whose centres lie within width / 2 of the segment, row by
    // row: a line costs what it covers.
    const double r = width / 2;
    const Capsule shape(ax, ay, bx, by, r);
    spans(std::min(ay, by) - r, std::max(ay, by) + r, c, [&shape](double y) {
        Span s;
        shape.add(s, y);
        return s;
    });
}

void Canvas::disc(double cx, double cy, double r, Rgba c)
{
    for (auto y = std::max(int64_t(std::floor(cy - r)), top_);
         y <= std::min(int64_t(std::ceil(cy + r)), bottom_ - 1); ++y)
        for (auto x = int64_t(std::floor(cx - r)); x <= int64_t(std::ceil(cx + r)); ++x)
            cover(x, y, c, [&](double px, double py) {
                const double dx = px - cx, dy = py - cy;
                return dx * dx + dy * dy <= r * r;
            });
}

void Canvas::diamond(double cx, double cy, double r, Rgba c)
{
    for (auto y = std::max(int64_t(std::floor(cy - r)), top_);
         y <= std::min(int64_t(std::ceil(cy + r)), bottom_ - 1); ++y)
        for (auto x = int64_t(std::floor(cx - r)); x <= int64_t(std::ceil(cx + r)); ++x)
            if (std::fabs(double(x) + 0.5 - cx) + std::fabs(double(y) + 0.5 - cy) <= r)
                blend(x, y, c);
}

void Canvas::polygon(const std::vector<Pt> &pts, Rgba c, double grow)
{
    polygon(pts.data(), pts.size(), c, grow);
}

void Canvas::polygon(const Pt *pts, size_t n, Rgba c, double grow)
{
    if (n < 3)
        return;
    double y0 = pts[0].y, y1 = pts[0].y, area = 0;
    for (size_t i = 0; i < n; ++i) {
        const Pt &a = pts[i], &b = pts[(i + 1) % n];
        y0 = std::min(y0, a.y), y1 = std::max(y1, a.y);
        area += a.x * b.y - b.x * a.y;
    }
    // Inside: on the inner side of every edge (the polygon is convex), or
    // within grow of an edge.
    const double sign = area > 0 ? 1 : -1;
    // A marker's few edges need no allocation.
    std::optional<Capsule> fewRim[8];
    std::vector<std::optional<Capsule>> manyRim;
    std::optional<Capsule> *rim = fewRim;
    const size_t rims = grow > 0 ? n : 0;
    if (rims > 8) {
        manyRim.resize(rims);
        rim = manyRim.data();
    }
    for (size_t i = 0; i < rims; ++i)
        rim[i].emplace(pts[i].x, pts[i].y, pts[(i + 1) % n].x, pts[(i + 1) % n].y, grow);
    // Each edge's bound on x at height y, -m / k with k = -ey sign and
    // m = (ex (y - a.y) + ey a.x) sign, split by the sign of k once per
    // polygon instead of once per row.
    struct Side {
        double k, ex, ey, ax, ay;
    };
    Side few[8];
    std::vector<Side> many;
    Side *lower = few, *upper = few + 4;
    if (n > 4) {
        many.resize(2 * n);
        lower = many.data();
        upper = many.data() + n;
    }
    size_t nLower = 0, nUpper = 0;
    for (size_t i = 0; i < n; ++i) {
        const Pt &a = pts[i], &b = pts[(i + 1) % n];
        const double ex = b.x - a.x, ey = b.y - a.y, k = -ey * sign;
        if (k > 0)
            lower[nLower++] = {k, ex, ey, a.x, a.y};
        else if (k < 0)
            upper[nUpper++] = {k, ex, ey, a.x, a.y};
        else  // a horizontal edge: all of a row on its inner side, or none
            upper[nUpper++] = {k, ex, ey, a.x, a.y};
    }
    spans(y0 - grow, y1 + grow, c, [&](double y) {
        Span s;
        if (area != 0) {
            double lo = -1e300, hi = 1e300;
            for (size_t i = 0; i < nLower; ++i) {
                const Side &e = lower[i];
                lo = std::max(lo, -((e.ex * (y - e.ay) + e.ey * e.ax) * sign) / e.k);
            }
            for (size_t i = 0; i < nUpper; ++i) {
                const Side &e = upper[i];
                const double m = (e.ex * (y - e.ay) + e.ey * e.ax) * sign;
                if (e.k < 0)
                    hi = std::min(hi, -m / e.k);
                else if (m < 0)
                    hi = -1e300;
            }
            s.add(lo, hi);
        }
        for (size_t i = 0; i < rims; ++i)
            rim[i]->add(s, y);
        return s;
    });
}

void Canvas::marker(double cx, double cy, const Shape &s, Rgba c, double rim)
{
    // Each polygon moved to cx, cy, in place on the stack for a marker's few
    // points.
    const auto placed = [cx, cy](const std::vector<Pt> &p, Pt *few, std::vector<Pt> &many) {
        Pt *out = few;
        if (p.size() > 16) {
            many.resize(p.size());
            out = many.data();
        }
        for (size_t i = 0; i < p.size(); ++i)
            out[i] = {p[i].x + cx, p[i].y + cy};
        return out;
    };
    Pt few[16];
    std::vector<Pt> many;
    if (s.disc > 0)
        disc(cx, cy, s.disc + rim, MARKER_OUTLINE);
    for (const auto &p : s.polygons)
        polygon(placed(p, few, many), p.size(), MARKER_OUTLINE, rim);
    if (s.disc > 0)
        disc(cx, cy, s.disc, c);
    for (const auto &p : s.polygons)
        polygon(placed(p, few, many), p.size(), c, 0);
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
    for (auto y = std::max(int64_t(std::floor(cy - out)), top_);
         y <= std::min(int64_t(std::ceil(cy + out)), bottom_ - 1); ++y)
        for (auto x = int64_t(std::floor(cx - out)); x <= int64_t(std::ceil(cx + out)); ++x)
            cover(x, y, c, [&](double px, double py) {
                const double d2 = (px - cx) * (px - cx) + (py - cy) * (py - cy);
                return d2 <= out * out && d2 >= in * in;
            });
}

}  // namespace zarn2vokk
