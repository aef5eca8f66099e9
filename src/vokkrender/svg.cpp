#include "vokkrender/svg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <map>
#include <string>
#include <deque>
#ifndef __EMSCRIPTEN__
#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
#include <thread>
#endif
#include <string_view>
#include <vector>

#include "common/quote.h"
#include "mapread/blocks.h"
#include "mapread/mapread.h"
#include "mapread/records.h"
#include "vokkrender/png.h"
#include "vokkrender/rasterize.h"
#include "vokkrender/texture.h"
#include "viewer.h"  // web/viewer.js, made by the build

namespace zarn2vokk {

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
    const size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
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

// The shortest form that reads back as v, written at b (48 bytes); its length.
size_t numChars(char *b, double v)
{
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    return size_t(std::to_chars(b, b + 48, v).ptr - b);
#else
    // Where the library has no real-number to_chars (the browser build's):
    // the fewest significant digits that read back, in printf's %g form,
    // which an SVG reads as well (the text may differ, never the number).
    for (int digits = 1;; ++digits) {
        const int n = std::snprintf(b, 48, "%.*g", digits, v);
        if (digits >= 17 || std::strtod(b, nullptr) == v)
            return size_t(n);
    }
#endif
}
std::string num(double v)
{
    char b[48];
    return std::string(b, numChars(b, v));
}
std::string num(int64_t v) { return std::to_string(v); }

// A position in picture pixels to a thousandth of a pixel, trailing zeros
// dropped, written at b (48 bytes); its length: what a link's ends and
// marks need, at a third of the length of the shortest exact form.
size_t pixelChars(char *b, double v)
{
    if (!(std::fabs(v) < 1e15))
        return numChars(b, v);
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    size_t n = size_t(std::to_chars(b, b + 48, v, std::chars_format::fixed, 3).ptr - b);
#else
    size_t n = size_t(std::snprintf(b, 48, "%.3f", v));
#endif
    while (b[n - 1] == '0')
        --n;
    if (b[n - 1] == '.')
        --n;
    if (n == 2 && b[0] == '-' && b[1] == '0') {
        b[0] = '0';
        n = 1;
    }
    return n;
}

// a / 255 to three decimals, which reads back as the same byte (the error,
// at most 0.0005 x 255, stays below half a step) and is a fifth of the
// shortest exact form's length.
std::string opacity(uint8_t a)
{
    if (a == 255)
        return "1";
    const unsigned thousandths = (unsigned(a) * 2000u + 255u) / 510u;  // a / 255, rounded
    char b[8] = {'0', '.', char('0' + thousandths / 100), char('0' + thousandths / 10 % 10),
                 char('0' + thousandths % 10)};
    size_t n = 5;
    while (b[n - 1] == '0')
        --n;
    return std::string(b, b[n - 1] == '.' ? n - 1 : n);
}

// A record's listing line, made only when asked for: as a string, or
// appended without its leading blanks to a buffer.
class RecordLine {
public:
    RecordLine(const BlockKind &k, int64_t index, const uint8_t *rec, uint64_t at,
               const mapread::RecordCounts &counts, std::vector<mapread::Problem> &problems)
        : k_(k), index_(index), rec_(rec), at_(at), counts_(counts), problems_(problems)
    {
    }
    std::string operator()() const
    {
        problems_.clear();
        return mapread::describeRecord(k_, index_, rec_, at_, counts_, problems_);
    }
    void appendTo(std::string &out) const
    {
        problems_.clear();
        mapread::appendRecord(out, k_, index_, rec_, at_, counts_, problems_);
    }

private:
    const BlockKind &k_;
    int64_t index_;
    const uint8_t *rec_;
    uint64_t at_;
    const mapread::RecordCounts &counts_;
    std::vector<mapread::Problem> &problems_;
};

// The SVG's text, gathered in a buffer written out in large pieces, each
// while the next is made (but in the browser's build, which has no threads).
class Out {
public:
    explicit Out(std::FILE *f) : f_(f)
    {
        buf_.reserve((1 << 20) + (1 << 16));
        full_.reserve(buf_.capacity());
    }
    // A piece's text, kept until taken: for a piece of a layer made apart.
    Out() : f_(nullptr) {}
    Out(const Out &) = delete;
    Out &operator=(const Out &) = delete;
    ~Out() { wait(); }
    // A literal's length is known: no overload for a plain pointer, which
    // would be chosen before this one, counting each literal again (text
    // at a pointer goes as a string_view).
    template <size_t N> Out &operator<<(const char (&t)[N])
    {
        buf_.append(t, N - 1);
        return spill();
    }
    Out &operator<<(std::string_view t)
    {
        buf_ += t;
        return spill();
    }
    Out &operator<<(int64_t v)
    {
        char b[24];
        const auto r = std::to_chars(b, b + sizeof b, v);
        buf_.append(b, size_t(r.ptr - b));
        return spill();
    }
    Out &operator<<(size_t v) { return *this << int64_t(v); }
    Out &operator<<(int v) { return *this << int64_t(v); }
    Out &operator<<(double v)
    {
        char b[48];
        buf_.append(b, numChars(b, v));
        return spill();
    }
    // A position in picture pixels, as pixelChars writes it.
    Out &px(double v)
    {
        char b[48];
        buf_.append(b, pixelChars(b, v));
        return spill();
    }
    // Points "x,y x,y ..." in picture pixels.
    Out &points(const std::vector<Pt> &p)
    {
        for (size_t i = 0; i < p.size(); ++i) {
            if (i > 0)
                buf_ += ' ';
            px(p[i].x);
            buf_ += ',';
            px(p[i].y);
        }
        return *this;
    }
    // A record's line as a tooltip, without its leading blanks.
    Out &title(const std::string &line)
    {
        openTitle(line);
        return closeTitle();
    }
    // The same in pieces: the line, more text, the end.
    Out &openTitle(const std::string &line)
    {
        buf_ += "<title>";
        return text(line, std::min(line.find_first_not_of(' '), line.size()));
    }
    // A record's line made straight into the buffer: most tooltips are.
    Out &openTitle(const RecordLine &line)
    {
        buf_ += "<title>";
        const size_t from = buf_.size();
        line.appendTo(buf_);
        if (!plain(buf_, from)) {
            const std::string t = buf_.substr(from);
            buf_.resize(from);
            buf_ += escape(t);
        }
        return spill();
    }
    Out &title(const RecordLine &line)
    {
        openTitle(line);
        return closeTitle();
    }
    Out &text(const std::string &t, size_t from = 0)
    {
        if (plain(t, from))
            buf_.append(t, from, std::string::npos);
        else
            buf_ += escape(t.substr(from));
        return spill();
    }
    Out &closeTitle()
    {
        buf_ += "</title>";
        return spill();
    }
    // A piece's text, appended, the piece left empty.
    Out &take(Out &piece)
    {
        buf_ += piece.buf_;
        piece.buf_.clear();
        return spill();
    }
    // False, errno set to the first write's failure, when any write failed.
    bool finish()
    {
        write();
        wait();
        if (!ok_)
            errno = error_;
        return ok_;
    }

private:
    // Whether t from FROM on is plain printable ASCII, as most lines are,
    // which goes in as it is.
    static bool plain(const std::string &t, size_t from)
    {
        // Tested a byte at a time with no table and no branch, which the
        // compiler can do many bytes at a time: every line is tested.
        unsigned bad = 0;
        for (size_t i = from; i < t.size(); ++i) {
            const unsigned c = uint8_t(t[i]);
            bad |= unsigned((c - 0x20u > 0x7Eu - 0x20u && c != '\n') || c == '&' || c == '<' ||
                            c == '>' || c == '"');
        }
        return bad == 0;
    }
    Out &spill()
    {
        if (f_ != nullptr && buf_.size() >= (1 << 20))
            write();
        return *this;
    }
    // Hands the buffer to the writer once it has written the last one.
    void write()
    {
        wait();
        std::swap(buf_, full_);
        buf_.clear();
        if (full_.empty())
            return;
#ifndef __EMSCRIPTEN__
        try {
            writing_ = std::async(std::launch::async, [this] { writeFull(); });
        } catch (const std::system_error &) {
            writeFull();  // no thread to be had (a limit on processes): written here
        }
#else
        writeFull();
#endif
    }
    void wait()
    {
#ifndef __EMSCRIPTEN__
        if (writing_.valid())
            writing_.get();
#endif
    }
    // ok_ and error_ are the writer's until wait() has returned.
    void writeFull()
    {
        if (ok_ && std::fwrite(full_.data(), 1, full_.size(), f_) != full_.size()) {
            ok_ = false;
            error_ = errno != 0 ? errno : EIO;  // errno is the writer's own
        }
    }
    std::FILE *f_;
    std::string buf_, full_;  // being made, being written
    bool ok_ = true;
    int error_ = 0;
#ifndef __EMSCRIPTEN__
    std::future<void> writing_;  // last: waited for before the buffers go
#endif
};

std::string points(const std::vector<Pt> &p, double cx = 0, double cy = 0)
{
    std::string s;
    for (const Pt &q : p) {
        if (!s.empty())
            s += ' ';
        s += num(q.x + cx) + "," + num(q.y + cy);
    }
    return s;
}

// A marker's shape at cx, cy in picture coordinates, its dark rim first: the
// elements Canvas::marker draws.
std::string marker(double cx, double cy, const Shape &s, Rgba c, double rim)
{
    const std::string dark = cssColour(MARKER_OUTLINE), fill = cssColour(c);
    std::string o;
    if (s.disc > 0)
        o += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(s.disc + rim) +
             "\" fill=\"" + dark + "\"/>";
    for (const auto &p : s.polygons)
        o += "<polygon points=\"" + points(p, cx, cy) + "\" fill=\"" + dark + "\" stroke=\"" +
             dark + "\" stroke-width=\"" + num(2 * rim) + "\" stroke-linejoin=\"round\"/>";
    if (s.disc > 0)
        o += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(s.disc) +
             "\" fill=\"" + fill + "\"/>";
    for (const auto &p : s.polygons)
        o += "<polygon points=\"" + points(p, cx, cy) + "\" fill=\"" + fill + "\"/>";
    return o;
}

// Square-ended strokes, whatever the layer around it says.
std::string cross(double x, double y, double size)
{
    std::string o;
    const double a = CROSS_SIZE * size;
    for (const double d : {1.0, -1.0})
        o += "<line x1=\"" + num(x - a) + "\" y1=\"" + num(y - d * a) + "\" x2=\"" + num(x + a) +
             "\" y2=\"" + num(y + d * a) + "\" stroke=\"" + cssColour(BROKEN) +
             "\" stroke-width=\"" + num(CROSS_WIDTH * size) + "\" stroke-linecap=\"butt\"/>";
    return o;
}

// Text in the pictures' bitmap font as one path, as Canvas::text draws it.
// The dots of text in the built-in font as path data.
std::string textDots(int64_t x, int64_t y, const std::string &s, int size)
{
    std::string d;
    for (const char ch : s) {
        if (const uint8_t *rows = glyphRows(ch))
            for (int row = 0; row < GLYPH_HEIGHT; ++row)
                for (int col = 0; col < 5; ++col)
                    if (rows[row] & (0x10 >> col))
                        d += std::string("M") + num(x + col * size) + " " + num(y + row * size) +
                             "h" + num(int64_t(size)) + "v" + num(int64_t(size)) + "h-" +
                             num(int64_t(size)) + "z";
        x += GLYPH_ADVANCE * size;
    }
    return d;
}

std::string bitmapText(int64_t x, int64_t y, const std::string &s, int size, Rgba c)
{
    const std::string d = textDots(x, y, s, size);
    return d.empty() ? d : std::string("<path d=\"") + d + "\" fill=\"" + cssColour(c) + "\"/>";
}

// The glyphs of the trigger looks, and the most zoom levels (2^N times)
// that bring back the glyph of a trigger too small for one.
constexpr char LOD_GLYPHS[] = "OCD5TULP?+-/E>!";
constexpr int MAX_LOD = 8;

// Every record of the blocks of one type, in file order, with its index
// among them and in its block; the listing line is made only when asked
// for. The map is read again for the SVG so that no line is held in memory.
class Records {
public:
    Records(mapread::MapSource &source) : source_(source), counts_(mapread::countRecords(source)) {}
    template <class Fn> void each(int type, bool firstBlockOnly, const Fn &fn)
    {
        mapread::BlockIterator it(source_);
        mapread::Block b;
        int64_t n = 0;
        while (it.next(b)) {
            if (b.kind == nullptr || b.kind->type != type)
                continue;
            const auto rs = uint64_t(b.recordSize());
            const BlockKind &k = *b.kind;
            // Read a few thousand records at a time: in order, with no
            // seek between the records a walk passes over.
            const uint64_t per = std::max<uint64_t>(1, (1 << 16) / rs);
            for (uint64_t first = 0; first < b.records; first += per) {
                const uint64_t count = std::min(per, b.records - first);
                chunk_.resize(size_t(count * rs));
                source_.read(b.contentOffset() + first * rs, chunk_.data(), chunk_.size());
                for (uint64_t j = 0; j < count; ++j) {
                    const uint64_t i = first + j, at = b.contentOffset() + i * rs;
                    const uint8_t *rec = chunk_.data() + j * rs;
                    const RecordLine line(k, int64_t(i), rec, at, counts_, problems_);
                    if (!fn(n++, line))
                        return;
                }
            }
            if (firstBlockOnly)
                return;
        }
    }

