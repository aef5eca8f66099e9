#include "level/reader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <new>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "level/fail.h"
#include "level/level.h"
#include "level/quote.h"

namespace {

// The open level file: read in fixed chunks so that memory does not grow
// with the file, only with the longest line.
int RDFD = -1;
std::string RDPATH;
unsigned char RDBUF[1 << 16];
size_t RDPOS = 0, RDLEN = 0;
bool RDEOF = false;      // no byte left, or a Ctrl-Z was met
int64_t RDLINE = 0;      // number of the line read last
bool RDMISSING = false;  // the last line read lay past the end of the file
std::string RDTEXT;      // the last line, when it had to be gathered across chunks
std::string_view RDVIEW; // the last line read: into RDBUF, or RDTEXT
int64_t RDTILE = -1;     // index of the tile being read, -1 outside the tile records
int64_t RDBASE = 0;      // file offset of RDBUF[0]

constexpr unsigned char CTRLZ = 26;

[[noreturn]] void SYSFAIL(int E) { stopRun(RDPATH + ": " + std::strerror(E)); }

// The byte 26 at RDPOS, on line LINE, ends the file.
void NOTECTRLZ(int64_t LINE)
{
    readReport.ctrlZOffset = RDBASE + int64_t(RDPOS);
    readReport.ctrlZLine = LINE;
}

// Makes sure a byte is buffered, unless the file is exhausted.
bool FILL()
{
    if (RDPOS < RDLEN)
        return true;
    if (RDEOF)
        return false;
    for (;;) {
        const ssize_t N = ::read(RDFD, RDBUF, sizeof RDBUF);
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0)
            SYSFAIL(errno);
        RDBASE += int64_t(RDLEN);
        RDPOS = 0;
        RDLEN = size_t(N);
        if (N == 0)
            RDEOF = true;
        return N > 0;
    }
}

bool ATEND()
{
    if (!FILL())
        return true;
    if (RDBUF[RDPOS] == CTRLZ) {
        NOTECTRLZ(RDLINE + 1);
        RDEOF = true;
        RDLEN = RDPOS;
        return true;
    }
    return false;
}

bool ISLINESTOP(unsigned char C) { return C == '\n' || C == '\r' || C == CTRLZ; }

// Reads the next line into RDVIEW; past the end of the file it is empty. A
// line that lies whole in the buffer is not copied; the view then stays valid
// until the next read.
void READLINE()
{
    RDTEXT.clear();
    RDVIEW = {};
    RDMISSING = ATEND();
    ++RDLINE;
    if (RDMISSING)
        return;
    {
        const unsigned char *B = RDBUF + RDPOS;
        const size_t N = RDLEN - RDPOS;
        size_t I = 0;
        while (I < N && !ISLINESTOP(B[I]))
            ++I;
        // A CR in the last buffered byte needs the next chunk to see an LF,
        // which would overwrite the bytes the view points at.
        if (I < N && (B[I] != '\r' || I + 1 < N)) {
            RDVIEW = std::string_view(reinterpret_cast<const char *>(B), I);
            RDPOS += I;
            if (B[I] == CTRLZ) { // nothing from here on is read
                NOTECTRLZ(RDLINE);
                RDEOF = true;
                RDLEN = RDPOS;
                return;
            }
            ++RDPOS;
            if (B[I] == '\r' && B[I + 1] == '\n')
                ++RDPOS;
            return;
        }
    }
    for (;;) {
        if (!FILL())
            break;
        const unsigned char *B = RDBUF + RDPOS;
        const size_t N = RDLEN - RDPOS;
        size_t I = 0;
        while (I < N && !ISLINESTOP(B[I]))
            ++I;
        RDTEXT.append(reinterpret_cast<const char *>(B), I);
        RDPOS += I;
        if (I == N)
            continue;
        const unsigned char C = B[I];
        if (C == CTRLZ) {
            NOTECTRLZ(RDLINE);
            RDEOF = true;
            RDLEN = RDPOS;
            break;
        }
        ++RDPOS;
        if (C == '\r' && FILL() && RDBUF[RDPOS] == '\n')
            ++RDPOS;
        break;
    }
    RDVIEW = RDTEXT;
}

