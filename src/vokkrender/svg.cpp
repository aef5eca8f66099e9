#include "vokkrender/svg.h"

#include <algorithm>
#include <string>

#include "common/quote.h"
#include "vokkrender/png.h"
#include "vokkrender/texture.h"

namespace {

std::string base64(const std::string &in)
{
    static const char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = unsigned(uint8_t(in[i])) << 16 | unsigned(uint8_t(in[i + 1])) << 8 |
                           unsigned(uint8_t(in[i + 2]));
        out += t[v >> 18];
        out += t[(v >> 12) & 63];
        out += t[(v >> 6) & 63];
        out += t[v & 63];
    }
    if (i < in.size()) {
        unsigned v = unsigned(uint8_t(in[i])) << 16;
        if (i + 1 < in.size())
            v |= unsigned(uint8_t(in[i + 1])) << 8;
        out += t[v >> 18];
        out += t[(v >> 12) & 63];
        out += i + 1 < in.size() ? t[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The length of the UTF-8 sequence of a character that XML allows starting
// at s[i], or 0: no sequence, an overlong one, a surrogate, U+FFFE, U+FFFF,
// or beyond U+10FFFF.
size_t xmlCharLength(const std::string &s, size_t i)
{
    const auto byte = [&s](size_t at) { return static_cast<unsigned char>(s[at]); };
    const unsigned char lead = byte(i);
    const size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4                                 ? 4
                                                                                    : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    uint32_t c = lead & (0x7Fu >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (byte(i + k) & 0x3Fu);
    }
    const uint32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF)
        return 0;
    return n;
}

// Text and attribute values as well-formed UTF-8 XML whatever the bytes: the
// markup characters as entities, line feeds as they are, and every byte that
// is a control or not part of a valid UTF-8 character as the text \xNN, as
// vokkdump shows bytes.
std::string escape(const std::string &s)
{
    std::string o;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '&') {
            o += "&amp;";
        } else if (c == '<') {
            o += "&lt;";
        } else if (c == '>') {
            o += "&gt;";
        } else if (c == '"') {
            o += "&quot;";
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            if (const size_t n = xmlCharLength(s, i); n > 0) {
                o.append(s, i, n);
                i += n - 1;
            } else {
                appendHexByte(o, c);
            }
        } else if (c == '\n' || !isControlByte(c)) {
            o += c;
        } else {
            appendHexByte(o, c);
        }
    }
    return o;
}

std::string num(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.10g", v);
    return b;
}
std::string num(int64_t v) { return std::to_string(v); }

std::string opacity(uint8_t a) { return num(double(a) / 255.0); }

std::string points(const std::vector<Pt> &p, double cx = 0, double cy = 0)
{
    std::string s;
    for (const Pt &q : p)
        s += (s.empty() ? "" : " ") + num(q.x + cx) + "," + num(q.y + cy);
    return s;
}

// A marker's shape at cx, cy in picture coordinates, its dark rim first: the
// elements Canvas::marker draws.
std::string marker(double cx, double cy, const Shape &s, Rgba c)
{
    const std::string dark = cssColour(MARKER_OUTLINE), fill = cssColour(c);
    std::string o;
    if (s.disc > 0)
        o += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" +
             num(s.disc + MARKER_RIM) + "\" fill=\"" + dark + "\"/>";
    for (const auto &p : s.polygons)
        o += "<polygon points=\"" + points(p, cx, cy) + "\" fill=\"" + dark + "\" stroke=\"" +
             dark + "\" stroke-width=\"" + num(2 * MARKER_RIM) + "\" stroke-linejoin=\"round\"/>";
    if (s.disc > 0)
        o += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(s.disc) +
             "\" fill=\"" + fill + "\"/>";
    for (const auto &p : s.polygons)
        o += "<polygon points=\"" + points(p, cx, cy) + "\" fill=\"" + fill + "\"/>";
    return o;
}