    mapread::MapSource &source() { return source_; }
    const mapread::RecordCounts &counts() const { return counts_; }

private:
    mapread::MapSource &source_;
    mapread::RecordCounts counts_;
    std::vector<mapread::Problem> problems_;
    std::vector<uint8_t> chunk_;
};

// A trigger look's colour, its area's fill and its outline's stroke.
// A look's colour class (" c3"), or, for a colour with none, its fill
// and its glyph's fill as attributes.
struct TriggerAttrs {
    uint32_t key;
    std::string colour, colourClass, fill, glyphFill, stroke, dashedStroke;
};

// The records of a layer whose text is made apart from the others': their
// bytes, copied from the map, or a range of triggers (for their links),
// and the text made of them with what making it needs of its own.
struct Piece {
    struct Rec {
        const BlockKind *kind;
        int64_t index;  // in its block
        uint64_t at;    // in the file
        int64_t n;      // among the records of its type
        size_t offset;  // in bytes
    };
    std::vector<Rec> recs;
    std::vector<uint8_t> bytes;
    size_t first = 0, count = 0;  // the triggers, for links
    Out out;
    std::vector<mapread::Problem> problems;
    std::vector<uint32_t> takenIn;
    std::deque<TriggerAttrs> attrs;  // of colours with no class
    template <class Fn> void each(const mapread::RecordCounts &counts, const Fn &fn)
    {
        for (const Rec &r : recs)
            fn(r.n, RecordLine(*r.kind, r.index, bytes.data() + r.offset, r.at, counts, problems));
    }
};

// The records of a type in file order, a piece at a time.
class RecordCursor {
public:
    RecordCursor(mapread::MapSource &source, int type) : source_(source), it_(source), type_(type)
    {
    }
    // The next `most` records (or fewer) that keep(n) takes into p: 1 takes
    // record n, 0 passes over it, -1 ends the walk. False for none.
    template <class Keep> bool fill(Piece &p, size_t most, const Keep &keep)
    {
        p.recs.clear();
        p.bytes.clear();
        while (p.recs.size() < most && !ended_) {
            if (j_ >= count_ && !refill()) {
                ended_ = true;
                break;
            }
            const uint64_t j = j_++;
            const int64_t n = n_++;
            const int k = keep(n);
            if (k < 0)
                ended_ = true;
            if (k <= 0)
                continue;
            const size_t offset = p.bytes.size();
            const uint8_t *rec = chunk_.data() + j * rs_;
            p.bytes.insert(p.bytes.end(), rec, rec + rs_);
            p.recs.push_back(
                {b_.kind, int64_t(first_ + j), b_.contentOffset() + (first_ + j) * rs_, n, offset});
        }
        return !p.recs.empty();
    }

private:
    // The next few thousand records, read in order with no seek between;
    // false at the end of the map.
    bool refill()
    {
        for (;;) {
            if (inBlock_ && first_ + count_ < b_.records) {
                first_ += count_;
                count_ = std::min(std::max<uint64_t>(1, (1 << 16) / rs_), b_.records - first_);
                chunk_.resize(size_t(count_ * rs_));
                source_.read(b_.contentOffset() + first_ * rs_, chunk_.data(), chunk_.size());
                j_ = 0;
                return true;
            }
            inBlock_ = it_.next(b_);
            if (!inBlock_)
                return false;
            if (b_.kind == nullptr || b_.kind->type != type_) {
                inBlock_ = false;
                continue;
            }
            rs_ = uint64_t(b_.recordSize());
            first_ = count_ = j_ = 0;
        }
    }
    mapread::MapSource &source_;
    mapread::BlockIterator it_;
    int type_;
    mapread::Block b_;
    bool inBlock_ = false, ended_ = false;
    uint64_t rs_ = 1, first_ = 0, count_ = 0, j_ = 0;
    int64_t n_ = 0;
    std::vector<uint8_t> chunk_;
};

// Records a piece holds: its text, some hundred kilobytes, is made while
// the pieces before it are written.
constexpr size_t PIECE_RECORDS = 256;

uint32_t rgbaKey(Rgba c)
{
    return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a;
}

std::string stepLabel(const Scene &s, size_t trigger)
{
    return trigger < s.steps.size() && s.steps[trigger] > 0 ? std::to_string(s.steps[trigger]) : "";
}

class Svg {
public:
    Svg(std::FILE *f, const Scene &s, mapread::MapSource &source, int threads)
        : out_(f), s_(s), m_(s.model), o_(s.options), records_(source), threads_(threads)
    {
    }
    bool write();

private:
    // A rectangle at r, in map coordinates, of a plain colour.
    void rect(Out &o, const MapRect &r, std::string_view attrs, std::string_view inner = {}) const
    {
        o << "<rect x=\"" << r.x << "\" y=\"" << r.y << "\" width=\"" << r.w << "\" height=\""
          << r.h << "\"";
        if (!attrs.empty())
            o << " " << attrs;
        if (inner.empty())
            o << "/>";
        else
            o << ">" << inner << "</rect>";
    }
    // A line `pixels` picture pixels wide just inside r's edge, as the PNG draws it.
    void inset(Out &o, const MapRect &r, std::string_view attrs, int pixels = 1) const
    {
        const double h = 0.5 * pixels / s_.scale, w = double(r.w) - 2 * h, ht = double(r.h) - 2 * h;
        // A rectangle of no width or height draws nothing, stroke and all:
        // an area narrower than its outline (most of a large map's at a
        // small scale) is not given one.
        if (!(w > 0 && ht > 0))
            return;
        o << "<rect x=\"" << double(r.x) + h << "\" y=\"" << double(r.y) + h << "\" width=\"" << w
          << "\" height=\"" << ht << "\" fill=\"none\" stroke-width=\"";
        if (size_t(pixels) < widths_.size())
            o << widths_[size_t(pixels)];
        else
            o << num(2 * h);
        o << "\" " << attrs << "/>";
    }
    // What is drawn in picture pixels over the map's group.
    std::string inPixels(const std::string &inner) const
    {
        return "<g transform=\"matrix(" + num(1 / s_.scale) + " 0 0 " + num(1 / s_.scale) + " " +
               num(s_.minX) + " " + num(s_.minY) + ")\">" + inner + "</g>";
    }
    void pattern(const std::string &id, const Image &img, const std::string &under = "")
    {
        out_ << "<pattern id=\"" << id << "\" patternUnits=\"userSpaceOnUse\" width=\"" << img.width
             << "\" height=\"" << img.height << "\">" << under << "<image width=\"" << img.width
             << "\" height=\"" << img.height
             << "\" style=\"image-rendering:" << (o_.antialias ? "auto" : "pixelated")
             << "\" href=\"data:image/png;base64," << base64(encodePng(img)) << "\"/></pattern>\n";
    }
    void defs();
    void header();
    void panels();
    void panel(Piece &piece, size_t i, const RecordLine &line) const;
    void trigger(Piece &piece, size_t i, const RecordLine &line) const;
    void link(Piece &piece, const Link &l) const;
    // Makes a layer's text in pieces on up to threads_ threads, taken in
    // order: load fills the next piece here (false when none is left), make
    // makes its text, on any thread.
    template <class Load, class Make> void inPieces(const Load &load, const Make &make);
    void triggers();
    // A trigger's step (tag false) or tag label at the zoom of its level of
    // detail, in map units; nothing for zoom 0.
    void zoomedLabels(Out &o, const TriggerRec &t, bool tag, const std::string &text,
                      const std::string &step, int zoom) const;
    void linkLayer();
    void markers(int type, const std::vector<PointRec> &points, const char *prefix,
                 const MarkerPlaces &places);
    void legend();
    void viewer();