// How the offending line is shown in a message: quoted, escaped, cut short.
std::string SHOWN()
{
    if (RDMISSING)
        return "the end of the file";
    if (RDVIEW.empty())
        return "an empty line";
    constexpr size_t MAXSHOWN = 40;
    std::string S = quoteBytes(RDVIEW.substr(0, MAXSHOWN));
    if (RDVIEW.size() > MAXSHOWN)
        S += "... (" + std::to_string(RDVIEW.size()) + " bytes)";
    return S;
}

// For the failure report: how far the record that failed reaches (a few
// lines at most are read, and only on this failure path).
void NOTERECORDEND()
{
    readReport.failAtEnd = RDMISSING;
    if (!measureFailedRecord || RDTILE < 0 || RDMISSING || readReport.restLines > 0 || size_t(RDTILE) >= TILELINE.size())
        return;
    int64_t LINES = RDLINE - TILELINE[size_t(RDTILE)] + 1;
    while (LINES < 5 && !ATEND()) {
        READLINE();
        ++LINES;
    }
    readReport.recordLines = LINES;
}

[[noreturn]] void FAILAT(int64_t LINE, const std::string &TEXT)
{
    readReport.failLine = LINE;
    readReport.failText = TEXT;
    NOTERECORDEND();
    stopRun(RDPATH + ":" + std::to_string(LINE) + ": " + TEXT);
}

[[noreturn]] void LINEFAIL(const std::string &MSG)
{
    FAILAT(RDLINE, (RDTILE >= 0 ? "tile " + std::to_string(RDTILE) + ": " : std::string()) + MSG);
}

bool ISDIGIT(char C) { return C >= '0' && C <= '9'; }

// A tile record is at least four lines of two bytes, so a regular file of
// SIZE bytes holds at most SIZE / 8 + 1 records: reserving that keeps the
// tile arrays from being copied as they grow, and costs no memory beyond
// what the tiles use, since pages that are never written are never mapped in.
// Where the address space is too tight for that, the arrays simply grow.
void RESERVETILES(const struct stat &ST)
{
    if (!S_ISREG(ST.st_mode) || ST.st_size <= 0)
        return;
    const uint64_t MOST = uint64_t(ST.st_size) / 8 + 1;
    if (MOST > (uint64_t(1) << 32))
        return;
    try {
        TILES.reserve(size_t(MOST));
        TILELINE.reserve(size_t(MOST));
    } catch (const std::bad_alloc &) {
        TILES.shrink_to_fit();
        TILELINE.shrink_to_fit();
    }
}

// 0 for a valid integer line, 1 for one that is not an integer, 2 for an
// integer outside the int32 range.
int SCANINT(std::string_view L, int32_t &V)
{
    size_t I = 0;
    while (I < L.size() && (L[I] == ' ' || L[I] == '\t'))
        ++I;
    bool NEG = false;
    if (I < L.size() && (L[I] == '+' || L[I] == '-'))
        NEG = L[I++] == '-';
    if (I == L.size())
        return 1;
    // Accumulate the magnitude; anything past 2^31 is out of range.
    uint64_t M = 0;
    for (; I < L.size(); ++I) {
        if (!ISDIGIT(L[I]))
            return 1;
        M = M * 10 + uint64_t(L[I] - '0');
        if (M > (uint64_t(1) << 31))
            M = (uint64_t(1) << 31) + 1; // saturate; keep checking the syntax
    }
    if (NEG ? M > (uint64_t(1) << 31) : M > uint64_t(INT32_MAX))
        return 2;
    V = NEG ? int32_t(-int64_t(M)) : int32_t(M);
    return 0;
}

} // namespace