std::string cross(double x, double y)
{
    std::string o;
    for (const double d : {1.0, -1.0})
        o += "<line x1=\"" + num(x - CROSS_SIZE) + "\" y1=\"" + num(y - d * CROSS_SIZE) +
             "\" x2=\"" + num(x + CROSS_SIZE) + "\" y2=\"" + num(y + d * CROSS_SIZE) +
             "\" stroke=\"" + cssColour(BROKEN) + "\" stroke-width=\"" + num(CROSS_WIDTH) + "\"/>";
    return o;
}

class Writer {
public:
    Writer(std::FILE *f, double scale, bool smooth) : f_(f), scale_(scale), smooth_(smooth) {}

    void put(const std::string &t)
    {
        if (ok_ && std::fwrite(t.data(), 1, t.size(), f_) != t.size())
            ok_ = false;
    }
    bool ok() const { return ok_; }

    // A rectangle at r, in map coordinates, its own user space starting at
    // its corner so that a pattern fill repeats from there.
    void rect(const Rect &r, const std::string &attrs)
    {
        put("<rect transform=\"translate(" + num(r.x) + " " + num(r.y) + ")\" width=\"" +
            num(r.w) + "\" height=\"" + num(r.h) + "\" " + attrs + "/>");
    }
    void title(const std::string &line)
    {
        const size_t from = line.find_first_not_of(' ');
        put("<title>" + escape(from == std::string::npos ? line : line.substr(from)) + "</title>");
    }

    // A line `pixels` picture pixels wide just inside r's edge, as the PNG draws it.
    void inset(const Rect &r, const std::string &attrs, int pixels = 1)
    {
        const double h = 0.5 * pixels / scale_;
        put("<rect x=\"" + num(double(r.x) + h) + "\" y=\"" + num(double(r.y) + h) +
            "\" width=\"" + num(std::max(0.0, double(r.w) - 2 * h)) + "\" height=\"" +
            num(std::max(0.0, double(r.h) - 2 * h)) + "\" fill=\"none\" stroke-width=\"" +
            num(2 * h) + "\" " + attrs + "/>");
    }

    void pattern(const std::string &id, const Image &img)
    {
        put("<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\" width=\"" +
            num(img.width) + "\" height=\"" + num(img.height) + "\"><image width=\"" +
            num(img.width) + "\" height=\"" + num(img.height) +
            "\" style=\"image-rendering:" + (smooth_ ? "auto" : "pixelated") + "\" xlink:href=\"data:image/png;base64," +
            base64(encodePng(img)) + "\"/></pattern>\n");
    }

private:
    std::FILE *f_;
    double scale_;
    bool smooth_;  // textures smoothed when scaled, not shown texel by texel
    bool ok_ = true;
};

const char SCRIPT[] = R"(<script><![CDATA[
(function () {
  function each(t, on) {
    (t.getAttribute('data-target') || '').split(' ').forEach(function (id) {
      var e = id && document.getElementById(id);
      if (e) e.classList.toggle('hl', on);
    });
  }
  function source(ev) { return ev.target.closest ? ev.target.closest('[data-target]') : null; }
  document.addEventListener('mouseover', function (ev) { var t = source(ev); if (t) each(t, true); });
  document.addEventListener('mouseout', function (ev) { var t = source(ev); if (t) each(t, false); });
})();
]]></script>
)";

} // namespace

