// An RGBA picture in memory and the few shapes vokkrender draws on it.
// Coordinates are picture pixels; a shape covers the pixels whose centres
// lie inside it, the rule a browser follows for the SVG at scale 1.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "vokkrender/style.h"

namespace zarn2vokk {

struct Image {  // RGBA, row by row
    int64_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

class Canvas {
public:
    Canvas(int64_t width, int64_t height, Rgba fill);
    // Rows top <= y < top + rows of a picture `width` pixels wide: a band of
    // it, drawn with the picture's coordinates, whose pixels are those of the
    // whole picture's rows there whatever the band's size.
    Canvas(int64_t width, int64_t top, int64_t rows, Rgba fill);
    // Rows top <= y < top + rows of the same picture, all `fill`, drawn
    // in the pixels held (grown where there are more rows).
    void reset(int64_t top, int64_t rows, Rgba fill);
    int64_t width() const { return image_.width; }
    int64_t height() const { return image_.height; }
    int64_t top() const { return top_; }
    int64_t bottom() const { return bottom_; }
    // The band's rows (the whole picture's when top is 0 and rows its height).
    const Image &image() const { return image_; }
    Rgba at(int64_t x, int64_t y) const;  // y in the picture's rows

    // Blends c over one pixel (ignored outside the picture).
    void blend(int64_t x, int64_t y, Rgba c);
    // Lines, discs and polygons cover a pixel by the share of n x n points
    // spread over it that lie inside (1, the default: its centre only).
    void setSamples(int n) { samples_ = n < 1 ? 1 : n; }
    // Pixels x0 <= x < x1, y0 <= y < y1, clipped to the picture.
    void fill(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgba c);
    // A ring one pixel wide just inside the box; dashed: 4 on, 4 off.
    void outline(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Rgba c, bool dashed = false);
    // A line `width` pixels wide between two points (picture coordinates).
    void line(double ax, double ay, double bx, double by, double width, Rgba c);
    void disc(double cx, double cy, double r, Rgba c);
    void diamond(double cx, double cy, double r, Rgba c);
    // A convex polygon; grow > 0 adds the pixels whose centres lie within
    // grow of it (a rim with round corners).
    void polygon(const std::vector<Pt> &points, Rgba c, double grow = 0);
    // A marker's shape at cx, cy: first a dark rim `rim` pixels wide, then the shape.
    void marker(double cx, double cy, const Shape &s, Rgba c, double rim = MARKER_RIM);
    // A circle's line `width` pixels wide.
    void ring(double cx, double cy, double r, double width, Rgba c);
    // Text in the built-in 5x7 font, upper case, digits and a little
    // punctuation, each font pixel size x size picture pixels.
    void text(int64_t x, int64_t y, const std::string &s, Rgba c, int size = 1);

private:
    // Blends c over pixel x, y weighted by the share of its sample points
    // for which inside(px, py) holds.
    template <class Inside> void cover(int64_t x, int64_t y, Rgba c, const Inside &inside);
    void polygon(const Pt *points, size_t n, Rgba c, double grow);
    // Covers the rows from top to bottom (picture coordinates) of a shape
    // whose points at height y lie in rowSpan(y), one interval a row: the
    // cost is what it covers.
    template <class RowSpan> void spans(double top, double bottom, Rgba c, const RowSpan &rowSpan);
    // Blends c over pixels x0..x1 of row y, all inside the picture.
    void blendRun(int64_t y, int64_t x0, int64_t x1, Rgba c);
    Image image_;
    int64_t top_ = 0, bottom_ = 0;  // the picture's rows held
    int samples_ = 1;
};

constexpr int GLYPH_ADVANCE = 6, GLYPH_HEIGHT = 7;
// The 7 rows of a character of that font, bit 4 the leftmost pixel; null
// for a character it lacks (lower case is drawn as upper case but for 's').
const uint8_t *glyphRows(char c);

// out = (src * a + dst * (255 - a)) / 255, rounded: the one blending rule.
inline uint8_t mix(uint8_t src, uint8_t dst, uint8_t a)
{
    return uint8_t((unsigned(src) * a + unsigned(dst) * (255u - a) + 127u) / 255u);
}

}  // namespace zarn2vokk