bool PARSEINTLINE(std::string_view L, int32_t &V) { return SCANINT(L, V) == 0; }

namespace {

// Space and the ASCII control characters, DEL included.
bool ISBLANKORCONTROL(char C)
{
    const unsigned char U = static_cast<unsigned char>(C);
    return U <= 32 || U == 127;
}

} // namespace

namespace {

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
std::from_chars_result DECIMALTOFLOAT(const char *B, const char *E, float &F)
{
    return std::from_chars(B, E, F, std::chars_format::general);
}
#else
// Where the library has no real-number from_chars (the browser build's), the
// C library's correctly rounded strtof gives the same value; only the range
// report is redone as from_chars makes it: an infinite result is an
// overflow, a zero one from a nonzero mantissa an underflow, and F is then
// left as it was. The caller has checked the text: digits, at most one dot,
// an optional exponent, no sign and no blanks, so no locale enters.
std::from_chars_result DECIMALTOFLOAT(const char *B, const char *E, float &F)
{
    const std::string TEXT(B, E);
    char *END = nullptr;
    const float G = std::strtof(TEXT.c_str(), &END);
    if (END != TEXT.c_str() + TEXT.size())
        return {B, std::errc::invalid_argument};
    bool NONZERO = false;
    for (const char C : TEXT) {
        if (C == 'e' || C == 'E')
            break;
        NONZERO = NONZERO || (C >= '1' && C <= '9');
    }
    if (G == HUGE_VALF || (G == 0.0f && NONZERO))
        return {E, std::errc::result_out_of_range};
    F = G;
    return {E, std::errc()};
}
#endif

} // namespace

int PARSEREALLINE(std::string_view L, float &V)
{
    size_t B = 0, E = L.size();
    while (B < E && ISBLANKORCONTROL(L[B]))
        ++B;
    while (E > B && ISBLANKORCONTROL(L[E - 1]))
        --E;
    size_t I = B;
    bool NEG = false;
    if (I < E && (L[I] == '+' || L[I] == '-'))
        NEG = L[I++] == '-';
    const size_t MANT = I;
    size_t INTDIGITS = 0, FRACDIGITS = 0;
    while (I < E && ISDIGIT(L[I]))
        ++I, ++INTDIGITS;
    if (I < E && L[I] == '.') {
        ++I;
        while (I < E && ISDIGIT(L[I]))
            ++I, ++FRACDIGITS;
    }
    if (INTDIGITS + FRACDIGITS == 0)
        return 1; // no digit before the exponent: ".", "e5", empty
    int64_t EXP = 0;
    if (I < E && (L[I] == 'e' || L[I] == 'E')) {
        ++I;
        bool ENEG = false;
        if (I < E && (L[I] == '+' || L[I] == '-'))
            ENEG = L[I++] == '-';
        const size_t ED = I;
        while (I < E && ISDIGIT(L[I])) {
            if (EXP < 1000000000)
                EXP = EXP * 10 + (L[I] - '0');
            ++I;
        }
        if (I == ED)
            return 1; // an exponent without digits
        if (ENEG)
            EXP = -EXP;
    }
    if (I != E)
        return 1;
    float F = 0.0f;
    const auto R = DECIMALTOFLOAT(L.data() + MANT, L.data() + E, F);
    if (R.ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow by the position of the first nonzero digit.
        int64_t K = 0;
        bool FOUND = false;
        int64_t POS = int64_t(INTDIGITS) - 1;
        for (size_t J = MANT; J < E && !FOUND; ++J) {
            if (L[J] == '.')
                continue;
            if (L[J] == 'e' || L[J] == 'E')
                break;
            if (L[J] != '0') {
                K = POS + EXP;
                FOUND = true;
            }
            --POS;
        }
        if (FOUND && K >= 0)
            return 2;
        F = 0.0f; // rounds to zero
    } else if (R.ec != std::errc() || R.ptr != L.data() + E) {
        return 1;
    }
    V = NEG ? -F : F;
    return 0;
}

