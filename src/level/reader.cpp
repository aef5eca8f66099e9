#include "level/reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "common/failure.h"
#include "common/quote.h"
#include "level/level.h"

namespace zarn2vokk {

namespace {

constexpr unsigned char ctrlZ = 26;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isLineStop(unsigned char c) { return c == '\n' || c == '\r' || c == ctrlZ; }

// Where the line ends in the N bytes at B: N when it goes on past them.
// Most lines are short and end within a few bytes, found soonest one byte
// at a time; the rest of a long one is searched by memchr.
size_t lineStopIn(const unsigned char *b, size_t n)
{
    constexpr size_t near = 64;
    const size_t first = std::min(n, near);
    for (size_t i = 0; i < first; ++i)
        if (isLineStop(b[i]))
            return i;
    size_t end = n;
    for (const int stop : {int('\n'), int('\r'), int(ctrlZ)})
        if (const void *hit = std::memchr(b + first, stop, end - first))
            end = size_t(static_cast<const unsigned char *>(hit) - b);
    return end;
}

bool isBlankLine(std::string_view l)
{
    for (const char c : l)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

// 0 for a valid integer line, 1 for one that is not an integer, 2 for an
// integer outside the int32 range.
int scanInt(std::string_view l, int32_t &v)
{
    size_t i = 0;
    while (i < l.size() && (l[i] == ' ' || l[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < l.size() && (l[i] == '+' || l[i] == '-'))
        negative = l[i++] == '-';
    if (i == l.size())
        return 1;
    // Accumulate the magnitude; anything past 2^31 is out of range.
    uint64_t m = 0;
    for (; i < l.size(); ++i) {
        if (!isDigit(l[i]))
            return 1;
        m = m * 10 + uint64_t(l[i] - '0');
        if (m > (uint64_t(1) << 31))
            m = (uint64_t(1) << 31) + 1;  // saturate; keep checking the syntax
    }
    if (negative ? m > (uint64_t(1) << 31) : m > uint64_t(INT32_MAX))
        return 2;
    v = negative ? int32_t(-int64_t(m)) : int32_t(m);
    return 0;
}

// One reading of one level: the source read in fixed chunks, of each line
// only its first bytes kept (its length, and for a number what the whole
// line makes, are taken as it goes by), so that memory grows neither with
// the file nor with its longest line.
class Reader {
public:
    Reader(ByteSource &from, const std::string &name, Level &into, const ReadOptions &opts,
           ReadReport &rep)
        : source(from), path(name), level(into), options(opts), report(rep)
    {
    }
    void read();

private:
    static constexpr size_t bufSize = size_t(1) << 16;
    ByteSource &source;
    const std::string &path;
    Level &level;
    const ReadOptions &options;
    ReadReport &report;
    size_t pos = 0, len = 0;
    bool eof = false;       // no byte left, or a Ctrl-Z was met
    int64_t lineNo = 0;     // number of the line read last
    bool missing = false;   // the last line read lay past the end of the file
    std::string text;       // the last line's first bytes, when it had to be gathered across chunks
    std::string_view view;  // the last line read: into buf, or text; its first bytes, when cut
    uint64_t lineBytes = 0;  // the last line's whole length
    LineScan scan;           // what the last line makes, when it was cut
    int64_t tile = -1;       // index of the tile being read, -1 outside the tile records
    int64_t base = 0;        // offset in the source of buf[0]
    unsigned char buf[bufSize];

    void stopAtCtrlZ(int64_t line);
    void endLine(unsigned char stop);
    bool fill();
    bool atEnd();
    bool startLine();
    void readLine(bool scanning = false, LineScan::As as = LineScan::As::any);
    bool cut() const { return lineBytes > view.size(); }
    bool blankLine() const { return cut() ? scan.blank() : isBlankLine(view); }
    void gather(bool *nulDropped, bool scanning, LineScan::As as);
    void readName(Texture &t);
    void readText(std::string &field, int64_t &bytes);
    std::string shown() const;
    void noteRecordEnd();
    [[noreturn]] void failAt(int64_t line, const std::string &what);
    [[noreturn]] void lineFail(const std::string &what);
    [[noreturn]] void intFail(int result, const char *what);
    void reserveTiles();
    bool quickInt(int32_t &value);
    void readKind(int32_t &kind);
    void readInt(int32_t &value, const char *what);
    void readFloat(float &value, const char *what);
};

// The byte 26 at pos, on line LINE, ends the file: nothing from there on is read.
void Reader::stopAtCtrlZ(int64_t line)
{
    report.ctrlZOffset = base + int64_t(pos);
    report.ctrlZLine = line;
    eof = true;
    len = pos;
}

// The line read ends at pos with the byte STOP: past a CR, LF or CR LF, or
// at a Ctrl-Z, which ends the file.
void Reader::endLine(unsigned char stop)
{
    if (stop == ctrlZ) {
        stopAtCtrlZ(lineNo);
        return;
    }
    ++pos;
    if (stop == '\r' && fill() && buf[pos] == '\n')
        ++pos;
}

// Makes sure a byte is buffered, unless the source is exhausted.
bool Reader::fill()
{
    if (pos < len)
        return true;
    if (eof)
        return false;
    const size_t n = source.read(buf, bufSize);
    base += int64_t(len);
    pos = 0;
    len = n;
    if (n == 0)
        eof = true;
    return n > 0;
}

bool Reader::atEnd()
{
    if (!fill())
        return true;
    if (buf[pos] == ctrlZ) {
        stopAtCtrlZ(lineNo + 1);
        return true;
    }
    return false;
}

// Counts the next line; false when it lies past the end of the file.
bool Reader::startLine()
{
    text.clear();
    view = {};
    lineBytes = 0;
    missing = atEnd();
    ++lineNo;
    return !missing;
}

// Reads the next line into view; past the end of the file it is empty. A
// line that lies whole in the buffer is not copied; the view then stays valid
// until the next read. Of a longer one the first nameKept bytes are kept,
// and with SCANNING, what it makes read AS a number goes to scan.
void Reader::readLine(bool scanning, LineScan::As as)
{
    if (!startLine())
        return;
    {
        const unsigned char *b = buf + pos;
        const size_t n = len - pos;
        const size_t i = lineStopIn(b, n);
        // A CR in the last buffered byte needs the next chunk to see an LF,
        // which would overwrite the bytes the view points at.
        if (i < n && (b[i] != '\r' || i + 1 < n)) {
            view = std::string_view(reinterpret_cast<const char *>(b), i);
            lineBytes = i;
            pos += i;
            endLine(b[i]);
            return;
        }
    }
    bool nul = false;
    gather(&nul, scanning, as);
    view = text;
}

// The rest of the line being read, from pos across as many chunks as it
// takes, into text, of which it keeps at most nameKept bytes; its length
// goes to lineBytes, whether a NUL byte lies in what is not kept to
// *NULDROPPED, and with SCANNING, all of it to scan, read AS.
void Reader::gather(bool *nulDropped, bool scanning, LineScan::As as)
{
    if (scanning)
        scan = LineScan(as);
    for (;;) {
        if (!fill())
            break;
        const unsigned char *b = buf + pos;
        const size_t n = len - pos;
        const size_t i = lineStopIn(b, n);
        const size_t kept = std::min(i, nameKept - std::min(nameKept, text.size()));
        text.append(reinterpret_cast<const char *>(b), kept);
        lineBytes += i;
        *nulDropped = *nulDropped || std::memchr(b + kept, 0, i - kept) != nullptr;
        if (scanning)
            scan.feed(std::string_view(reinterpret_cast<const char *>(b), i));
        pos += i;
        if (i == n)
            continue;
        endLine(b[i]);
        break;
    }
}

// Reads a texture name: like readLine, but of a name longer than nameKept
// bytes only the first nameKept are kept, however long the line (a name of
// gigabytes must not cost gigabytes).
void Reader::readName(Texture &t)
{
    if (!startLine())
        return;
    bool nul = false;
    gather(&nul, false, LineScan::As::any);
    t.NAME = text;
    if (lineBytes > text.size()) {
        t.nameBytes = int64_t(lineBytes);
        t.nulPastKept = nul;
    }
    view = t.NAME;
}

// How the offending line is shown in a message: quoted, escaped, cut short.
std::string Reader::shown() const
{
    if (missing)
        return "the end of the file";
    if (lineBytes == 0)
        return "an empty line";
    constexpr size_t maxShown = 40;
    std::string s = quoteBytes(view.substr(0, maxShown));
    if (lineBytes > maxShown)
        s += "... (" + std::to_string(lineBytes) + " bytes)";
    return s;
}

// For the failure report: how far the record that failed reaches (a few
// lines at most are read, and only on this failure path).
void Reader::noteRecordEnd()
{
    report.failAtEnd = missing;
    if (!options.measureFailedRecord || tile < 0 || missing || report.restLines > 0 ||
        size_t(tile) >= level.tileLines.size())
        return;
    int64_t lines = lineNo - level.tileLines[size_t(tile)] + 1;
    while (lines < 5 && !atEnd()) {
        readLine();
        ++lines;
    }
    report.recordLines = lines;
}

void Reader::failAt(int64_t line, const std::string &what)
{
    report.failLine = line;
    report.failText = what;
    noteRecordEnd();
    stopRun({Failure::Kind::levelLine, path, 0, line, what});
}

void Reader::lineFail(const std::string &what)
{
    failAt(lineNo, (tile >= 0 ? "tile " + std::to_string(tile) + ": " : std::string()) + what);
}

// A tile record is at least four lines of two bytes, so a source of SIZE
// bytes holds at most SIZE / 8 + 1 records: reserving that keeps the tile
// arrays from being copied as they grow, and costs no memory beyond what the
// tiles use, since pages that are never written are never mapped in. Where
// the address space is too tight for that, the arrays simply grow.
void Reader::reserveTiles()
{
    const int64_t size = source.sizeHint();
    if (size <= 0)
        return;
    const uint64_t most = uint64_t(size) / 8 + 1;
    if (most > (uint64_t(1) << 32))
        return;
    try {
        level.TILES.reserve(size_t(most));
        level.tileLines.reserve(size_t(most));
    } catch (const std::bad_alloc &) {
        level.TILES.shrink_to_fit();
        level.tileLines.shrink_to_fit();
    }
}

// The common integer line, a few digits with an optional minus sign and a
// line feed, all in the buffer: read and converted in one scan. Anything else
// (blanks, a plus sign, CR endings, ten digits or more, the buffer's end) is
// left to readLine and scanInt. Returns false when it read nothing.
bool Reader::quickInt(int32_t &value)
{
    const unsigned char *b = buf + pos;
    const size_t n = len - pos;
    if (n < 12)
        return false;
    size_t k = b[0] == '-' ? 1 : 0;
    const size_t first = k;
    uint32_t v = 0;
    while (k < first + 9 && b[k] >= '0' && b[k] <= '9')
        v = v * 10 + uint32_t(b[k++] - '0');
    if (k == first || b[k] != '\n')
        return false;
    value = first != 0 ? -int32_t(v) : int32_t(v);
    ++lineNo;
    missing = false;
    text.clear();
    view = std::string_view(reinterpret_cast<const char *>(b), k);
    lineBytes = k;
    pos += k + 1;
    return true;
}

void Reader::intFail(int result, const char *what)
{
    // A well-formed number that does not fit gets the range in the message.
    if (result == 2)
        lineFail(std::string("expected an integer from -2147483648 to 2147483647 for ") + what +
                 ", found " + shown());
    lineFail(std::string("expected an integer for ") + what + ", found " + shown());
}

// The kind line, first of a record. Whatever follows the last complete
// record starts one, so a blank line here is most often one left at the end
// of the file: that is said in so many words.
void Reader::readKind(int32_t &kind)
{
    if (quickInt(kind))
        return;
    readLine(true, LineScan::As::integer);
    const int result = cut() ? scan.intResult(kind) : scanInt(view, kind);
    if (result == 0)
        return;
    const int64_t line = lineNo;
    const std::string shownLine = shown();
    int64_t lines = 1;
    bool blank = blankLine();
    // Only blank lines to the end make the other message, and a checking
    // tool needs no more than four lines to tell a record from stray ones:
    // on a pipe whose writer is idle, the reader need not wait for the rest.
    while ((blank || (options.measureFailedRecord && lines < 4)) && !atEnd()) {
        readLine(true, LineScan::As::integer);
        ++lines;
        blank = blank && blankLine();
    }
    lineNo = line;
    report.restLines = lines;
    report.restBlank = blank;
    if (blank) {
        const int64_t last = tile - 1;
        const std::string after =
            last >= 0 ? "the last complete tile record (tile " + std::to_string(last) + ", line " +
                            std::to_string(level.tileLines[size_t(last)]) + ")"
                      : "the texture list, where the tile records start";
        lineFail("expected an integer for the kind, found " +
                 (lines == 1 ? std::string("a blank line after ")
                             : std::to_string(lines) + " blank lines after ") +
                 after + (lines == 1 ? ": remove it" : ": remove them"));
    }
    // The line must be shown as it was, not as the last one read.
    if (result == 2)
        lineFail("expected an integer from -2147483648 to 2147483647 for the kind, found " +
                 shownLine);
    lineFail("expected an integer for the kind, found " + shownLine);
}

// The next line as an integer / a real number; WHAT names the value in the
// error message.
void Reader::readInt(int32_t &value, const char *what)
{
    if (quickInt(value))
        return;
    readLine(true, LineScan::As::integer);
    const int result = cut() ? scan.intResult(value) : scanInt(view, value);
    if (result != 0)
        intFail(result, what);
}

void Reader::readFloat(float &value, const char *what)
{
    readLine(true, LineScan::As::real);
    switch (cut() ? scan.realResult(value) : parseRealLine(view, value)) {
    case 0: return;
    case 2:
        lineFail(std::string("the value of ") + what + ", " + shown() +
                 ", is beyond the range of a 32-bit float");
    default: lineFail(std::string("expected a real number for ") + what + ", found " + shown());
    }
}

// A text line of the header into FIELD, its first nameKept bytes at most
// (the map keeps far fewer); BYTES gets the whole length of a longer one.
void Reader::readText(std::string &field, int64_t &bytes)
{
    readLine();
    field = view.substr(0, nameKept);
    bytes = lineBytes > field.size() ? int64_t(lineBytes) : -1;
    view = field;
}

void Reader::read()
{
    readText(level.NAME, level.nameBytes);
    readText(level.DESC, level.descBytes);
    readInt(level.WIDTH, "the level width");
    readInt(level.HEIGHT, "the level height");
    readText(level.MUSIC, level.musicBytes);
    readText(level.SKY, level.skyBytes);
    int32_t n = 0;
    readInt(n, "the texture count");
    if (options.textureCountOverride >= 0 && options.textureCountOverride <= INT32_MAX)
        n = int32_t(options.textureCountOverride);
    if (n < 0)
        lineFail("the texture count must not be negative, found " + std::to_string(n));
    if (n > maxTextureCount)
        lineFail("the texture count " + std::to_string(n) + " is above " +
                 std::to_string(maxTextureCount) +
                 ", the most a map can hold (65536 textures and the built-in entry)");
    level.TEXTURES.assign(size_t(n), Texture{});
    for (int32_t i = 1; i < n; ++i) {
        readName(level.TEXTURES[size_t(i)]);
        if (missing)
            ++report.namesMissing;
    }
    reserveTiles();
    while (!atEnd()) {
        tile = int64_t(level.TILES.size());
        level.tileLines.push_back(lineNo + 1);
        Tile &t = level.TILES.emplace_back();
        readKind(t.T);
        readInt(t.S, isWallKind(t.T)      ? "the texture index"
                     : isTriggerKind(t.T) ? "the subtype"
                                          : "S");
        readInt(t.X, "X");
        readInt(t.Y, "Y");
        if (isTriggerKind(t.T)) {
            TriggerFields &g = level.setFields(t);
            readFloat(g.SX, "SX");
            readFloat(g.SY, "SY");
            if (t.S != ZARN_EXIT) {
                readInt(g.X0, "X0");
                readInt(g.Y0, "Y0");
            }
            if (t.S != ZARN_EXIT && t.S != ZARN_TELEPORT) {
                readInt(g.X1, "X1");
                readInt(g.Y1, "Y1");
            }
        }
    }
    tile = -1;
    report.lines = lineNo;
}

}  // namespace

bool parseIntLine(std::string_view l, int32_t &v) { return scanInt(l, v) == 0; }

namespace {

// Space and the ASCII control characters, DEL included.
bool isBlankOrControl(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u <= 32 || u == 127;
}

}  // namespace

namespace {

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
std::from_chars_result decimalToFloat(const char *first, const char *last, float &f)
{
    return std::from_chars(first, last, f, std::chars_format::general);
}
#else
// Where the library has no real-number from_chars (the browser build's), the
// C library's correctly rounded strtof gives the same value; only the range
// report is redone as from_chars makes it: an infinite result is an
// overflow, a zero one from a nonzero mantissa an underflow, and F is then
// left as it was. The caller has checked the text: digits, at most one dot,
// an optional exponent, no sign and no blanks, so no locale enters.
std::from_chars_result decimalToFloat(const char *first, const char *last, float &f)
{
    // The common short form first, without the C library: at most seven
    // digits and no exponent make a mantissa below 2^24 and a power of ten
    // up to 10^7, both exact in a float, so that one division rounds
    // correctly, as strtof does.
    static constexpr float powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
    uint32_t m = 0;
    int digits = 0, frac = -1;
    const char *p = first;
    for (; p != last && digits <= 7; ++p) {
        if (*p == '.' && frac < 0) {
            frac = 0;
        } else if (*p >= '0' && *p <= '9') {
            m = m * 10 + uint32_t(*p - '0');
            ++digits;
            frac += frac >= 0 ? 1 : 0;
        } else {
            break;
        }
    }
    if (p == last && digits >= 1 && digits <= 7) {
        f = float(m) / powers[frac < 0 ? 0 : frac];
        return {last, std::errc()};
    }
    const std::string text(first, last);
    char *end = nullptr;
    const float g = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size())
        return {first, std::errc::invalid_argument};
    bool nonzero = false;
    for (const char c : text) {
        if (c == 'e' || c == 'E')
            break;
        nonzero = nonzero || (c >= '1' && c <= '9');
    }
    if (g == HUGE_VALF || (g == 0.0f && nonzero))
        return {last, std::errc::result_out_of_range};
    f = g;
    return {last, std::errc()};
}
#endif

}  // namespace

int parseRealLine(std::string_view l, float &v)
{
    size_t b = 0, e = l.size();
    while (b < e && isBlankOrControl(l[b]))
        ++b;
    while (e > b && isBlankOrControl(l[e - 1]))
        --e;
    size_t i = b;
    bool negative = false;
    if (i < e && (l[i] == '+' || l[i] == '-'))
        negative = l[i++] == '-';
    const size_t mant = i;
    size_t intDigits = 0, fracDigits = 0;
    while (i < e && isDigit(l[i]))
        ++i, ++intDigits;
    if (i < e && l[i] == '.') {
        ++i;
        while (i < e && isDigit(l[i]))
            ++i, ++fracDigits;
    }
    if (intDigits + fracDigits == 0)
        return 1;  // no digit before the exponent: ".", "e5", empty
    int64_t power = 0;
    if (i < e && (l[i] == 'e' || l[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < e && (l[i] == '+' || l[i] == '-'))
            expNegative = l[i++] == '-';
        const size_t expDigits = i;
        while (i < e && isDigit(l[i])) {
            if (power < 1000000000)
                power = power * 10 + (l[i] - '0');
            ++i;
        }
        if (i == expDigits)
            return 1;  // an exponent without digits
        if (expNegative)
            power = -power;
    }
    if (i != e)
        return 1;
    float f = 0.0f;
    const auto r = decimalToFloat(l.data() + mant, l.data() + e, f);
    if (r.ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow by the position of the first nonzero digit.
        int64_t k = 0;
        bool found = false;
        int64_t at = int64_t(intDigits) - 1;
        for (size_t j = mant; j < e && !found; ++j) {
            if (l[j] == '.')
                continue;
            if (l[j] == 'e' || l[j] == 'E')
                break;
            if (l[j] != '0') {
                k = at + power;
                found = true;
            }
            --at;
        }
        if (found && k >= 0)
            return 2;
        f = 0.0f;  // rounds to zero
    } else if (r.ec != std::errc() || r.ptr != l.data() + e) {
        return 1;
    }
    v = negative ? -f : f;
    return 0;
}

namespace {

// Significant digits a long real number keeps: more than any float's exact
// value or any midpoint between two floats has (about 112), so that the
// digits dropped, stood for by one digit 1 when any is not 0, never move
// the number across a rounding boundary.
constexpr size_t significantKept = 800;
// Beyond this, an exponent gives 0 or a value out of range whatever else
// the line holds; it keeps the sums below from overflowing.
constexpr int64_t exponentCap = int64_t(1) << 50;

}  // namespace

// Both grammars step through the piece a run of like bytes at a time: a
// line of a gigabyte is mostly one long run.
void LineScan::feed(std::string_view piece)
{
    const char *p = piece.data();
    const size_t n = piece.size();
    for (size_t i = 0; i < n && intAt != IntAt::bad;) {
        if (intAt == IntAt::lead) {
            while (i < n && (p[i] == ' ' || p[i] == '\t'))
                ++i;
            if (i == n)
                break;
            if (p[i] == '+' || p[i] == '-') {
                intNegative = p[i++] == '-';
                intAt = IntAt::sign;
                continue;
            }
        }
        const size_t run = i;
        while (i < n && isDigit(p[i])) {
            magnitude = std::min(magnitude * 10 + uint64_t(p[i] - '0'), (uint64_t(1) << 31) + 1);
            ++i;
        }
        if (i > run)
            intAt = IntAt::digits;
        if (i < n)
            intAt = IntAt::bad;
    }
    for (size_t i = 0; i < n && realAt != RealAt::bad;) {
        const char c = p[i];
        switch (realAt) {
        case RealAt::lead:
        case RealAt::trail: {
            while (i < n && isBlankOrControl(p[i]))
                ++i;
            if (i == n)
                break;
            if (realAt == RealAt::trail) {
                realAt = RealAt::bad;
            } else if (p[i] == '+' || p[i] == '-') {
                realNegative = p[i++] == '-';
                realAt = RealAt::sign;
            } else {
                realAt = RealAt::sign;  // a digit or a dot, taken from there
            }
            break;
        }
        case RealAt::sign:
        case RealAt::whole:
        case RealAt::fraction: {
            const bool whole = realAt != RealAt::fraction;
            const size_t run = i;
            // Zeros before the first significant digit only move the point.
            while (significant.empty() && i < n && p[i] == '0') {
                if (!whole)
                    point = std::max(point - 1, -exponentCap);
                ++i;
            }
            while (i < n && isDigit(p[i]) && significant.size() < significantKept) {
                significant += p[i++];
                if (whole)
                    point = std::min(point + 1, exponentCap);
            }
            const size_t dropped = i;
            for (; i < n && isDigit(p[i]); ++i)
                sticky = sticky || p[i] != '0';
            if (whole)
                point = std::min(point + int64_t(i - dropped), exponentCap);
            mantissaDigits += i - run;
            if (i > run && whole)
                realAt = RealAt::whole;
            if (i == n)
                break;
            const char d = p[i];
            if (d == '.' && whole) {
                realAt = RealAt::fraction;
                ++i;
            } else if ((d == 'e' || d == 'E') && mantissaDigits > 0) {
                realAt = RealAt::expStart;
                ++i;
            } else if (isBlankOrControl(d) &&
                       (realAt == RealAt::whole || realAt == RealAt::fraction)) {
                realAt = RealAt::trail;
            } else {
                realAt = RealAt::bad;
            }
            break;
        }
        case RealAt::expStart:
            if (c == '+' || c == '-') {
                expNegative = c == '-';
                realAt = RealAt::expSign;
                ++i;
                break;
            }
            [[fallthrough]];
        case RealAt::expSign:
        case RealAt::exp:
            if (isDigit(c)) {
                realAt = RealAt::exp;
                exponent = std::min(exponent * 10 + (c - '0'), exponentCap);
                ++i;
            } else if (isBlankOrControl(c) && realAt == RealAt::exp) {
                realAt = RealAt::trail;
            } else {
                realAt = RealAt::bad;
            }
            break;
        case RealAt::bad: break;
        }
    }
}

int LineScan::intResult(int32_t &v) const
{
    if (intAt != IntAt::digits)
        return 1;
    if (intNegative ? magnitude > (uint64_t(1) << 31) : magnitude > uint64_t(INT32_MAX))
        return 2;
    v = intNegative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
    return 0;
}

int LineScan::realResult(float &v) const
{
    const bool complete = realAt == RealAt::whole || realAt == RealAt::fraction ||
                          realAt == RealAt::exp || realAt == RealAt::trail;
    if (!complete || mantissaDigits == 0)
        return 1;
    // The same number in a few bytes: 0.DIGITS, one more digit for what was
    // dropped, and the power of ten.
    std::string same = realNegative ? "-" : "";
    if (significant.empty()) {
        same += "0";
    } else {
        const int64_t power = point + (expNegative ? -exponent : exponent);
        constexpr int64_t mostPower = 999999999;
        same += "0." + significant + (sticky ? "1" : "") + "e" +
                std::to_string(std::clamp(power, -mostPower, mostPower));
    }
    return parseRealLine(same, v);
}

size_t MemoryByteSource::read(unsigned char *buf, size_t n)
{
    const size_t k = std::min(n, bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, k, buf);
    at_ += k;
    return k;
}

void READMAP(ByteSource &source, const std::string &path, Level &level, const ReadOptions &options,
             ReadReport *seen)
{
    ReadReport ownReport;
    ReadReport &report = seen != nullptr ? *seen : ownReport;
    report = ReadReport{};
    level = Level{};
    // 64 KiB of buffer: on the heap, for small stacks.
    const auto reader = std::make_unique<Reader>(source, path, level, options, report);
    reader->read();
}

Level READMAP(ByteSource &source, const std::string &path, const ReadOptions &options,
              ReadReport *seen)
{
    Level level;
    READMAP(source, path, level, options, seen);
    return level;
}

}  // namespace zarn2vokk
