#include "vokkrender/svg.h"

#include <algorithm>
#include <string>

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

std::string escape(const std::string &s)
{
    std::string o;
    for (const char c : s) {
        if (c == '&')
            o += "&amp;";
        else if (c == '<')
            o += "&lt;";
        else if (c == '>')
            o += "&gt;";
        else if (c == '"')
            o += "&quot;";
        else
            o += c;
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

class Writer {
public:
    Writer(std::FILE *f, double scale) : f_(f), scale_(scale) {}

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

    // A line one picture pixel wide just inside r's edge, as the PNG draws it.
    void inset(const Rect &r, const std::string &attrs)
    {
        const double h = 0.5 / scale_;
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
            "\" style=\"image-rendering:pixelated\" xlink:href=\"data:image/png;base64," +
            base64(encodePng(img)) + "\"/></pattern>\n");
    }

private:
    std::FILE *f_;
    double scale_;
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
  // "picture.svg#hover=t3" opens with trigger 3 as if the pointer were on it.
  var m = /^#hover=(.+)$/.exec(location.hash);
  var e = m && document.getElementById(m[1]);
  if (e) e.dispatchEvent(new MouseEvent('mouseover', {bubbles: true}));
})();
]]></script>
)";

} // namespace

bool writeSvg(std::FILE *f, const Scene &s)
{
    const MapModel &m = s.model;
    const Options &o = s.options;
    Writer w(f, s.scale);
    const std::string px1 = num(1.0 / s.scale);  // one picture pixel in map units
    w.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<svg xmlns=\"http://www.w3.org/2000/svg\" "
          "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
          num(s.width) + "\" height=\"" + num(s.height) + "\" viewBox=\"0 0 " + num(s.width) +
          " " + num(s.height) + "\" shape-rendering=\"crispEdges\">\n");
    w.put("<style>.hl>rect:last-of-type{fill:" + cssColour(HIGHLIGHT) +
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
    if (m.haveHeader && m.width > 0 && m.height > 0)
        w.rect({0, 0, m.width, m.height}, "fill=\"" + cssColour(MAPAREA) + "\"");
    w.put("\n");

    if (o.shows(Hide::panels))
        for (size_t i : panelOrder(m)) {
            const PanelRec &p = m.panels[i];
            const PanelKind k = panelKind(p.typ);
            w.put("<g id=\"p" + std::to_string(i) + "\" class=\"panel " + panelKindName(k) +
                  "\">");
            w.title(m.lines.panels[i]);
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
            }
            w.put("</g>\n");
        }

    if (o.shows(Hide::triggers))
        for (size_t i = 0; i < m.triggers.size(); ++i) {
            const TriggerRec &t = m.triggers[i];
            if (!s.drawsTrigger(t))
                continue;
            std::string target;
            if (t.panelId >= 0 && t.panelId < m.panelIds && o.shows(Hide::panels))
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
                w.put("</g>\n");
            }
        }
    if (o.shows(Hide::links)) {
        w.put("<g class=\"links\" stroke-width=\"" + num(LINK_WIDTH / s.scale) +
              "\" shape-rendering=\"auto\">\n");
        for (const TriggerRec &t : m.triggers) {
            if (!s.drawsTrigger(t))
                continue;
            const Rect *to = nullptr;
            Rgba col = DOOR_LINK;
            if (t.panelId >= 0 && t.panelId < m.panelIds)
                to = &m.panels[size_t(t.panelId)].r;
            else if (s.drawsTarget(t)) {
                to = &t.target;
                col = SWITCH_LINK;
            }
            if (to == nullptr)
                continue;
            w.put("<line x1=\"" + num(double(t.r.x) + double(t.r.w) / 2) + "\" y1=\"" +
                  num(double(t.r.y) + double(t.r.h) / 2) + "\" x2=\"" +
                  num(double(to->x) + double(to->w) / 2) + "\" y2=\"" +
                  num(double(to->y) + double(to->h) / 2) + "\" stroke=\"" + cssColour(col) +
                  "\"/>\n");
        }
        w.put("</g>\n");
    }
    const std::string r = num(MARKER_RADIUS / s.scale);
    if (o.shows(Hide::items))
        for (size_t i = 0; i < m.items.size(); ++i) {
            const PointRec &p = m.items[i];
            w.put("<g id=\"i" + std::to_string(i) + "\" class=\"item\">");
            w.title(m.lines.items[i]);
            w.put("<circle cx=\"" + num(double(p.x) + ITEM_SIZE / 2.0) + "\" cy=\"" +
                  num(double(p.y) + ITEM_SIZE / 2.0) + "\" r=\"" + r + "\" fill=\"" +
                  cssColour(itemColour(p.typ)) + "\" shape-rendering=\"auto\"/></g>\n");
        }
    if (o.shows(Hide::areas))
        for (size_t i = 0; i < m.areas.size(); ++i) {
            const PointRec &p = m.areas[i];
            const double cx = double(p.x) + ITEM_SIZE / 2.0, cy = double(p.y) + ITEM_SIZE / 2.0;
            const double dd = (MARKER_RADIUS + 1) / s.scale;
            w.put("<g id=\"a" + std::to_string(i) + "\" class=\"area\">");
            w.title(m.lines.areas[i]);
            w.put("<polygon points=\"" + num(cx) + "," + num(cy - dd) + " " + num(cx + dd) + "," +
                  num(cy) + " " + num(cx) + "," + num(cy + dd) + " " + num(cx - dd) + "," +
                  num(cy) + "\" fill=\"" + cssColour(areaColour(p.typ)) +
                  "\" shape-rendering=\"auto\"/></g>\n");
        }
    w.put("</g>\n");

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
            case S::disc:
                w.put("<circle cx=\"" + num(e.x + 6) + "\" cy=\"" + num(e.y + 8) + "\" r=\"" +
                      num(int64_t(MARKER_RADIUS)) + "\" fill=\"" + c + "\"/>");
                break;
            case S::diamond: {
                const int64_t cx = e.x + 6, cy = e.y + 8, k = MARKER_RADIUS + 1;
                w.put("<polygon points=\"" + num(cx) + "," + num(cy - k) + " " + num(cx + k) +
                      "," + num(cy) + " " + num(cx) + "," + num(cy + k) + " " + num(cx - k) + "," +
                      num(cy) + "\" fill=\"" + c + "\"/>");
                break;
            }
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