namespace {

// The common integer line, a few digits with an optional minus sign and a
// line feed, all in the buffer: read and converted in one scan. Anything else
// (blanks, a plus sign, CR endings, ten digits or more, the buffer's end) is
// left to READLINE and SCANINT. Returns false when it read nothing.
bool QUICKINT(int32_t &I)
{
    const unsigned char *B = RDBUF + RDPOS;
    const size_t N = RDLEN - RDPOS;
    if (N < 12)
        return false;
    size_t K = B[0] == '-' ? 1 : 0;
    const size_t FIRST = K;
    uint32_t V = 0;
    while (K < FIRST + 9 && B[K] >= '0' && B[K] <= '9')
        V = V * 10 + uint32_t(B[K++] - '0');
    if (K == FIRST || B[K] != '\n')
        return false;
    I = FIRST != 0 ? -int32_t(V) : int32_t(V);
    ++RDLINE;
    RDMISSING = false;
    RDTEXT.clear();
    RDVIEW = std::string_view(reinterpret_cast<const char *>(B), K);
    RDPOS += K + 1;
    return true;
}

[[noreturn]] void INTFAIL(int R, const char *WHAT)
{
    // A well-formed number that does not fit gets the range in the message.
    if (R == 2)
        LINEFAIL(std::string("expected an integer from -2147483648 to 2147483647 for ") + WHAT +
                 ", found " + SHOWN());
    LINEFAIL(std::string("expected an integer for ") + WHAT + ", found " + SHOWN());
}

bool ISBLANKLINE(std::string_view L)
{
    for (const char C : L)
        if (C != ' ' && C != '\t')
            return false;
    return true;
}

// The kind line, first of a record. Whatever follows the last complete
// record starts one, so a blank line here is most often one left at the end
// of the file: that is said in so many words.
void READKIND(int32_t &K)
{
    if (QUICKINT(K))
        return;
    READLINE();
    const int R = SCANINT(RDVIEW, K);
    if (R == 0)
        return;
    const int64_t LINE = RDLINE;
    const std::string SHOWNLINE = SHOWN();
    int64_t LINES = 1;
    bool BLANK = ISBLANKLINE(RDVIEW);
    while (!ATEND()) {
        READLINE();
        ++LINES;
        BLANK = BLANK && ISBLANKLINE(RDVIEW);
    }
    RDLINE = LINE;
    readReport.restLines = LINES;
    readReport.restBlank = BLANK;
    if (BLANK) {
        const int64_t LAST = RDTILE - 1;
        const std::string AFTER =
            LAST >= 0 ? "the last complete tile record (tile " + std::to_string(LAST) + ", line " +
                            std::to_string(TILELINE[size_t(LAST)]) + ")"
                      : "the texture list, where the tile records start";
        LINEFAIL("expected an integer for the kind, found " +
                 (LINES == 1 ? std::string("a blank line after ")
                             : std::to_string(LINES) + " blank lines after ") +
                 AFTER + (LINES == 1 ? ": remove it" : ": remove them"));
    }
    // The line must be shown as it was, not as the last one read.
    if (R == 2)
        LINEFAIL("expected an integer from -2147483648 to 2147483647 for the kind, found " +
                 SHOWNLINE);
    LINEFAIL("expected an integer for the kind, found " + SHOWNLINE);
}

} // namespace

void READINT(int32_t &I, const char *WHAT)
{
    if (QUICKINT(I))
        return;
    READLINE();
    const int R = SCANINT(RDVIEW, I);
    if (R != 0)
        INTFAIL(R, WHAT);
}