    Out out_;
    const Scene &s_;
    const MapModel &m_;
    const Options &o_;
    Records records_;
    int threads_;
    std::vector<bool> targeted_;  // panels some drawn trigger acts on
    // What a switch's target area takes in, as its tooltip says it.
    void takenIn(Piece &piece, const MapRect &target) const;
    // The drawn triggers by 256-pixel cell of the map (the cell's key and
    // the trigger, sorted: 16 bytes a trigger and cell), for takenIn; those
    // over more than 64 cells in a list of their own.
    std::vector<std::pair<uint64_t, uint32_t>> triggerCells_;
    std::vector<uint32_t> wideTriggers_;
    static uint64_t cellKey(int64_t cx, int64_t cy)
    {
        return uint64_t(cx) << 32 ^ (uint64_t(cy) & 0xFFFFFFFFu);
    }
    std::vector<std::string> itemMarks_, areaMarks_;  // ids of the markers in defs, by type
    std::vector<std::string> outlines_;               // by panel type
    std::vector<std::string> widths_;                 // of insets, by picture pixels, made up front
    // Each look's attributes, made up front (a large map holds hundreds of
    // thousands of triggers of a few looks); those of another colour made
    // in the piece that needs them.
    std::vector<TriggerAttrs> triggerAttrs_;
    TriggerAttrs makeAttrs(Rgba c) const
    {
        const std::string col = cssColour(c);
        const int cls = colourClass(c);
        return {rgbaKey(c),
                col,
                cls >= 0 ? " c" + std::to_string(cls) : "",
                cls >= 0
                    ? ""
                    : "fill=\"" + col + "\" fill-opacity=\"" + opacity(TRIGGER_FILL_ALPHA) + "\"",
                cls >= 0 ? "" : "fill=\"" + col + "\" ",
                "stroke=\"" + col + "\"",
                "stroke=\"" + col + "\" stroke-dasharray=\"" + num(4 / s_.scale) + "\""};
    }
    const TriggerAttrs &triggerAttrs(Rgba c, Piece &p) const
    {
        const uint32_t key = rgbaKey(c);
        for (const TriggerAttrs &a : triggerAttrs_)
            if (a.key == key)
                return a;
        for (const TriggerAttrs &a : p.attrs)
            if (a.key == key)
                return a;
        p.attrs.push_back(makeAttrs(c));
        return p.attrs.back();
    }
    // The trigger looks' colours, each with a class of its own (cN, N its
    // place here) that fills a trigger's area and glyph and colours a link.
    std::vector<Rgba> colours_ = [] {
        std::vector<Rgba> c;
        for (int64_t typ = 0; typ <= TRIGGER_MAX + 1; ++typ)
            for (const bool random : {false, true}) {
                const Rgba col = triggerLook(typ, random).colour;
                if (std::none_of(c.begin(), c.end(),
                                 [col](Rgba o) { return rgbaKey(o) == rgbaKey(col); }))
                    c.push_back(col);
            }
        return c;
    }();
    int colourClass(Rgba c) const
    {
        for (size_t i = 0; i < colours_.size(); ++i)
            if (rgbaKey(colours_[i]) == rgbaKey(c))
                return int(i);
        return -1;
    }
    // Whether a link is drawn as the style says: its colour has a class,
    // its size is the picture's.
    bool usual(const Link &l, const TriggerAttrs &a) const
    {
        return !a.colourClass.empty() && l.size == double(s_.ui);
    }
    std::string hiddenOutline_ = "stroke=\"" + cssColour(HIDDEN_OUTLINE) +
                                 "\" stroke-dasharray=\"" + num(4 / s_.scale) + "\"";
};

std::string markId(const char *prefix, const std::string &label)
{
    std::string id = std::string("m") + prefix + "-";
    for (const char c : label)
        id += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '-';
    return id;
}

void Svg::defs()
{
    out_ << "<defs>\n";
    // Each trigger glyph at one unit a dot, for the glyphs of triggers too
    // small for one at the picture's scale, shown once zoomed in.
    // A symbol 14 dots square with the glyph in its middle, so that a <use>
    // sized as the trigger's area draws it there a 14th of the shorter side
    // a dot.
    for (const char c : std::string(LOD_GLYPHS))
        out_ << "<symbol id=\"gl" << int(c) << "\" viewBox=\"-4.5 -3.5 14 14\"><path d=\""
             << textDots(0, 0, std::string(1, c), 1) << "\"/></symbol>\n";
    const Image hatch = hatchTile();
    pattern("hatch", hatch);
    // A panel whose image is missing: its type's colour under the stripes.
    bool kinds[10] = {};
    for (const PanelRec &p : m_.panels)
        if (s_.panelMissing(p))
            kinds[int(panelKind(p.typ))] = true;
    for (int k = 0; k < 10; ++k)
        if (kinds[k])
            pattern("h" + std::to_string(k), hatch,
                    "<rect width=\"8\" height=\"8\" fill=\"" +
                        cssColour(panelColour(PanelKind(k))) + "\"/>");
    std::vector<bool> used(s_.images.size(), false);
    if (o_.shows(Hide::panels))
        for (const PanelRec &p : m_.panels)
            if (s_.panelImage(p) != nullptr)
                used[s_.imageId(p)] = true;
    for (size_t i = 0; i < used.size(); ++i)
        if (used[i])
            pattern("x" + std::to_string(i), s_.images[i]);
    // A tinted panel's fill: its image (or stripes) with the tint over it,
    // in one pattern of the same tile, so that it is one rectangle.
    // A panel with no image is striped: -1 for its image.
    std::vector<std::pair<int64_t, int>> tinted;
    if (o_.shows(Hide::panels))
        for (const PanelRec &p : m_.panels)
            if (const PanelKind k = panelKind(p.typ); !s_.panelHidden(p) && panelTint(k).a > 0) {
                const std::pair<int64_t, int> t{s_.panelImage(p) ? int64_t(s_.imageId(p)) : -1,
                                                int(k)};
                if (std::find(tinted.begin(), tinted.end(), t) == tinted.end())
                    tinted.push_back(t);
            }
    for (const auto &[image, k] : tinted) {
        const Image *img = image >= 0 ? &s_.images[size_t(image)] : nullptr;
        const int64_t w = img ? img->width : HATCH_PERIOD, h = img ? img->height : HATCH_PERIOD;
        const Rgba tint = panelTint(PanelKind(k));
        const std::string base = image >= 0 ? "x" + std::to_string(image) : "h" + std::to_string(k);
        out_ << "<pattern id=\"" << base << "t" << k
             << "\" patternUnits=\"userSpaceOnUse\" width=\"" << w << "\" height=\"" << h
             << "\"><rect width=\"" << w << "\" height=\"" << h << "\" fill=\"url(#" << base
             << ")\"/><rect width=\"" << w << "\" height=\"" << h << "\" fill=\"" << cssColour(tint)
             << "\" fill-opacity=\"" << opacity(tint.a) << "\"/></pattern>\n";
    }
    // One marker per look, used by every item or area of that look.
    const auto marks = [&](const std::vector<PointRec> &points, const char *prefix,
                           Look (*lookOf)(int64_t), std::vector<std::string> &ids) {
        ids.assign(256, "");
        for (const PointRec &p : points) {
            std::string &id = ids[size_t(p.typ) & 255];
            if (!id.empty())
                continue;
            const Look l = lookOf(p.typ);
            id = markId(prefix, l.label);
            bool again = false;
            for (size_t t = 0; t < 256; ++t)
                again = again || (&ids[t] != &id && ids[t] == id);
            if (!again)
                out_ << "<g id=\"" << id << "\">"
                     << marker(0, 0, scaled(l.shape, s_.mark), l.colour, s_.rim()) << "</g>\n";
        }
    };
    if (o_.shows(Hide::items))
        marks(m_.items, "i", itemLook, itemMarks_);
    if (o_.shows(Hide::areas))
        marks(m_.areas, "a", areaLook, areaMarks_);
    out_ << "</defs>\n";
}

void Svg::header()
{
    // The header's tooltip is the map's own area's; with no area to hold
    // it, it and the texture records' go into a group that draws nothing.
    const bool area = m_.haveHeader && m_.width > 0 && m_.height > 0;
    std::string headerLine;
    records_.each(BLOCK_HEADER, false, [&](int64_t, const auto &line) {
        headerLine = line();
        return false;
    });
    if (area) {
        out_ << "<g id=\"header\" class=\"header\">";
        out_.title(headerLine);
        rect(out_, {0, 0, m_.width, m_.height}, "fill=\"" + cssColour(MAPAREA) + "\"");
        out_ << "</g>";
    }
    out_ << "\n<g class=\"records\">";
    if (m_.haveHeader && !area) {
        out_ << "<g id=\"header\" class=\"header\">";
        out_.title(headerLine) << "</g>";
    }
    records_.each(BLOCK_TEXTURES, true, [&](int64_t i, const auto &line) {
        // Texture ids count from 0; the level's texture list has its
        // built-in entry 0 before them.
        out_ << "<g id=\"x-record" << i << "\" class=\"texture\">";
        out_.title(line() + "\ntexture " + std::to_string(i) + ", the level's entry " +
                   std::to_string(i + 1))
            << "</g>";
        return true;
    });
    out_ << "</g>\n";
}

void Svg::panel(Piece &piece, size_t i, const RecordLine &line) const
{
    Out &o = piece.out;
    const PanelRec p = m_.panels.at(i);
    const PanelKind k = panelKind(p.typ);
    const bool missing = s_.panelMissing(p);
    std::string noImage;
    if (missing) {
        // Say which file was looked for.
        const std::string path = p.tex >= 0 && size_t(p.tex) < m_.textures.size()
                                     ? texturePath(m_.textures[size_t(p.tex)], o_.textures)
                                     : std::string();
        noImage = path.empty() ? "\nno image: texture " + std::to_string(p.tex) + " has no file"
                               : "\nno image: " + path + " not loaded";
    }
    const auto fill = [&] {
        if (s_.panelHidden(p))
            o << "fill=\"" << cssColour(panelColour(k)) << "\" fill-opacity=\""
              << opacity(HIDDEN_FILL_ALPHA) << "\"";
        else if (missing)
            o << "fill=\"url(#h" << int(k);
        else
            o << "fill=\"url(#x" << s_.imageId(p);
        if (s_.panelHidden(p))
            return;
        if (panelTint(k).a > 0)
            o << "t" << int(k);  // the image and the tint in one
        o << ")\"";
    };
    // A pattern repeats from the origin of the user space: a panel whose
    // corner is not on the pattern's grid gets a user space of its own that
    // starts at its corner, as the PNG repeats a texture from there.
    const Image *img = s_.panelImage(p);
    const int64_t pw = img ? img->width : HATCH_PERIOD, ph = img ? img->height : HATCH_PERIOD;
    const bool aligned = s_.panelHidden(p) || (p.r.x % pw == 0 && p.r.y % ph == 0);
    const auto place = [&] {
        if (aligned)
            o << "<rect x=\"" << p.r.x << "\" y=\"" << p.r.y;
        else
            o << "<rect transform=\"translate(" << p.r.x << " " << p.r.y << ")";
        o << "\" width=\"" << p.r.w << "\" height=\"" << p.r.h << "\" ";
    };
    // The line, the texture as the level numbers it, why it is striped.
    const auto title = [&] {
        o.openTitle(line) << "\ntexture " << p.tex << ", the level's entry " << int64_t(p.tex) + 1;
        if (missing)
            o.text(noImage);
        o.closeTitle();
    };
    const bool lit = i < targeted_.size() && targeted_[i];
    // What a trigger acting on it tells: the panel's kind.
    const std::string kindData = lit ? std::string(" data-kind=\"") + panelKindName(k) + "\"" : "";
    if (p.r.w <= 0 || p.r.h <= 0) {
        o << "<g id=\"p" << i << "\"" << kindData << ">";
        title();
        o << "</g>\n";
        return;
    }
    const bool hidden = s_.panelHidden(p);
    const int dir = liftDirection(p.typ);
    if (!hidden && !panelOutlined(k) && dir < 0 && !lit) {
        // The common case, a wall, a background or a liquid: one element.
        place();
        o << "id=\"p" << i << "\" ";
        fill();
        o << ">";
        title();
        o << "</rect>\n";
        return;
    }
    o << "<g id=\"p" << i << "\"" << kindData << ">";
    title();
    place();
    fill();
    o << "/>";
    if (hidden)
        inset(o, p.r, hiddenOutline_, 1);
    if (!hidden && panelOutlined(k))
        inset(o, p.r, outlines_[size_t(k)], PANEL_OUTLINE * s_.ui);
    // The lift's arrow, placed on the panel's pixels as the PNG places it.
    const auto [x0, y0, x1, y1] = s_.pixels(p.r);
    const double size = liftArrowSize(x1 - x0, y1 - y0, 8 * s_.mark);
    if (dir >= 0 && size > 0)
        o << inPixels(marker(double(x0 + x1) / 2, double(y0 + y1) / 2, arrowShape(dir, size),
                             LIFT_ARROW, s_.rim()));
    if (lit)
        rect(o, p.r, "class=\"lit\"");  // what a hover or a selection lights up
    o << "</g>\n";
}

void Svg::panels()
{
    if (!o_.shows(Hide::panels))
        return;
    out_ << "<g class=\"layer panels\">\n";
    // Backgrounds first, foregrounds last, each in the order of the map.
    for (int rank = 0; rank < 3; ++rank) {
        RecordCursor cursor(records_.source(), BLOCK_PANELS);
        const auto keep = [&](int64_t i) {
            if (size_t(i) >= m_.panels.size())
                return -1;
            const int64_t t = m_.panels[size_t(i)].typ;
            return (t == PANEL_BACK ? 0 : t == PANEL_FORE ? 2 : 1) == rank ? 1 : 0;
        };
        inPieces([&](Piece &p) { return cursor.fill(p, PIECE_RECORDS, keep); },
                 [&](Piece &p) {
                     p.each(records_.counts(),
                            [&](int64_t i, const RecordLine &line) { panel(p, size_t(i), line); });
                 });
    }
    out_ << "</g>\n";
}

void Svg::triggers()
{
    if (!o_.shows(Hide::triggers))
        return;
    out_ << "<g class=\"layer triggers\">\n";
    RecordCursor cursor(records_.source(), BLOCK_TRIGGERS);
    const auto keep = [&](int64_t n) {
        if (size_t(n) >= m_.triggers.size())
            return -1;
        return s_.drawsTrigger(m_.triggers[size_t(n)]) ? 1 : 0;
    };
    inPieces([&](Piece &p) { return cursor.fill(p, PIECE_RECORDS, keep); },
             [&](Piece &p) {
                 p.each(records_.counts(),
                        [&](int64_t n, const RecordLine &line) { trigger(p, size_t(n), line); });
             });
    out_ << "</g>\n";
}

void Svg::trigger(Piece &piece, size_t i, const RecordLine &line) const
{
    Out &o = piece.out;
    const TriggerRec &t = m_.triggers[i];
    const TriggerLook look = triggerLook(t.typ, t.random);
    // Its colour is a class: the area and the glyph take it as their fill.
    const TriggerAttrs &a = triggerAttrs(look.colour, piece);
    o << "<g id=\"t" << i << "\" class=\"trigger " << triggerGroup(t.typ)
      << (isAux(t) ? " aux" : "") << a.colourClass << "\"";
    if (t.hasPanel && t.panelId >= 0 && t.panelId < m_.panelIds && o_.shows(Hide::panels))
        o << " data-target=\"p" << int64_t(t.panelId) << "\"";
    else if (s_.drawsTarget(t))
        o << " data-target=\"s" << i << "\"";
    o << ">";
    o.openTitle(line) << "\n" << look.label;  // our own words: nothing to escape
    if (!t.enabled)
        o << ", disabled";
    o.closeTitle();
    rect(o, t.r, a.fill);
    inset(o, t.r, t.enabled ? a.stroke : a.dashedStroke, s_.ui);
    std::string pixels;
    const Glyph g = triggerGlyph(s_, t);
    if (g.size > 0)
        pixels += bitmapText(g.x, g.y, std::string(1, look.glyph), g.size, look.colour);
    int glyphLevel = 0;  // the zoom level at which a glyph too small here shows
    if (g.size == 0 && look.glyph != 0 && t.r.w > 0 && t.r.h > 0) {
        // Too small for its glyph here: one that shows once the zoom
        // makes the area 14 pixels across (class zN: 2^N times).
        const double side = double(std::min(t.r.w, t.r.h)),
                     needs = 2 * GLYPH_HEIGHT / (side * s_.scale);
        const int level = int(std::ceil(std::log2(needs) - 1e-9));
        if (level >= 1 && level <= MAX_LOD) {
            glyphLevel = level;
            o << "<use href=\"#gl" << int(look.glyph) << "\" class=\"lod z" << level << "\" "
              << a.glyphFill << "x=\"" << t.r.x << "\" y=\"" << t.r.y << "\" width=\"" << t.r.w
              << "\" height=\"" << t.r.h << "\"/>";
        }
    }
    // A label in the middle of an area too small for its glyph gives
    // way to the glyph once the zoom brings it back (class lod-off zN).
    const auto label = [&](const Glyph &d, const std::string &text) {
        const bool middle = d.size > 0 && g.size == 0 && glyphLevel > 0;
        if (middle)
            pixels += "<g class=\"lod-off z" + std::to_string(glyphLevel) + "\">";
        if (d.size > 0)
            pixels += "<rect x=\"" + num(d.x - d.size) + "\" y=\"" + num(d.y - d.size) +
                      "\" width=\"" + num((int64_t(text.size()) * GLYPH_ADVANCE + 1) * d.size) +
                      "\" height=\"" + num(int64_t(GLYPH_HEIGHT + 2) * d.size) + "\" fill=\"" +
                      cssColour(LABEL_BACK) + "\" fill-opacity=\"" + opacity(LABEL_BACK.a) +
                      "\"/>" + bitmapText(d.x, d.y, text, d.size, {255, 255, 255, 255});
        if (middle)
            pixels += "</g>";
    };
    const std::string delay = delayLabel(t.wait);
    label(delayPlace(s_, t, delay), delay);
    const std::string step = stepLabel(s_, i);
    label(stepPlace(s_, t, step), step);
    const std::string way = activationLabel(t.act);
    label(activationPlace(s_, t, way, step), way);
    if (!pixels.empty())
        o << inPixels(pixels);
    const LabelZooms zooms = labelZooms(s_, i);
    zoomedLabels(o, t, false, step, "", zooms.step);
    zoomedLabels(o, t, true, way, step, zooms.tag);
    o << "</g>\n";
    if (s_.drawsTarget(t)) {
        // A target in the strip goes with the strip, whoever points at it.
        const bool inStrip = isAux(t) || t.target.y + t.target.h <= 0;
        o << "<g id=\"s" << i << "\" class=\"target" << (inStrip ? " aux" : "") << "\">";
        o << "<title>target of trigger " << i;
        takenIn(piece, t.target);
        o.closeTitle();
        // One rectangle, its dashed outline said once in the style, and
        // what a hover or a selection lights up.
        rect(o, t.target, "class=\"lit\"");
        o << "</g>\n";
    }
}

void Svg::zoomedLabels(Out &o, const TriggerRec &t, bool tag, const std::string &text,
                       const std::string &step, int zoom) const
{
    if (zoom <= 0)
        return;
    const Glyph g = zoomedLabel(s_, t, tag, text, step, zoom);
    if (g.size <= 0)
        return;
    // One font pixel of the zoomed picture, in map units.
    const double u = 1 / (s_.scale * std::ldexp(1.0, zoom));
    o << "<g class=\"lod z" << zoom << "\" transform=\"translate(" << num(s_.minX + double(g.x) * u)
      << " " << num(s_.minY + double(g.y) * u) << ") scale(" << num(u)
      << ")\"><rect x=\"-1\" y=\"-1\" width=\"" << int64_t(text.size()) * GLYPH_ADVANCE + 1
      << "\" height=\"" << GLYPH_HEIGHT + 2 << "\" fill=\"" << cssColour(LABEL_BACK)
      << "\" fill-opacity=\"" << opacity(LABEL_BACK.a) << "\"/>"
      << bitmapText(0, 0, text, 1, {255, 255, 255, 255}) << "</g>";
}

void Svg::linkLayer()
{
    if (!o_.shows(Hide::links))
        return;
    // Every link's line has round ends and, but for one of another size,
    // the same width: said once, on the layer; its colour and dashes are
    // its classes' (cN, d).
    out_ << "<g class=\"layer links\" shape-rendering=\"auto\" stroke-linecap=\"round\" "
            "stroke-width=\""
         << LINK_WIDTH * s_.ui << "\">\n";
    const LinkSpread spread = spreadLinks(s_);
    const size_t n = m_.triggers.size();
    size_t next = 0;
    inPieces(
        [&](Piece &p) {
            p.first = next;
            p.count = std::min(n - next, PIECE_RECORDS);
            next += p.count;
            return p.count > 0;
        },
        [&](Piece &p) {
            Link l;
            for (size_t i = p.first; i < p.first + p.count; ++i)
                if (linkOf(s_, spread, i, l))
                    link(p, l);
        });
    out_ << "</g>\n";
}

void Svg::link(Piece &piece, const Link &l) const
{
    Out &o = piece.out;
    const TriggerRec &t = m_.triggers[l.trigger];
    const bool strip = isAux(t) || (t.hasTarget && !t.hasPanel && t.target.y + t.target.h <= 0);
    o << "<g class=\"link" << (l.broken ? " broken" : "") << (strip ? " aux" : "");
    if (!l.broken && usual(l, triggerAttrs(l.colour, piece)))
        o << triggerAttrs(l.colour, piece).colourClass << (l.dashed ? " d" : "");
    o << "\" data-trigger=\"t" << l.trigger << "\"";
    if (t.hasPanel && !l.broken)
        o << " data-target=\"p" << int64_t(t.panelId) << "\"";
    else if (t.hasTarget && !l.broken)
        o << " data-target=\"s" << l.trigger << "\"";
    o << ">";
    if (l.broken) {
        o.title("trigger " + std::to_string(l.trigger) + ": broken link")
            << cross(l.from.x, l.from.y, l.size) << "</g>\n";
        return;
    }
    const TriggerAttrs &a = triggerAttrs(l.colour, piece);
    const std::string_view col = a.colour;
    const Pt end = lineEnd(l);
    o << "<line x1=\"";
    o.px(l.from.x) << "\" y1=\"";
    o.px(l.from.y) << "\" x2=\"";
    o.px(end.x) << "\" y2=\"";
    o.px(end.y) << "\"";
    if (!usual(l, a)) {
        o << " stroke=\"" << col << "\" stroke-width=\"" << LINK_WIDTH * l.size << "\"";
        if (l.dashed)
            o << " stroke-dasharray=\"" << 4 * l.size << " " << 3 * l.size << "\"";
    }
    o << "/><polygon points=\"";
    o.points(arrowHead(l)) << "\"";
    if (!usual(l, a))
        o << " fill=\"" << col << "\"";
    o << "/>";
    if (l.destination) {
        o << "<circle cx=\"";
        o.px(l.to.x) << "\" cy=\"";
        o.px(l.to.y) << "\" r=\"";
        o.px(DESTINATION_RADIUS * s_.mark)
            << "\" fill=\"none\" stroke=\"" << col << "\" stroke-width=\"";
        o.px(1.5 * s_.mark) << "\"/><circle cx=\"";
        o.px(l.to.x) << "\" cy=\"";
        o.px(l.to.y) << "\" r=\"";
        o.px(s_.mark) << "\" fill=\"" << col << "\"/>";
    }
    o << "</g>\n";
}

void Svg::markers(int type, const std::vector<PointRec> &points, const char *prefix,
                  const MarkerPlaces &places)
{
    const std::vector<std::string> &ids = type == BLOCK_ITEMS ? itemMarks_ : areaMarks_;
    out_ << "<g class=\"layer " << (type == BLOCK_ITEMS ? "items" : "areas")
         << "\" shape-rendering=\"auto\">\n";
    RecordCursor cursor(records_.source(), type);
    const auto keep = [&](int64_t n) { return size_t(n) < points.size() ? 1 : -1; };
    inPieces([&](Piece &piece) { return cursor.fill(piece, PIECE_RECORDS, keep); },
             [&](Piece &piece) {
                 Out &o = piece.out;
                 piece.each(records_.counts(), [&](int64_t n, const RecordLine &line) {
                     const PointRec &p = points[size_t(n)];
                     const Pt at =
                         type == BLOCK_ITEMS ? places.item(size_t(n)) : places.area(size_t(n));
                     o << "<g id=\"" << prefix << n << "\">";
                     o.title(line) << "<use href=\"#" << ids[size_t(p.typ) & 255] << "\" x=\"";
                     o.px(at.x) << "\" y=\"";
                     o.px(at.y) << "\"/></g>\n";
                 });
             });
    out_ << "</g>\n";
}

void Svg::legend()
{
    if (!o_.shows(Hide::legend) || s_.legend.empty())
        return;
    using S = LegendEntry::Swatch;
    const int u = s_.ui;
    out_ << "<g class=\"layer legend\" style=\"font:" << 10 * u << "px monospace\">\n<rect y=\""
         << s_.mapHeight << "\" width=\"" << s_.width << "\" height=\"" << s_.height - s_.mapHeight
         << "\" fill=\"" << cssColour(BACKGROUND) << "\"/>\n";
    for (const LegendEntry &e : s_.legend) {
        const int64_t x = e.x, y = e.y + 2 * u, side = 12 * u;
        const double cx = double(x) + 6.0 * u, cy = double(y) + 6.0 * u;
        const std::string c = cssColour(e.colour);
        const std::string box = "x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(side) +
                                "\" height=\"" + num(side) + "\"";
        const std::string ring = "x=\"" + num(double(x) + 0.5 * u) + "\" y=\"" +
                                 num(double(y) + 0.5 * u) + "\" width=\"" + num(side - u) +
                                 "\" height=\"" + num(side - u) +
                                 "\" fill=\"none\" stroke-width=\"" + num(int64_t(u)) + "\"";
        const std::string dash = " stroke-dasharray=\"" + num(4 * int64_t(u)) + "\"";
        switch (e.swatch) {
        case S::flat: out_ << "<rect " << box << " fill=\"" << c << "\"/>"; break;
        case S::hidden:
            out_ << "<rect " << box << " fill=\"" << c << "\" fill-opacity=\""
                 << opacity(HIDDEN_FILL_ALPHA) << "\"/><rect " << ring << " stroke=\"#ffffff\""
                 << dash << "/>";
            break;
        case S::hatch:
            // Scaled as a whole, so the stripes widen with the swatch as in the PNG.
            out_ << "<g transform=\"translate(" << x << " " << y << ") scale(" << u
                 << ")\"><rect width=\"12\" height=\"12\" fill=\"" << c
                 << "\"/><rect width=\"12\" height=\"12\" fill=\"url(#hatch)\"/></g>";
            break;
        case S::trigger:
            out_ << "<rect " << box << " fill=\"" << c << "\" fill-opacity=\""
                 << opacity(TRIGGER_FILL_ALPHA) << "\"/><rect " << ring << " stroke=\"" << c << "\""
                 << (e.dashed ? dash : "") << "/>";
            if (e.glyph != 0)
                out_ << bitmapText(x + 4 * u, y + 2 * u, std::string(1, e.glyph), u, e.colour);
            break;
        case S::target:
            out_ << "<rect " << ring << " stroke=\"" << c << "\"" << dash << "/>";
            break;
        case S::line: {
            Link l;
            l.from = {double(x), cy};
            l.to = {double(x) + 12.0 * u, cy};
            l.size = u;
            const Pt end = lineEnd(l);
            out_ << "<g opacity=\"" << opacity(LINK_ALPHA) << "\"><line x1=\"" << l.from.x
                 << "\" y1=\"" << cy << "\" x2=\"" << end.x << "\" y2=\"" << cy << "\" stroke=\""
                 << c << "\" stroke-width=\"" << LINK_WIDTH * u << "\" stroke-linecap=\"round\""
                 << (e.dashed ? " stroke-dasharray=\"" + num(4 * int64_t(u)) + " " +
                                    num(3 * int64_t(u)) + "\""
                              : "")
                 << "/><polygon points=\"" << points(arrowHead(l)) << "\" fill=\"" << c
                 << "\"/></g>";
            break;
        }
        case S::marker:
            out_ << "<g shape-rendering=\"auto\">"
                 << marker(cx, cy, scaled(e.shape, u), e.colour, MARKER_RIM * u) << "</g>";
            break;
        case S::ring:
            out_ << "<circle cx=\"" << cx << "\" cy=\"" << cy << "\" r=\"" << 4.5 * u
                 << "\" fill=\"none\" stroke=\"" << c << "\" stroke-width=\"" << 1.5 * u
                 << "\"/><circle cx=\"" << cx << "\" cy=\"" << cy << "\" r=\"" << u << "\" fill=\""
                 << c << "\"/>";
            break;
        case S::outlined:
            out_ << "<rect " << box << " fill=\"" << c << "\" fill-opacity=\"" << opacity(112)
                 << "\"/><rect x=\"" << x + u << "\" y=\"" << y + u << "\" width=\"" << side - 2 * u
                 << "\" height=\"" << side - 2 * u << "\" fill=\"none\" stroke=\"" << c
                 << "\" stroke-width=\"" << 2 * u << "\"/>";
            break;
        case S::cross: out_ << cross(cx, cy, u); break;
        case S::tag:
            out_ << "<rect " << box << " fill=\"" << c << "\" fill-opacity=\""
                 << opacity(LABEL_BACK.a) << "\"/><rect x=\"" << x + 3 * u << "\" y=\"" << y + 5 * u
                 << "\" width=\"" << 6 * u << "\" height=\"" << 2 * u << "\" fill=\"#ffffff\"/>";
            break;
        }
        out_ << "<text x=\"" << x + 16 * u << "\" y=\"" << y + 10 * u << "\">" << escape(e.label)
             << "</text>\n";
    }
    out_ << "</g>\n";
}

// The viewer (web/viewer.js): zoom, pan, selection and layers, in the
// page's own coordinates, with no network and nothing outside this file. It
// finds its own <svg>, so it also works when the SVG is inlined in a page.
const char STYLE[] = R"(<style>
CLASSRULES
.vokkmap .lit{fill:none}
.vokkmap .hl>.lit,.vokkmap .hls>.lit{fill:#ffff00;fill-opacity:.6;stroke:#ffff00;stroke-width:2px;vector-effect:non-scaling-stroke}
.vokkmap .hl>.lit,.vokkmap .hls>.lit,.vokkmap .sel.target>rect{stroke-dasharray:none}
.vokkmap .lod{display:none}
LODRULES
.vokkmap .link{opacity:LINKOPACITY}
.vokkmap.some .link{opacity:.15}
.vokkmap .link.on,.vokkmap .link.ons{opacity:1}
.vokkmap .link.on line,.vokkmap .link.ons line{stroke-width:LINKSTRONG}
.vokkmap .sel>rect,.vokkmap rect.sel,.vokkmap .sel>use,.vokkmap .hls.trigger>rect,.vokkmap .hl.trigger>rect{stroke:#ffffff;stroke-width:2px;vector-effect:non-scaling-stroke}
.vokkmap.hide-panels .layer.panels,.vokkmap.hide-items .layer.items,.vokkmap.hide-areas .layer.areas,
.vokkmap.hide-triggers .layer.triggers,.vokkmap.hide-links .layer.links,.vokkmap.hide-legend .layer.legend,
.vokkmap.hide-aux .aux{display:none}
.vokkmap .layer.legend text{fill:#e6e6e6}
.vokkmap .ui{display:none}
.vokkmap .ui div{font:12px sans-serif;color:#e6e6e6;box-sizing:border-box}
.vokkmap .ui .box{pointer-events:auto;background:rgba(16,16,24,.85);border:1px solid #606070;border-radius:4px;padding:4px 6px;margin:4px}
.vokkmap .ui label{margin-right:6px;white-space:nowrap}
.vokkmap .ui button{font:12px sans-serif;margin-left:3px}
.vokkmap .ui .info{white-space:pre-wrap;font:12px monospace;overflow:auto;max-height:45vh}
</style>
)";

std::string replaced(std::string s, const std::string &what, const std::string &with)
{
    for (size_t at; (at = s.find(what)) != std::string::npos;)
        s.replace(at, what.size(), with);
    return s;
}

void Svg::viewer()
{
    if (!o_.viewer)
        return;
    out_ << "<script><![CDATA[\n"
         << VIEWER_SCRIPT
         << "vokkViewer((document.currentScript && document.currentScript.ownerSVGElement) || "
            "document.documentElement);\n]]></script>\n";
}

template <class Load, class Make> void Svg::inPieces(const Load &load, const Make &make)
{
    const auto oneByOne = [&] {
        Piece p;
        while (load(p)) {
            make(p);
            out_.take(p.out);
        }
    };
#ifdef __EMSCRIPTEN__
    oneByOne();
#else
    if (threads_ <= 1)
        return oneByOne();
    // Pieces are made side by side and taken in order, at most `window`
    // loaded ahead of the one taken, each into the slot of its number, so
    // that memory holds `window` pieces however many there are.
    const int64_t window = threads_ + 2;
    std::vector<Piece> slots(static_cast<size_t>(window));
    std::vector<bool> made(static_cast<size_t>(window), false);
    std::mutex lock;
    std::condition_variable changed;
    int64_t loaded = 0, next = 0, taken = 0;  // loaded and taken are this thread's to change
    bool allLoaded = false, stop = false;
    std::exception_ptr failure;
    const auto work = [&] {
        for (;;) {
            int64_t k;
            {
                std::unique_lock<std::mutex> l(lock);
                changed.wait(l, [&] { return stop || next < loaded || allLoaded; });
                if (stop || next >= loaded)
                    return;
                k = next++;
            }
            try {
                make(slots[size_t(k % window)]);
                const std::lock_guard<std::mutex> l(lock);
                made[size_t(k % window)] = true;
            } catch (...) {
                const std::lock_guard<std::mutex> l(lock);
                if (!failure)
                    failure = std::current_exception();
                stop = true;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers = startThreads(threads_, work);
    if (workers.empty())
        return oneByOne();
    const auto finish = [&] {
        {
            const std::lock_guard<std::mutex> l(lock);
            stop = true;
        }
        changed.notify_all();
        for (std::thread &t : workers)
            t.join();
    };
    try {
        for (;;) {
            // A slot is free once the piece before in it has been taken.
            while (!allLoaded && loaded < taken + window) {
                const bool more = load(slots[size_t(loaded % window)]);
                {
                    const std::lock_guard<std::mutex> l(lock);
                    if (more)
                        ++loaded;
                    else
                        allLoaded = true;
                }
                changed.notify_all();
            }
            if (allLoaded && taken == loaded)
                break;
            const size_t slot = size_t(taken % window);
            {
                std::unique_lock<std::mutex> l(lock);
                changed.wait(l, [&] { return stop || made[slot]; });
                if (stop)
                    break;
            }
            out_.take(slots[slot].out);
            const std::lock_guard<std::mutex> l(lock);
            made[slot] = false;
            ++taken;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (failure)
        std::rethrow_exception(failure);
#endif
}

void Svg::takenIn(Piece &piece, const MapRect &a) const
{
    Out &o = piece.out;
    if (a.w <= 0 || a.h <= 0)
        return;
    const auto overlaps = [&a](const MapRect &b) {
        return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    };
    std::vector<uint32_t> &in = piece.takenIn;
    in.clear();
    for (int64_t cy = a.y >> 8; cy <= (a.y + a.h - 1) >> 8; ++cy)
        for (int64_t cx = a.x >> 8; cx <= (a.x + a.w - 1) >> 8; ++cx) {
            const uint64_t key = cellKey(cx, cy);
            for (auto c = std::lower_bound(triggerCells_.begin(), triggerCells_.end(),
                                           std::pair{key, uint32_t(0)});
                 c != triggerCells_.end() && c->first == key; ++c)
                if (overlaps(m_.triggers[c->second].r))
                    in.push_back(c->second);
        }
    for (const uint32_t i : wideTriggers_)
        if (overlaps(m_.triggers[i].r))
            in.push_back(i);
    std::sort(in.begin(), in.end());
    in.erase(std::unique(in.begin(), in.end()), in.end());
    if (in.empty()) {
        o << ": takes in no trigger";
        return;
    }
    o << (in.size() == 1 ? ": takes in trigger " : ": takes in triggers ");
    constexpr size_t NAMED = 8;
    for (size_t k = 0; k < in.size() && k < NAMED; ++k) {
        const TriggerRec &t = m_.triggers[in[k]];
        // The looks' labels are our own words: nothing to escape.
        o << (k ? ", " : "") << size_t(in[k]) << " (" << triggerLook(t.typ, t.random).label << ")";
    }
    if (in.size() > NAMED)
        o << " and " << in.size() - NAMED << " more";
}

bool Svg::write()
{
    // Switch targets name what they take in: the drawn triggers by cell.
    bool targets = false;
    for (const TriggerRec &t : m_.triggers)
        targets = targets || s_.drawsTarget(t);
    for (size_t i = 0; targets && i < m_.triggers.size(); ++i) {
        const MapRect &r = m_.triggers[i].r;
        if (!s_.drawsTrigger(m_.triggers[i]) || r.w <= 0 || r.h <= 0)
            continue;
        const int64_t x0 = r.x >> 8, x1 = (r.x + r.w - 1) >> 8, y0 = r.y >> 8,
                      y1 = (r.y + r.h - 1) >> 8;
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > 64) {
            wideTriggers_.push_back(uint32_t(i));
            continue;
        }
        for (int64_t cy = y0; cy <= y1; ++cy)
            for (int64_t cx = x0; cx <= x1; ++cx)
                triggerCells_.push_back({cellKey(cx, cy), uint32_t(i)});
    }
    std::sort(triggerCells_.begin(), triggerCells_.end());
    // What the pieces share, made before them.
    for (const Rgba c : colours_)
        triggerAttrs_.push_back(makeAttrs(c));
    for (int kind = 0; kind < 10; ++kind)
        outlines_.push_back("stroke=\"" + cssColour(panelColour(PanelKind(kind))) + "\"");
    const int widest = std::max({1, int(PANEL_OUTLINE * s_.ui), int(s_.ui)});
    for (int pixels = 0; pixels <= widest; ++pixels)
        widths_.push_back(num(2 * (0.5 * pixels / s_.scale)));
    targeted_.assign(m_.panels.size(), false);
    for (const TriggerRec &t : m_.triggers)
        if (s_.drawsTrigger(t) && t.hasPanel && t.panelId >= 0 &&
            size_t(t.panelId) < targeted_.size())
            targeted_[size_t(t.panelId)] = true;
    std::string layers;
    const struct {
        Hide h;
        const char *name;
    } kinds[] = {{Hide::panels, "panels"}, {Hide::triggers, "triggers"}, {Hide::aux, "aux"},
                 {Hide::links, "links"},   {Hide::items, "items"},       {Hide::areas, "areas"},
                 {Hide::legend, "legend"}};
    for (const auto &k : kinds)
        if (o_.shows(k.h))
            layers += (layers.empty() ? "" : " ") + std::string(k.name);
    // Fitted to the window (or the element it is put in), the picture's
    // own size given by viewBox and data-width, data-height.
    out_
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "class=\"vokkmap\" width=\"100%\" height=\"100%\" viewBox=\"0 0 "
        << s_.width << " " << s_.height << "\" preserveAspectRatio=\"xMidYMid meet\" data-width=\""
        << s_.width << "\" data-height=\"" << s_.height << "\" data-layers=\"" << layers
        << "\" style=\"background:" << cssColour(BACKGROUND) << "\" shape-rendering=\""
        << (o_.antialias ? "geometricPrecision" : "crispEdges") << "\">\n";
    std::string lodRules;
    for (int n = 1; n <= MAX_LOD; ++n)
        lodRules += std::string(n > 1 ? "," : "") + ".vokkmap.z" + std::to_string(n) + " .lod.z" +
                    std::to_string(n);
    lodRules += "{display:inline}";
    for (int n = 1; n <= MAX_LOD; ++n)
        lodRules += std::string(n > 1 ? "," : "\n") + ".vokkmap.z" + std::to_string(n) +
                    " .lod-off.z" + std::to_string(n);
    lodRules += "{display:none}";
    // What most elements would otherwise each repeat: a look's colour, a
    // trigger's translucency, a target's outline, a closing link's dashes.
    // Each as weak as an element's own attribute would be (:where adds
    // nothing), so that every other rule, the page's too, still overrides it.
    std::string classRules;
    for (size_t c = 0; c < colours_.size(); ++c) {
        const std::string n = std::to_string(c), col = cssColour(colours_[c]);
        classRules += ".vokkmap :where(.c" + n + "){fill:" + col + "}.vokkmap :where(.c" + n +
                      ">line){stroke:" + col + "}\n";
    }
    classRules += ".vokkmap :where(.trigger>rect){fill-opacity:" + opacity(TRIGGER_FILL_ALPHA) +
                  "}\n.vokkmap :where(.target>rect){fill:none;stroke:" + cssColour(SWITCH_TARGET) +
                  ";stroke-width:" + num(1.0 / s_.scale) +
                  "px;stroke-dasharray:" + num(4 / s_.scale) +
                  "px}\n.vokkmap :where(.link.d>line){stroke-dasharray:" + num(4 * int64_t(s_.ui)) +
                  "px " + num(3 * int64_t(s_.ui)) + "px}";
    out_ << replaced(
        replaced(replaced(replaced(STYLE, "CLASSRULES", classRules), "LODRULES", lodRules),
                 "LINKOPACITY", opacity(LINK_ALPHA)),
        "LINKSTRONG", num(2 * LINK_WIDTH * s_.ui) + "px");
    defs();
    out_ << "<g class=\"view\">\n<rect id=\"backdrop\" width=\"" << s_.width << "\" height=\""
         << s_.height << "\" fill=\"" << cssColour(BACKGROUND) << "\"/>\n";
    out_ << "<g class=\"map\" transform=\"matrix(" << s_.scale << " 0 0 " << s_.scale << " "
         << -s_.minX * s_.scale << " " << -s_.minY * s_.scale << ")\">\n";
    header();
    panels();
    triggers();
    out_ << "</g>\n";
    // Links and markers are sized in picture pixels: drawn in the picture's
    // own coordinates.
    linkLayer();
    const MarkerPlaces places(s_);
    if (o_.shows(Hide::items))
        markers(BLOCK_ITEMS, m_.items, "i", places);
    if (o_.shows(Hide::areas))
        markers(BLOCK_AREAS, m_.areas, "a", places);
    legend();
    out_ << "</g>\n";
    viewer();
    out_ << "</svg>\n";
    return out_.finish();
}

}  // namespace

LabelZooms labelZooms(const Scene &s, size_t trigger)
{
    const TriggerRec &t = s.model.triggers[trigger];
    // A label's corner needs the area 40 pixels across: an area short of
    // that at the largest zoom (most of a large map's strip) has no copy.
    const double most = std::ldexp(1.0, MAX_LABEL_ZOOM);
    if (std::min((s.px(double(t.r.x + t.r.w)) - s.px(double(t.r.x))) * most,
                 (s.py(double(t.r.y + t.r.h)) - s.py(double(t.r.y))) * most) +
            2 <
        40)
        return {};
    const std::string step = stepLabel(s, trigger), way = activationLabel(t.act);
    // In a corner here (beside a glyph), a label stays at every zoom; in
    // the middle or nowhere, its zoomed copy takes a corner later.
    const bool glyph = triggerGlyph(s, t).size > 0;
    const Glyph stepAt = stepPlace(s, t, step);
    const bool stepHere = stepAt.size > 0 && glyph,
               wayHere = activationPlace(s, t, way, step).size > 0 && glyph;
    LabelZooms z;
    if (!wayHere && stepHere) {
        // The step stays, growing with the zoom: the tag's copy waits for a
        // zoom that leaves it room clear of the step as drawn.
        const int64_t stepEnd = stepAt.x + int64_t(step.size()) * GLYPH_ADVANCE * stepAt.size;
        for (int zoom = 1; zoom <= MAX_LABEL_ZOOM && z.tag == 0; ++zoom) {
            const Glyph g = zoomedLabel(s, t, true, way, step, zoom);
            if (g.size > 0 && double(g.x - 1) >= std::ldexp(double(stepEnd), zoom))
                z.tag = zoom;
        }
    } else if (!wayHere) {
        // With both left out, they come together, side by side at one zoom.
        z.tag = labelZoom(s, t, true, way, step);
    }
    z.step = stepHere ? 0 : z.tag > 0 && !step.empty() ? z.tag : labelZoom(s, t, false, step, "");
    return z;
}

bool writeSvg(std::FILE *f, const Scene &scene, mapread::MapSource &source, int threads)
{
    Svg svg(f, scene, source, threads > 0 ? threads : renderThreads());
    return svg.write();
}

}  // namespace zarn2vokk