bool writeSvg(std::FILE *f, const Scene &s)
{
    const MapModel &m = s.model;
    const Options &o = s.options;
    Writer w(f, s.scale, o.antialias);
    const std::string px1 = num(1.0 / s.scale);  // one picture pixel in map units
    w.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<svg xmlns=\"http://www.w3.org/2000/svg\" "
          "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
          num(s.width) + "\" height=\"" + num(s.height) + "\" viewBox=\"0 0 " + num(s.width) +
          " " + num(s.height) + "\" shape-rendering=\"" +
          (o.antialias ? "geometricPrecision" : "crispEdges") + "\">\n");
    w.put("<style>.lit{fill:none}.hl>.lit{fill:" + cssColour(HIGHLIGHT) +
          ";fill-opacity:0.6;stroke:" + cssColour(HIGHLIGHT) + ";stroke-width:" + px1 +
          "}text{font:10px monospace;fill:#e6e6e6}</style>\n<defs>\n");
    const Image hatch = hatchTile();
    w.pattern("hatch", hatch);
    std::vector<bool> used(s.images.size(), false);
    if (o.shows(Hide::panels))
        for (const PanelRec &p : m.panels)
            if (s.panelImage(p) != nullptr)
                used[size_t(p.tex)] = true;
    for (size_t i = 0; i < used.size(); ++i)
        if (used[i])
            w.pattern("x" + std::to_string(i), s.images[i]);
    w.put("</defs>\n<rect width=\"" + num(s.width) + "\" height=\"" + num(s.height) +
          "\" fill=\"" + cssColour(BACKGROUND) + "\"/>\n");
    w.put("<g transform=\"matrix(" + num(s.scale) + " 0 0 " + num(s.scale) + " " +
          num(-s.minX * s.scale) + " " + num(-s.minY * s.scale) + ")\">\n");
    // The header's tooltip is the map's own area's; with no area to hold
    // it, it and the texture records' go into a group that draws nothing.
    const bool area = m.haveHeader && m.width > 0 && m.height > 0;
    if (area) {
        w.put("<g id=\"header\" class=\"header\">");
        w.title(m.lines.header);
        w.rect({0, 0, m.width, m.height}, "fill=\"" + cssColour(MAPAREA) + "\"");
        w.put("</g>");
    }
    w.put("\n<g class=\"records\">");
    if (m.haveHeader && !area) {
        w.put("<g id=\"header\" class=\"header\">");
        w.title(m.lines.header);
        w.put("</g>");
    }
    for (size_t i = 0; i < m.lines.textures.size(); ++i) {
        w.put("<g id=\"x-record" + std::to_string(i) + "\" class=\"texture\">");
        w.title(m.lines.textures[i]);
        w.put("</g>");
    }
    w.put("</g>\n");

    if (o.shows(Hide::panels))
        for (size_t i : panelOrder(m)) {
            const PanelRec &p = m.panels[i];
            const PanelKind k = panelKind(p.typ);
            w.put("<g id=\"p" + std::to_string(i) + "\" class=\"panel " + panelKindName(k) +
                  "\">");
            std::string title = m.lines.panels[i];
            if (s.panelMissing(p)) {
                // Say which file was looked for.
                const std::string path = p.tex >= 0 && size_t(p.tex) < m.textures.size()
                                             ? texturePath(m.textures[size_t(p.tex)], o.textures)
                                             : std::string();
                title += path.empty() ? "\nno image: texture " + std::to_string(p.tex) + " has no file"
                                      : "\nno image: " + path + " not loaded";
            }
            w.title(title);
            if (p.r.w > 0 && p.r.h > 0) {
                if (s.panelHidden(p)) {
                    w.rect(p.r, "fill=\"" + cssColour(panelColour(k)) + "\" fill-opacity=\"" +
                                    opacity(HIDDEN_FILL_ALPHA) + "\"");
                    w.inset(p.r, "stroke=\"" + cssColour(HIDDEN_OUTLINE) + "\" stroke-dasharray=\"" +
                                     num(4 / s.scale) + "\"");
                } else if (s.panelImage(p) != nullptr) {
                    w.rect(p.r, "fill=\"url(#x" + std::to_string(p.tex) + ")\"");
                } else {
                    w.rect(p.r, "fill=\"" + cssColour(panelColour(k)) + "\"");
                    w.rect(p.r, "fill=\"url(#hatch)\"");
                }
                const Rgba tint = panelTint(k);
                if (!s.panelHidden(p) && tint.a > 0)
                    w.rect(p.r, "fill=\"" + cssColour(tint) + "\" fill-opacity=\"" +
                                    opacity(tint.a) + "\"");
                if (!s.panelHidden(p) && panelOutlined(k))
                    w.inset(p.r, "stroke=\"" + cssColour(panelColour(k)) + "\"", PANEL_OUTLINE);
                // The lift's arrow, placed on the panel's pixels as the PNG places it.
                const int dir = liftDirection(p.typ);
                const int64_t x0 = s.firstPixelX(double(p.r.x)), x1 = s.firstPixelX(double(p.r.x + p.r.w));
                const int64_t y0 = s.firstPixelY(double(p.r.y)), y1 = s.firstPixelY(double(p.r.y + p.r.h));
                const double size = liftArrowSize(x1 - x0, y1 - y0);
                if (!s.panelHidden(p) && dir >= 0 && size > 0) {
                    const double cx = double(x0 + x1) / 2, cy = double(y0 + y1) / 2;
                    w.put("<g transform=\"matrix(" + num(1 / s.scale) + " 0 0 " + num(1 / s.scale) +
                          " " + num(s.minX) + " " + num(s.minY) + ")\">" +
                          marker(cx, cy, arrowShape(dir, size), LIFT_ARROW) + "</g>");
                }
                w.rect(p.r, "class=\"lit\"");  // what the hover lights up
            }
            w.put("</g>\n");
        }

    if (o.shows(Hide::triggers))
        for (size_t i = 0; i < m.triggers.size(); ++i) {
            const TriggerRec &t = m.triggers[i];
            if (!s.drawsTrigger(t))
                continue;
            std::string target;
            if (t.hasPanel && t.panelId >= 0 && t.panelId < m.panelIds && o.shows(Hide::panels))
                target = "p" + std::to_string(t.panelId);
            else if (s.drawsTarget(t))
                target = "s" + std::to_string(i);
            const Rgba col = triggerColour(t.typ);
            w.put("<g id=\"t" + std::to_string(i) + "\" class=\"trigger " + triggerGroup(t.typ) +
                  "\"" + (target.empty() ? "" : " data-target=\"" + target + "\"") + ">");
            w.title(m.lines.triggers[i]);
            w.rect(t.r, "fill=\"" + cssColour(col) + "\" fill-opacity=\"" +
                            opacity(TRIGGER_FILL_ALPHA) + "\"");
            w.inset(t.r, "stroke=\"" + cssColour(col) + "\"");
            w.put("</g>\n");
            if (s.drawsTarget(t)) {
                w.put("<g id=\"s" + std::to_string(i) + "\" class=\"target\">");
                w.title("target of trigger " + std::to_string(i));
                w.rect(t.target, "fill=\"none\" stroke=\"" + cssColour(SWITCH_LINK) +
                                     "\" stroke-width=\"" + px1 + "\" stroke-dasharray=\"" +
                                     num(4 / s.scale) + "\"");
                w.rect(t.target, "class=\"lit\"");
                w.put("</g>\n");
            }
        }
    w.put("</g>\n");

    // Links and markers are sized in picture pixels: drawn in the picture's
    // own coordinates.
    if (o.shows(Hide::links)) {
        w.put("<g class=\"links\" stroke-width=\"" + num(int64_t(LINK_WIDTH)) +
              "\" shape-rendering=\"auto\">\n");
        for (const Link &l : links(s)) {
            w.put("<g class=\"link" + std::string(l.broken ? " broken" : "") +
                  "\" data-trigger=\"t" + std::to_string(l.trigger) + "\">");
            if (l.broken) {
                w.title("trigger " + std::to_string(l.trigger) + ": broken link");
                w.put(cross(l.from.x, l.from.y));
            } else {
                const Pt end = lineEnd(l);
                w.put("<line x1=\"" + num(l.from.x) + "\" y1=\"" + num(l.from.y) + "\" x2=\"" +
                      num(end.x) + "\" y2=\"" + num(end.y) + "\" stroke=\"" + cssColour(l.colour) +
                      "\"/><polygon points=\"" + points(arrowHead(l)) + "\" fill=\"" +
                      cssColour(l.colour) + "\"/>");
            }
            w.put("</g>\n");
        }
        w.put("</g>\n");
    }
    // Items and areas: one marker group per record, its listing line as the tooltip.
    const auto markers = [&](const std::vector<PointRec> &points,
                             const std::vector<std::string> &lines, const char *idPrefix,
                             const char *cls, auto shapeOf, auto colourOf) {
        for (size_t i = 0; i < points.size(); ++i) {
            const PointRec &p = points[i];
            w.put(std::string("<g id=\"") + idPrefix + std::to_string(i) + "\" class=\"" + cls +
                  "\" shape-rendering=\"auto\">");
            w.title(lines[i]);
            w.put(marker(s.px(double(p.x) + ITEM_SIZE / 2.0), s.py(double(p.y) + ITEM_SIZE / 2.0),
                         shapeOf(p.typ), colourOf(p.typ)) +
                  "</g>\n");
        }
    };
    if (o.shows(Hide::items))
        markers(m.items, m.lines.items, "i", "item", itemShape, itemColour);
    if (o.shows(Hide::areas))
        markers(m.areas, m.lines.areas, "a", "area", areaShape, areaColour);

    if (o.shows(Hide::legend)) {
        using S = LegendEntry::Swatch;
        w.put("<g class=\"legend\">\n");
        for (const LegendEntry &e : s.legend) {
            const std::string x = num(e.x), y = num(e.y + 2), c = cssColour(e.colour);
            const std::string box = "x=\"" + x + "\" y=\"" + y + "\" width=\"12\" height=\"12\"";
            switch (e.swatch) {
            case S::flat: w.put("<rect " + box + " fill=\"" + c + "\"/>"); break;
            case S::hidden:
                w.put("<rect " + box + " fill=\"" + c + "\" fill-opacity=\"" +
                      opacity(HIDDEN_FILL_ALPHA) + "\" stroke=\"#ffffff\" stroke-dasharray=\"4\"/>");
                break;
            case S::hatch:
                w.put("<rect " + box + " fill=\"" + c + "\"/><rect " + box +
                      " fill=\"url(#hatch)\"/>");
                break;
            case S::area:
                w.put("<rect " + box + " fill=\"" + c + "\" fill-opacity=\"" +
                      opacity(TRIGGER_FILL_ALPHA) + "\" stroke=\"" + c + "\"/>");
                break;
            case S::line:
                w.put("<line x1=\"" + x + "\" y1=\"" + num(e.y + 8) + "\" x2=\"" + num(e.x + 12) +
                      "\" y2=\"" + num(e.y + 8) + "\" stroke=\"" + c + "\" stroke-width=\"3\"/>");
                break;
            case S::marker:
                w.put("<g shape-rendering=\"auto\">" +
                      marker(double(e.x) + 6, double(e.y) + 8, e.shape, e.colour) + "</g>");
                break;
            case S::outlined:
                w.put("<rect " + box + " fill=\"" + c + "\" fill-opacity=\"" + opacity(112) +
                      "\"/><rect x=\"" + num(e.x + 1) + "\" y=\"" + num(e.y + 3) +
                      "\" width=\"10\" height=\"10\" fill=\"none\" stroke=\"" + c +
                      "\" stroke-width=\"2\"/>");
                break;
            case S::cross: w.put(cross(double(e.x) + 6, double(e.y) + 8)); break;
            }
            w.put("<text x=\"" + num(e.x + 16) + "\" y=\"" + num(e.y + 12) + "\">" +
                  escape(e.label) + "</text>\n");
        }
        w.put("</g>\n");
    }
    w.put(SCRIPT);
    w.put("</svg>\n");
    return w.ok();
}