void READFLOAT(float &I, const char *WHAT)
{
    READLINE();
    switch (PARSEREALLINE(RDVIEW, I)) {
    case 0:
        return;
    case 2:
        LINEFAIL(std::string("the value of ") + WHAT + ", " + SHOWN() +
                 ", is beyond the range of a 32-bit float");
    default:
        LINEFAIL(std::string("expected a real number for ") + WHAT + ", found " + SHOWN());
    }
}

ReadReport readReport;
int64_t textureCountOverride = -1;
bool measureFailedRecord = false;

void READMAP(const std::string &FNAME)
{
    readReport = ReadReport{};
    RDPATH = FNAME;
    RDBASE = 0;
    RDPOS = RDLEN = 0;
    RDEOF = false;
    RDLINE = 0;
    RDTILE = -1;
    // A level replaces whatever an earlier READMAP of this process left.
    NAME.clear();
    DESC.clear();
    MUSIC.clear();
    SKY.clear();
    WIDTH = HEIGHT = 0;
    TEXTURES = {};
    TILES = {};
    TRIGGERFIELDS = {};
    TILELINE = {};
    HAVEPANELS = HAVEITEMS = HAVEAREAS = HAVETRIGGERS = false;
    do
        RDFD = ::open(FNAME.c_str(), O_RDONLY | O_CLOEXEC);
    while (RDFD < 0 && errno == EINTR);
    if (RDFD < 0)
        SYSFAIL(errno);
    struct stat ST = {};
    if (::fstat(RDFD, &ST) == 0 && S_ISDIR(ST.st_mode)) {
        ::close(RDFD);
        SYSFAIL(EISDIR);
    }
    try {
        READLINE();
        NAME = RDVIEW;
        READLINE();
        DESC = RDVIEW;
        READINT(WIDTH, "the level width");
        READINT(HEIGHT, "the level height");
        READLINE();
        MUSIC = RDVIEW;
        READLINE();
        SKY = RDVIEW;
        int32_t N = 0;
        READINT(N, "the texture count");
        if (textureCountOverride >= 0 && textureCountOverride <= INT32_MAX)
            N = int32_t(textureCountOverride);
        if (N < 0)
            LINEFAIL("the texture count must not be negative, found " + std::to_string(N));
        if (N > MAXTEXTURECOUNT)
            LINEFAIL("the texture count " + std::to_string(N) + " is above " +
                     std::to_string(MAXTEXTURECOUNT) +
                     ", the most a map can hold (65536 textures and the built-in entry)");
        TEXTURES.assign(size_t(N), Texture{});
        for (int32_t I = 1; I < N; ++I) {
            READLINE();
            TEXTURES[size_t(I)].NAME = RDVIEW;
            if (RDMISSING)
                ++readReport.namesMissing;
        }
        RESERVETILES(ST);
        while (!ATEND()) {
            RDTILE = int64_t(TILES.size());
            TILELINE.push_back(RDLINE + 1);
            Tile &T = TILES.emplace_back();
            READKIND(T.T);
            READINT(T.S, ISWALLKIND(T.T)      ? "the texture index"
                         : ISTRIGGERKIND(T.T) ? "the subtype"
                                              : "S");
            READINT(T.X, "X");
            READINT(T.Y, "Y");
            if (ISTRIGGERKIND(T.T)) {
                TriggerFields &G = T.setFields();
                READFLOAT(G.SX, "SX");
                READFLOAT(G.SY, "SY");
                if (T.S != ZARN_EXIT) {
                    READINT(G.X0, "X0");
                    READINT(G.Y0, "Y0");
                }
                if (T.S != ZARN_EXIT && T.S != ZARN_TELEPORT) {
                    READINT(G.X1, "X1");
                    READINT(G.Y1, "Y1");
                }
            }
        }
        RDTILE = -1;
        readReport.lines = RDLINE;
    } catch (...) {
        ::close(RDFD);
        RDFD = -1;
        throw;
    }
    ::close(RDFD);
    RDFD = -1;
}
