/*
 * Checks the level reader at three depths: single number lines through parseIntLine and
 * parseRealLine, lines fed in pieces through LineScan, and whole files through readLevelFile and
 * readError. The file tests build their text with HEAD and LINES or take it from a fixture, mostly
 * write it into a Scratch folder, and then compare either the fields of the Level or the exact
 * error text, path and line number included. Header lines come first, then texture names, then
 * tile records, so the expected line numbers follow from counting those parts. Reals are mostly
 * compared by their bits, which keeps -0 apart from 0 and shows a rounding error in the last
 * place.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/failure.h"
#include "level/level.h"
#include "level/reader.h"
#include "support/levels.h"

using namespace zarn2vokk;

namespace {

namespace fs = std::filesystem;

// A scratch folder per test, removed when the test ends.
struct Scratch {
    // Makes the folder under a fresh name, so tests running side by side do not share files.
    Scratch()
    {
        std::string P = (fs::temp_directory_path() / "z2vreaderXXXXXX").string();
        // mkdtemp writes the final name over the six X in place, so it needs the string's own
        // writable buffer. There is nothing useful to run without the folder, and a constructor
        // cannot return from the test, hence the abort.
        if (::mkdtemp(P.data()) == nullptr)
            std::abort();
        dir = P;
    }
    // Deletes the folder with whatever WRITE left in it.
    ~Scratch()
    {
        std::error_code E;
        // The overload with an error code reports a failure instead of throwing, because an
        // exception leaving a destructor would end the whole test program. E is not looked at: a
        // folder left behind fails no test.
        fs::remove_all(dir, E);
    }
    // Replaces the file and returns its path. With the default name each call overwrites the file
    // before it, so a path from an earlier call then leads to the new contents. OUT is closed on
    // return, so the bytes have left the stream before the caller reads them.
    std::string WRITE(const std::string &DATA, const std::string &FILE = "level.qmt") const
    {
        const std::string P = dir + "/" + FILE;
        // Binary mode keeps CR, LF, byte 26 and NUL exactly as given; the tests on line ends
        // depend on that.
        std::ofstream OUT(P, std::ios::binary | std::ios::trunc);
        OUT.write(DATA.data(), std::streamsize(DATA.size()));
        return P;
    }
    std::string dir;
};

// Returns a fixture's bytes unchanged, line ends included. A file that does not open is reported
// by name without stopping the test, and the text is then empty.
std::string FIXTURE(const std::string &NAME_)
{
    std::ifstream IN(std::string(Z2V_FIXTURES "/levels/") + NAME_, std::ios::binary);
    EXPECT_TRUE(IN) << NAME_;
    std::ostringstream S;
    S << IN.rdbuf();
    return S.str();
}

// Ends every entry with a line feed, the last one too, so results can be joined with + and no line
// runs into the next. An empty list gives an empty string.
std::string LINES(const std::vector<std::string> &L)
{
    std::string S;
    for (const std::string &X : L)
        S += X + "\n";
    return S;
}

// The seven header lines of a level whose texture list holds NAMES, then the names.
std::string HEAD(const std::vector<std::string> &NAMES = {})
{
    std::vector<std::string> L = {
        "n", "d", "640", "480", "m", "s", std::to_string(NAMES.size() + 1)};
    L.insert(L.end(), NAMES.begin(), NAMES.end());
    return LINES(L);
}

// Two floats are the same here only if their bits are: 0.0f == -0.0f holds, but BITS gives 0 and
// 0x80000000.
uint32_t BITS(float F) { return std::bit_cast<uint32_t>(F); }

// The fields a tile gets from the file; the reals compared bit for bit, so
// that -0 and 0 differ.
struct TileFields {
    // The order is that of the lines in a tile record, so a row of a table reads like the record
    // itself. Fields that a shorter record does not have are expected to be 0.
    int32_t T, S, X, Y;
    float SX, SY;
    int32_t X0, Y0, X1, Y1;
};

// Compares one tile with its expected row. The first four fields are in the tile, the other six
// are reached through the level it belongs to, so G must come from L. The checks do not stop at a
// mismatch, and the caller's SCOPED_TRACE tells which tile it was.
void expectFields(const Level &L, const Tile &G, const TileFields &W)
{
    EXPECT_EQ(G.T, W.T);
    EXPECT_EQ(G.S, W.S);
    EXPECT_EQ(G.X, W.X);
    EXPECT_EQ(G.Y, W.Y);
    EXPECT_EQ(BITS(L.fields(G).SX), BITS(W.SX));
    EXPECT_EQ(BITS(L.fields(G).SY), BITS(W.SY));
    EXPECT_EQ(L.fields(G).X0, W.X0);
    EXPECT_EQ(L.fields(G).Y0, W.Y0);
    EXPECT_EQ(L.fields(G).X1, W.X1);
    EXPECT_EQ(L.fields(G).Y1, W.Y1);
}

// Kept as a string of its own because a hex escape takes in all hex digits after it: "\x1a"
// directly followed by 5, c or d in one literal would be read as a single, different character.
const std::string CTRLZ = "\x1a";  // ends the file wherever it stands

// ---------------------------------------------------------------------------
// The hall level, once per kind of line end.

class HallLevel : public testing::TestWithParam<const char *> {};

// One set of expected values serves all four files, so the kind of line end may change neither the
// text of a line nor the line numbers.
TEST_P(HallLevel, ReadsEveryField)
{
    const Level L = readLevelFile(std::string(Z2V_FIXTURES "/levels/") + GetParam());
    EXPECT_EQ(L.NAME, "Test Hall");
    EXPECT_EQ(L.DESC, "Two rooms and a door");
    EXPECT_EQ(L.WIDTH, 640);
    EXPECT_EQ(L.HEIGHT, 480);
    EXPECT_EQ(L.MUSIC, "*NO_MUSIC");
    // The backslash of the file is kept; the reader does not turn paths into another form.
    EXPECT_EQ(L.SKY, "backs\\dusk");
    ASSERT_EQ(L.TEXTURES.size(), 3u);
    // The built-in entry has an empty name; the two names of the file follow from index 1.
    EXPECT_EQ(L.TEXTURES[0].NAME, "");
    EXPECT_EQ(L.TEXTURES[1].NAME, "walls\\brick1");
    EXPECT_EQ(L.TEXTURES[2].NAME, "walls\\door2");
    // Reading fills in the names only. Sizes, ids and flags are still zero at this point.
    for (const Texture &X : L.TEXTURES)
        EXPECT_TRUE(X.W == 0 && X.H == 0 && X.ID == 0 && X.FLAGS == 0);

    // The last two rows are shorter records: subtype 7 has no X1 and Y1, and subtype 8 ends after
    // SY, so the fields they lack are 0.
    const TileFields WANT[] = {
        {0, 1, 0, 448, 0.0f, 0.0f, 0, 0, 0, 0},
        {0, 2, 320, 384, 0.0f, 0.0f, 0, 0, 0, 0},
        {11, 0, 100, 420, 0.0f, 0.0f, 0, 0, 0, 0},
        {45, 1, 288, 400, 2.0f, 3.5f, 320, 384, 352, 448},
        {44, 7, 600, 400, 1.0f, 2.0f, 32, 416, 0, 0},
        {44, 8, 620, 0, 1.5f, 30.0f, 0, 0, 0, 0},
    };
    // Stops the test on a wrong count, since the loop uses the same index for WANT.
    ASSERT_EQ(L.TILES.size(), std::size(WANT));
    for (size_t I = 0; I < L.TILES.size(); ++I) {
        const Tile &G = L.TILES[I];
        SCOPED_TRACE("tile " + std::to_string(I));
        expectFields(L, G, WANT[I]);
        // These four are not in the file, and reading leaves them at their defaults.
        EXPECT_FALSE(G.DOOR);
        EXPECT_FALSE(G.SWITCH);
        EXPECT_EQ(G.ID, 0);
        EXPECT_EQ(G.DID, 0);
    }
    EXPECT_EQ(L.tileLines, (std::vector<int64_t>{10, 14, 18, 22, 32, 40}));
}

INSTANTIATE_TEST_SUITE_P(Reader, HallLevel,
                         testing::Values("hall.qmt", "hall_crlf.qmt", "hall_cr.qmt",
                                         "hall_mixed.qmt"),
                         [](const testing::TestParamInfo<const char *> &I) {
                             // Test names may hold only letters, digits and underscores, so the
                             // extension is cut off: "hall_crlf.qmt" becomes "hall_crlf".
                             const std::string S = I.param;
                             return S.substr(0, S.find('.'));
                         });

// A final line break is optional; one more after it is an empty line that
// starts a record. A byte 26 ends the file wherever it stands.
TEST(Reader, EndOfFile)
{
    // The same level takes the result of case after case, so a read that added to the tiles
    // already there would fail the count of 6 below.
    Level L;
    const Scratch D;
    const std::string TAIL = ":46: tile 6: expected an integer for the kind, found ";
    // The wording for exactly one blank line; a longer run is counted and ends in "remove them".
    const std::string BLANK = TAIL + "a blank line after the last complete tile record (tile 5, "
                                     "line 40): remove it";
    struct Case {
        const char *FILE;
        bool CHOP;  // drop the final line end first
        std::string EXTRA;
        std::string ERROR;  // after the path; empty: the file reads whole
    };
    // hall_mixed.qmt has no line end after its last line, so a CR LF added to it only completes
    // that line, while the same bytes after hall_crlf.qmt make a blank one. In "\n \t\r\n\n" the
    // three blank lines are an empty one, one of a space and a tab, and another empty one. The
    // hint to remove lines is given only when nothing but blank lines follows; otherwise the line
    // is reported like any other bad number.
    const Case CASES[] = {
        {"hall.qmt", true, "", ""},
        {"hall_crlf.qmt", true, "", ""},
        {"hall_mixed.qmt", false, "", ""},
        {"hall.qmt", false, "\n", BLANK},
        {"hall.qmt", true, "\n\n", BLANK},
        {"hall_crlf.qmt", false, "\r\n", BLANK},
        {"hall_cr.qmt", false, "\r", BLANK},
        {"hall_mixed.qmt", false, "\r\n", ""},
        {"hall_mixed.qmt", false, "\r\n\r", BLANK},
        {"hall.qmt", false, " ", BLANK},
        {"hall.qmt", false, "\n \t\r\n\n",
         TAIL + "3 blank lines after the last complete tile record (tile 5, line 40): remove "
                "them"},
        // A blank line with a record after it is not at the end.
        {"hall.qmt", false, "\n11\n0\n0\n0\n", TAIL + "an empty line"},
        {"hall.qmt", false, " \nx\n", TAIL + "\" \""},
        {"hall.qmt", false, "\x1a", ""},
        {"hall.qmt", true, "\x1a", ""},
        {"hall.qmt", false, "\x1a\nrubbish\n\n", ""},
        {"hall_crlf.qmt", true, "\r\x1a\n", ""},
        // Ctrl-Z inside the last line: the line ends before it.
        {"hall.qmt", true, CTRLZ + "5\n", ""},
    };
    for (const Case &C : CASES) {
        SCOPED_TRACE(std::string(C.FILE) + (C.CHOP ? " chopped + " : " + ") +
                     testing::PrintToString(C.EXTRA));
        std::string S = FIXTURE(C.FILE);
        // Takes off CR and LF alike, so that a CR LF goes as a whole and not just its second half.
        while (C.CHOP && !S.empty() && (S.back() == '\n' || S.back() == '\r'))
            S.pop_back();
        const std::string P = D.WRITE(S + C.EXTRA);
        // readError gives an empty string when the file reads without error.
        EXPECT_EQ(readError(P, L), C.ERROR.empty() ? "" : P + C.ERROR);
        if (C.ERROR.empty()) {
            ASSERT_EQ(L.TILES.size(), 6u);
            // SY of tile 5 is the very last line of the file, so its value shows that a last line
            // without a line end, or one cut short by byte 26, is still read in full.
            EXPECT_EQ(BITS(L.fields(L.TILES[5]).SY), BITS(30.0f));
        }
    }
}

// ---------------------------------------------------------------------------
// Line grammars.

TEST(Reader, IntegerLines)
{
    Level L;
    struct Case {
        std::string L;
        bool OK;
        int32_t V;
    };
    // Spaces and tabs may stand before the number but not after it, and one sign is allowed.
    // Leading zeros do not count towards the range, however many there are. The limits are tested
    // on both sides: 2147483647 passes, 2147483648 does not. Lines with a NUL are given a length,
    // as a plain literal would end there, and "\0" is split from "12" because "\012" is the octal
    // escape for a line feed.
    const Case CASES[] = {
        {"12", true, 12},
        {" 12", true, 12},
        {"\t12", true, 12},
        {" \t \t12", true, 12},
        {"+12", true, 12},
        {"-5", true, -5},
        {"-0", true, 0},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"+2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"0000000000000000000000002147483647", true, 2147483647},
        {"  -0000000000000000000000002147483648", true, INT32_MIN},
        {"", false, 0},
        {" ", false, 0},
        {"\t", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"12 ", false, 0},
        {"12\t", false, 0},
        {"1.0", false, 0},
        {"1.", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"4294967296", false, 0},
        {"99999999999999999999999999", false, 0},
        {"+-1", false, 0},
        {"--1", false, 0},
        {"- 5", false, 0},
        {"0x10", false, 0},
        {"1e3", false, 0},
        {"1,000", false, 0},
        {"1 000", false, 0},
        {"12a", false, 0},
        {"a12", false, 0},
        {"\v12", false, 0},
        {"\r12", false, 0},
        {std::string("\0"
                     "12",
                     3),
         false, 0},
        {std::string("12\0", 3), false, 0},
        {"\xef\xbc\x91", false, 0},  // a full-width digit one
    };
    for (const Case &C : CASES) {
        // No row expects 77, so a call that reports success without storing a number fails the
        // comparison.
        int32_t V = 77;
        EXPECT_EQ(parseIntLine(C.L, V), C.OK) << testing::PrintToString(C.L);
        // After a refusal the content of V is not checked, and callers should not count on it.
        if (C.OK) {
            EXPECT_EQ(V, C.V) << testing::PrintToString(C.L);
        }
    }
}

TEST(Reader, RealLines)
{
    Level L;
    // Only the sign bit is set.
    constexpr uint32_t NEGZERO = 0x80000000u;
    struct Case {
        std::string L;
        int R;       // 0 valid, 1 invalid, 2 beyond float32
        uint32_t V;  // bits of the value when valid
    };
    // Unlike integer lines, real lines may have blanks at both ends. The range is judged by the
    // value and not by the exponent as written: "0.00001e43" is 1e38 and fits, "0e99999999999" is
    // 0, and "0.0000001e46" is 1e39 and does not fit. Above 2^24 floats are 2 apart, so 16777217
    // lies midway between 16777216 and 16777218 and goes to the first, whose mantissa is even,
    // while 16777219 goes up to 16777220. At the low end "7e-46" is just under half the smallest
    // subnormal and becomes 0.
    const Case CASES[] = {
        {" 1.5 ", 0, BITS(1.5f)},
        {"2", 0, BITS(2.0f)},
        {".5", 0, BITS(0.5f)},
        {"5.", 0, BITS(5.0f)},
        {"1e1", 0, BITS(10.0f)},
        {"1E1", 0, BITS(10.0f)},
        {"1e+1", 0, BITS(10.0f)},
        {"25e-1", 0, BITS(2.5f)},
        {"5.e3", 0, BITS(5000.0f)},
        {".5E1", 0, BITS(5.0f)},
        {"1e0010", 0, BITS(1e10f)},
        {"+3.25", 0, BITS(3.25f)},
        {"-3.25", 0, BITS(-3.25f)},
        {"00012.50", 0, BITS(12.5f)},
        {"-0", 0, NEGZERO},
        {"-0.0", 0, NEGZERO},
        {"0e99999999999", 0, BITS(0.0f)},
        // Every byte up to 32 counts as a blank at either end.
        {"\t1.5\r", 0, BITS(1.5f)},
        {std::string("\0\x01\x1f 1.5 \x1f\0", 10), 0, BITS(1.5f)},
        {"", 1, 0},
        {"   ", 1, 0},
        {"\t\x01", 1, 0},
        {"1,5", 1, 0},
        {"1 5", 1, 0},
        {"1.5 x", 1, 0},
        {"1..5", 1, 0},
        {"1.5.", 1, 0},
        {"- 1", 1, 0},
        {"+-1", 1, 0},
        {"--1", 1, 0},
        {"1_000", 1, 0},
        {"1'000", 1, 0},
        {"1.5f", 1, 0},
        {"1e5.5", 1, 0},
        {"1e1e1", 1, 0},
        {"\x7f"
         "1\x7f",
         0, 0x3F800000u},  // DEL is a control character too
        {"1.5\xa0", 1, 0},
        // Our choices: no radix prefixes, no names, no degenerate forms.
        {"0x10", 1, 0},
        {"0x1p3", 1, 0},
        {"inf", 1, 0},
        {"-inf", 1, 0},
        {"INF", 1, 0},
        {"infinity", 1, 0},
        {"nan", 1, 0},
        {"NaN", 1, 0},
        {".", 1, 0},
        {"-.", 1, 0},
        {"e5", 1, 0},
        {".e5", 1, 0},
        {"1e", 1, 0},
        {"1e+", 1, 0},
        {"1e-", 1, 0},
        {"+", 1, 0},
        {"-", 1, 0},
        // Float32 rounding, nearest with ties to even.
        {"0.1", 0, 0x3DCCCCCDu},
        {"16777217", 0, BITS(16777216.0f)},
        {"16777219", 0, BITS(16777220.0f)},
        {"1.000000059604644775390625", 0, BITS(1.0f)},       // 1 + 2^-24, a tie
        {"1.0000000596046447753906250001", 0, 0x3F800001u},  // just above the tie
        {"1.000000178813934326171875", 0, 0x3F800002u},      // 1 + 3 * 2^-24, a tie
        {"0.53125", 0, BITS(0.53125f)},
        {"0.59375", 0, BITS(0.59375f)},
        {"-0.59375", 0, BITS(-0.59375f)},
        {"3.4028234663852886e38", 0, 0x7F7FFFFFu},
        {"3.4028235677973366e38", 0, 0x7F7FFFFFu},  // just below the tie with 2^128
        {"0.00001e43", 0, BITS(1e38f)},
        {"100000e33", 0, BITS(1e38f)},
        // Beyond float32: rounds to infinity.
        {"340282356779733661637539395458142568448", 2, 0},  // the tie itself rounds up
        {"3.4028235677973367e38", 2, 0},
        {"1e39", 2, 0},
        {"-1e39", 2, 0},
        {"0.0000001e46", 2, 0},
        {"000001e39", 2, 0},
        {"1e99999999999999999999", 2, 0},
        {"-1e99999999999999999999", 2, 0},
        // Underflow rounds to zero and keeps the sign; subnormals survive.
        {"1e-45", 0, 0x00000001u},
        {"1e-40", 0, 0x000116C2u},
        {"7e-46", 0, BITS(0.0f)},
        {"-7e-46", 0, NEGZERO},
        {"1e-50", 0, BITS(0.0f)},
        {"-1e-50", 0, NEGZERO},
        {"100000e-55", 0, BITS(0.0f)},
        {"1e-99999999999999999999", 0, BITS(0.0f)},
    };
    for (const Case &C : CASES) {
        float V = 77.0f;
        // Three results are possible, not two, because the error message for a number out of range
        // differs from the one for text that is no number.
        EXPECT_EQ(parseRealLine(C.L, V), C.R) << testing::PrintToString(C.L);
        if (C.R == 0) {
            // Compared by bits, so "-7e-46" has to give -0 and not 0.
            EXPECT_EQ(BITS(V), C.V) << testing::PrintToString(C.L) << " gave " << V;
        }
    }
}

// The activation sizes in units of 16 pixels must come back exact: 0.53125 * 16 = 8.5.
TEST(Reader, ActivationSizesRoundTrip)
{
    Level L;
    const Scratch D;
    // A kind 45 record with subtype 1 has all ten lines; the two sizes are the fifth and sixth.
    L = readLevelFile(
        D.WRITE(HEAD() + LINES({"45", "1", "0", "0", "0.53125", "0.59375", "0", "0", "0", "0"})));
    ASSERT_EQ(L.TILES.size(), 1u);
    // 0.53125 is 17/32 and 0.59375 is 19/32. Both have an exact float, so plain equality is right
    // here.
    EXPECT_EQ(L.fields(L.TILES[0]).SX, 0.53125f);
    EXPECT_EQ(L.fields(L.TILES[0]).SY, 0.59375f);
    EXPECT_EQ(L.fields(L.TILES[0]).SX * 16.0f, 8.5f);
    EXPECT_EQ(L.fields(L.TILES[0]).SY * 16.0f, 9.5f);
}

// ---------------------------------------------------------------------------
// Lines and records.

// LF, CR LF and lone CR in every order, read through the texture names.
TEST(Reader, LineEnds)
{
    Level L;
    const Scratch D;
    // The text splits into "a" LF, "" CR, "b" CR, "" CR LF, "c" LF, "" LF and "" CR. That makes
    // seven names, which with the built-in entry give the count of 8. LF CR is two line ends, and
    // in CR CR LF only the last two bytes belong together.
    L = readLevelFile(D.WRITE(LINES({"n", "d", "1", "2", "m", "s", "8"}) + "a\n\rb\r\r\nc\n\n\r"));
    ASSERT_EQ(L.TEXTURES.size(), 8u);
    const char *WANT[] = {"", "a", "", "b", "", "c", "", ""};
    for (size_t I = 0; I < 8; ++I)
        EXPECT_EQ(L.TEXTURES[I].NAME, WANT[I]) << I;
    EXPECT_TRUE(L.TILES.empty());
}

// The file is read in chunks: a CR LF split between two of them is still one
// line end, and a Ctrl-Z at the start of a chunk still ends the file.
TEST(Reader, ChunkBoundaries)
{
    Level L;
    const Scratch D;
    // The CR stands at offset N. With 65535 it is the last byte before offset 65536 and its LF the
    // first after it; 131071 does the same at twice that offset. The other lengths put the pair
    // just before or just after the boundary.
    for (size_t N : {size_t(65533), size_t(65534), size_t(65535), size_t(65536), size_t(65537),
                     size_t(131071)}) {
        SCOPED_TRACE(N);
        L = readLevelFile(
            D.WRITE(std::string(N, 'a') + "\r\n" + "d\r\n640\r\n480\r\nm\r\ns\r\n1\r\n"));
        // The line is longer than what is kept of a name: NAME holds the first nameKept bytes, and
        // nameBytes the full length.
        EXPECT_EQ(L.NAME, std::string(nameKept, 'a'));
        EXPECT_EQ(L.nameBytes, int64_t(N));
        EXPECT_EQ(L.DESC, "d");
        EXPECT_EQ(L.SKY, "s");
        EXPECT_TRUE(L.TILES.empty());
    }
    // The 65535 letters and the LF fill offsets 0 to 65535, so byte 26 stands exactly at offset
    // 65536.
    const std::string P =
        D.WRITE(std::string(65535, 'a') + "\n" + CTRLZ + "d\n640\n480\nm\ns\n1\n");
    EXPECT_EQ(readError(P, L),
              P + ":3: expected an integer for the level width, found the end of the file");
    EXPECT_EQ(L.DESC, "");
}

// A tile's length depends on S only for the trigger kinds 44..48.
TEST(Reader, RecordLengths)
{
    Level L;
    const Scratch D;
    // clang-format off
    const std::vector<std::string> BODY = {
        "11", "8", "1", "2",                                     // item with S = 8: 4 lines
        "44", "9", "3", "4", "0.5", ".25", "5", "6", "7", "8",   // unknown subtype: 10 lines
        "48", "7", "9", "10", "1", "2", "11", "12",              // teleport: 8 lines
        "46", "8", "13", "14", "3", "4",                         // exit: 6 lines
        "43", "7", "15", "16",                                   // area point: 4 lines
        "10", "8", "17", "18",                                   // lift: 4 lines
        "-1", "8", "19", "20",                                   // no kind: 4 lines
        "51", "7", "21", "22",                                   // no kind: 4 lines
        "49", "9", "23", "24",                                   // item just past the triggers
        "47", "-8", "-2147483648", "2147483647", "-0", "1e-50",  // S = -8 is not 8: 10 lines
        "25", "26", "27", "28",
        "45", "108", "0", "0", "1", "1", "29", "30", "31", "32", // a timed door: 10 lines
    };
    // clang-format on
    L = readLevelFile(D.WRITE(HEAD() + LINES(BODY)));
    // Adds the starting line to the expected fields. As it derives from TileFields, a row can be
    // handed to expectFields as it is; the inner braces in the table fill the base part.
    struct Row : TileFields {
        int64_t LINE;
    };
    // Each starting line is the one before plus the length of the record before: 8 + 4 = 12, 12 +
    // 10 = 22, 22 + 8 = 30, 30 + 6 = 36, and so on to 66. A wrong length would also shift the
    // fields of the records after it. "-0" must stay -0.0f, while "1e-50" rounds to plain 0.
    const Row WANT[] = {
        {{11, 8, 1, 2, 0, 0, 0, 0, 0, 0}, 8},
        {{44, 9, 3, 4, 0.5f, 0.25f, 5, 6, 7, 8}, 12},
        {{48, 7, 9, 10, 1, 2, 11, 12, 0, 0}, 22},
        {{46, 8, 13, 14, 3, 4, 0, 0, 0, 0}, 30},
        {{43, 7, 15, 16, 0, 0, 0, 0, 0, 0}, 36},
        {{10, 8, 17, 18, 0, 0, 0, 0, 0, 0}, 40},
        {{-1, 8, 19, 20, 0, 0, 0, 0, 0, 0}, 44},
        {{51, 7, 21, 22, 0, 0, 0, 0, 0, 0}, 48},
        {{49, 9, 23, 24, 0, 0, 0, 0, 0, 0}, 52},
        {{47, -8, INT32_MIN, INT32_MAX, -0.0f, 0, 25, 26, 27, 28}, 56},
        {{45, 108, 0, 0, 1, 1, 29, 30, 31, 32}, 66},
    };
    ASSERT_EQ(L.TILES.size(), std::size(WANT));
    // tileLines runs parallel to TILES, with one entry for each tile.
    ASSERT_EQ(L.tileLines.size(), std::size(WANT));
    for (size_t I = 0; I < L.TILES.size(); ++I) {
        const Tile &G = L.TILES[I];
        const Row &W = WANT[I];
        SCOPED_TRACE("tile " + std::to_string(I));
        expectFields(L, G, W);
        EXPECT_EQ(L.tileLines[I], W.LINE);
    }
}

// Text lines are stored byte for byte: blanks, backslashes, NULs, high bytes.
TEST(Reader, TextLinesKeepEveryByte)
{
    Level L;
    const Scratch D;
    // The strings holding NULs give their length, since a plain literal would stop at the first
    // one. The last of their ten bytes is a NUL too, so cutting zeros off the end would be
    // noticed.
    const std::string TEXT[] = {
        "\tTest\\ Hall ",       "",
        std::string("a\0b", 3), " \x7f\xff\x01",
        "  walls\\brick1 ",     std::string("\\\\srv\\x\0y\0", 10),
        "\"quoted\"",
    };
    // The first four texts are the header's text lines; the other three are texture names, hence
    // the count of 4.
    L = readLevelFile(D.WRITE(TEXT[0] + "\n" + TEXT[1] + "\n640\n480\n" + TEXT[2] + "\n" + TEXT[3] +
                              "\n4\n" + TEXT[4] + "\n" + TEXT[5] + "\n" + TEXT[6] + "\n"));
    EXPECT_EQ(L.NAME, TEXT[0]);
    EXPECT_EQ(L.DESC, TEXT[1]);
    EXPECT_EQ(L.MUSIC, TEXT[2]);
    EXPECT_EQ(L.SKY, TEXT[3]);
    ASSERT_EQ(L.TEXTURES.size(), 4u);
    EXPECT_EQ(L.TEXTURES[1].NAME, TEXT[4]);
    EXPECT_EQ(L.TEXTURES[2].NAME, TEXT[5]);
    EXPECT_EQ(L.TEXTURES[3].NAME, TEXT[6]);
    EXPECT_TRUE(L.TILES.empty());
}

TEST(Reader, TextureCounts)
{
    Level L;
    const Scratch D;
    // 0: no names, no entry 0; the next line is a tile.
    L = readLevelFile(D.WRITE(LINES({"n", "d", "1", "2", "m", "s", "0", "11", "0", "5", "6"})));
    // With a count of 0 even the built-in entry is absent, so index 0 is not there to be used.
    EXPECT_TRUE(L.TEXTURES.empty());
    ASSERT_EQ(L.TILES.size(), 1u);
    EXPECT_EQ(L.TILES[0].T, 11);
    EXPECT_EQ(L.tileLines[0], 8);

    // 1: entry 0 only.
    L = readLevelFile(D.WRITE(LINES({"n", "d", "1", "2", "m", "s", "1", "0", "0", "5", "6"})));
    ASSERT_EQ(L.TEXTURES.size(), 1u);
    EXPECT_EQ(L.TEXTURES[0].NAME, "");
    ASSERT_EQ(L.TILES.size(), 1u);
    EXPECT_EQ(L.TILES[0].X, 5);

    // The file ends inside the name list: the missing names stay empty, no tiles.
    for (const std::string &CUT : {std::string("a\nb\n"), std::string("a\nb"),
                                   "a\nb" + CTRLZ + "c\nd\n", std::string("a\nb\r")}) {
        SCOPED_TRACE(testing::PrintToString(CUT));
        // Running out of names is no error, unlike running out of number lines. The four cuts end
        // the file after a line feed, inside a name, at byte 26 and after a lone CR.
        EXPECT_EQ(readError(D.WRITE(LINES({"n", "d", "1", "2", "m", "s", "5"}) + CUT), L), "");
        // The list has the length the count line gives, not the number of names found.
        ASSERT_EQ(L.TEXTURES.size(), 5u);
        EXPECT_EQ(L.TEXTURES[1].NAME, "a");
        EXPECT_EQ(L.TEXTURES[2].NAME, "b");
        EXPECT_EQ(L.TEXTURES[3].NAME, "");
        EXPECT_EQ(L.TEXTURES[4].NAME, "");
        EXPECT_TRUE(L.TILES.empty());
    }

    // The most a map can hold is accepted.
    L = readLevelFile(D.WRITE(LINES({"n", "d", "1", "2", "m", "s", "65537"})));
    // The file holds no names at all, yet the list gets its full 65537 entries. This is the
    // largest count accepted; the next test refuses 65538.
    EXPECT_EQ(L.TEXTURES.size(), 65537u);
}

// A huge count in a tiny file is refused from the count line alone.
TEST(Reader, TextureCountRefusedBeforeAllocating)
{
    Level L;
    const Scratch D;
    // 65536 textures plus the built-in entry make 65537.
    const std::string MAXMSG = " is above 65537, the most a map can hold (65536 textures and "
                               "the built-in entry)";
    struct Case {
        const char *COUNT;
        std::string ERROR;
    };
    const Case CASES[] = {
        {"-1", "the texture count must not be negative, found -1"},
        {"-2147483648", "the texture count must not be negative, found -2147483648"},
        {"65538", "the texture count 65538" + MAXMSG},
        {"2000000000", "the texture count 2000000000" + MAXMSG},
        {"2147483647", "the texture count 2147483647" + MAXMSG},
    };
    for (const Case &C : CASES) {
        const std::string P = D.WRITE(LINES({"n", "d", "1", "2", "m", "s", C.COUNT, "x"}));
        EXPECT_EQ(readError(P, L), P + ":7: " + C.ERROR);
        // No entries were made before the count was checked, so a count of 2147483647 costs no
        // memory.
        EXPECT_TRUE(L.TEXTURES.empty()) << C.COUNT;
    }
}

// ---------------------------------------------------------------------------
// Failures: FILE:LINE: [tile N: ]what was expected, and what was found.

TEST(Reader, ErrorMessages)
{
    Level L;
    const Scratch D;
    const std::string H = HEAD();  // 7 lines
    // Used when the line is a well-formed integer that does not fit in 32 bits; other text gets
    // the shorter "expected an integer for".
    const std::string INT = "expected an integer from -2147483648 to 2147483647 for ";
    struct Case {
        std::string FILE;
        std::string ERROR;  // after "PATH:"
    };
    const Case CASES[] = {
        {"", "3: expected an integer for the level width, found the end of the file"},
        {CTRLZ + "n\nd\n1\n",
         "3: expected an integer for the level width, found the end of the file"},
        {"\r\r\r\r\r\r\r\r\r\r", "3: expected an integer for the level width, found an empty line"},
        {"\n\n\n", "3: expected an integer for the level width, found an empty line"},
        {"Te\x1ast\nd\n1\n",
         "3: expected an integer for the level width, found the end of the file"},
        {"n\nd\n12 \n", "3: expected an integer for the level width, found \"12 \""},
        {"n\nd\n1\n2147483648\n", "4: " + INT + "the level height, found \"2147483648\""},
        {"n\nd\n1\n-2147483649\n", "4: " + INT + "the level height, found \"-2147483649\""},
        {"n\nd\n1\n2\nm\n",
         "7: expected an integer for the texture count, found the end of the file"},
        {"n\nd\n1\n2\nm\ns\n3.0\n", "7: expected an integer for the texture count, found \"3.0\""},
        {H + "1.0\n", "8: tile 0: expected an integer for the kind, found \"1.0\""},
        {H + "\n", "8: tile 0: expected an integer for the kind, found a blank line after the "
                   "texture list, where the tile records start: remove it"},
        {H + "\n\n1\n", "8: tile 0: expected an integer for the kind, found an empty line"},
        {H + "0\nx\n", "9: tile 0: expected an integer for the texture index, found \"x\""},
        {H + "44\n+\n", "9: tile 0: expected an integer for the subtype, found \"+\""},
        {H + "11\n0x1\n", "9: tile 0: expected an integer for S, found \"0x1\""},
        {H + "11\n0\n\n", "10: tile 0: expected an integer for X, found an empty line"},
        {H + "11\n0\n5\n", "11: tile 0: expected an integer for Y, found the end of the file"},
        {H + "0\n1\n" + CTRLZ + "0\n0\n",
         "10: tile 0: expected an integer for X, found the end of the file"},
        {H + "0\n1\n5\x1a\n7\n",
         "11: tile 0: expected an integer for Y, found the end of the file"},
        {H + "44\n1\n0\n0\n1,5\n", "12: tile 0: expected a real number for SX, found \"1,5\""},
        {H + "44\n1\n0\n0\n1\n\n",
         "13: tile 0: expected a real number for SY, found an empty line"},
        {H + "44\n1\n0\n0\n1\ninf\n", "13: tile 0: expected a real number for SY, found \"inf\""},
        {H + "44\n1\n0\n0\n1\n1e39\n",
         "13: tile 0: the value of SY, \"1e39\", is beyond the range of a 32-bit float"},
        {H + "44\n1\n0\n0\n-1e39\n",
         "12: tile 0: the value of SX, \"-1e39\", is beyond the range of a 32-bit float"},
        {H + "44\n7\n0\n0\n1\n1\n5\n",
         "15: tile 0: expected an integer for Y0, found the end of the file"},
        {H + "44\n8\n0\n0\n1\n",
         "13: tile 0: expected a real number for SY, found the end of the file"},
        {H + "11\n0\n0\n0\n45\n0\n0\n0\n1\n1\n0\n0\n9\n",
         "21: tile 1: expected an integer for Y1, found the end of the file"},
        {H + "11\n0\n0\n0\n45\n0\n0\n0\n1\n1\n0\n0\n9\n1.5\n",
         "21: tile 1: expected an integer for Y1, found \"1.5\""},
        // How the found line is shown: quotes and backslashes escaped, other bytes in hex.
        {H + "\"a\\b\x01\x7f\xff\"\n",
         "8: tile 0: expected an integer for the kind, found \"\\\"a\\\\b\\x01\\x7f\\xff\\\"\""},
        {H + std::string("\0"
                         "1\n",
                         3),
         "8: tile 0: expected an integer for the kind, found \"\\x001\""},
        {H + std::string(50, 'x') + "\n", "8: tile 0: expected an integer for the kind, found \"" +
                                              std::string(40, 'x') + "\"... (50 bytes)"},
    };
    for (const Case &C : CASES) {
        SCOPED_TRACE(testing::PrintToString(C.FILE));
        const std::string P = D.WRITE(C.FILE);
        // The whole message is compared, so changing any wording in the reader means changing it
        // here.
        EXPECT_EQ(readError(P, L), P + ":" + C.ERROR);
    }
}

TEST(Reader, FileThatCannotBeOpened)
{
    Level L;
    const Scratch D;
    // No line was reached, so the message has the path and the system's reason but no line number.
    EXPECT_EQ(readError(D.dir + "/missing.qmt", L),
              D.dir + "/missing.qmt: No such file or directory");
    // A folder is refused with its own reason and does not pass for an empty file.
    EXPECT_EQ(readError(D.dir, L), D.dir + ": Is a directory");
    // The path is empty, so the message starts with the colon.
    EXPECT_EQ(readError("", L), ": No such file or directory");
}

// ---------------------------------------------------------------------------
// Lines of 100 MB: a text line keeps its first bytes and its length, a
// number line fails cleanly.

constexpr size_t HUGE = 100u * 1000u * 1000u;

// A text line of any length is accepted, and the lines after it must still be read from the right
// place.
TEST(Reader, HugeTextLine)
{
    Level L;
    const Scratch D;
    std::string S(HUGE, 'n');
    S += "\nd\n640\n480\nm\ns\n1\n11\n0\n1\n2\n";
    L = readLevelFile(D.WRITE(S));
    // Only the first bytes are kept, and the length.
    EXPECT_EQ(L.NAME, std::string(nameKept, 'n'));
    // The length counts all bytes of the line, not just those kept.
    EXPECT_EQ(L.nameBytes, int64_t(HUGE));
    // The one-byte description is kept whole, and its length is then given as -1.
    EXPECT_EQ(L.descBytes, -1);
    EXPECT_EQ(L.WIDTH, 640);
    ASSERT_EQ(L.TILES.size(), 1u);
    // The last line of the file: nothing after the long line was lost or shifted.
    EXPECT_EQ(L.TILES[0].Y, 2);
}

TEST(Reader, HugeIntegerLine)
{
    Level L;
    const Scratch D;
    std::string S = "n\nd\n";
    // A row of sevens is a valid integer in form, so the message must speak of the range and not
    // say that the line is no integer.
    S.append(HUGE, '7');
    S += "\n480\n";
    const std::string P = D.WRITE(S);
    // The message quotes 40 bytes and gives the length; it does not carry the 100 MB.
    EXPECT_EQ(readError(P, L), P +
                                   ":3: expected an integer from -2147483648 to 2147483647 for the "
                                   "level width, found \"" +
                                   std::string(40, '7') + "\"... (100000000 bytes)");
}

TEST(Reader, HugeRealLine)
{
    Level L;
    const Scratch D;
    std::string S = HEAD() + "44\n1\n0\n0\n";
    S.append(HUGE, '1');
    S += "\n1\n0\n0\n0\n0\n";
    std::string P = D.WRITE(S);
    EXPECT_EQ(readError(P, L),
              P + ":12: tile 0: the value of SX, \"" + std::string(40, '1') +
                  "\"... (100000000 bytes), is beyond the range of a 32-bit float");
    // A long run of blanks trims to nothing.
    S = HEAD() + "44\n1\n0\n0\n1\n";
    S.append(HUGE, ' ');
    S += "\n0\n0\n0\n0\n";
    P = D.WRITE(S);
    EXPECT_EQ(readError(P, L), P + ":13: tile 0: expected a real number for SY, found \"" +
                                   std::string(40, ' ') + "\"... (100000000 bytes)");
}

// A line fed to LineScan piece by piece makes what it makes whole, however
// it is cut; of a line too long to hold, the number its whole text makes.
TEST(Reader, LineScanMakesWhatTheWholeLineMakes)
{
    // Short lines chosen so that cuts fall in awkward places: between sign and digits, on either
    // side of the point, inside an exponent, and within blanks at either end. The right answers
    // are not listed; the parse functions, tested above, supply them.
    const std::string shortLines[] = {"",
                                      " ",
                                      "\t",
                                      "0",
                                      "-0",
                                      "+7",
                                      " \t12",
                                      "12 ",
                                      "1 2",
                                      "- 5",
                                      "+",
                                      "-",
                                      "2147483647",
                                      "2147483648",
                                      "-2147483648",
                                      "-2147483649",
                                      "99999999999999",
                                      "0000000000000000000042",
                                      "x",
                                      "1x",
                                      "\x01"
                                      "5",
                                      "1.5",
                                      ".5",
                                      "5.",
                                      ".",
                                      "-.5e1",
                                      "1e",
                                      "1e+",
                                      "1e-3",
                                      "1E3 ",
                                      "e5",
                                      ".e5",
                                      "1.5.2",
                                      "3.4028235e38",
                                      "3.4028236e38",
                                      "1e39",
                                      "-1e39",
                                      "1e-46",
                                      "1e-45",
                                      "0.1e-40",
                                      "1.17549435e-38",
                                      "16777217",
                                      "16777217.0000001",
                                      "0e999999",
                                      "1e0000000005",
                                      " \x7f"
                                      "2.5\x7f ",
                                      "2.5 x",
                                      "1e5e5",
                                      "inf",
                                      "nan",
                                      "0x10"};
    for (const std::string &l : shortLines) {
        SCOPED_TRACE(testing::PrintToString(l));
        LineScan whole, bytewise;
        whole.feed(l);
        // One byte at a time is the finest cut there is, so whatever the scan needs to remember
        // must survive between any two bytes.
        for (const char c : l)
            bytewise.feed(std::string_view(&c, 1));
        // The three start values differ from one another where it matters: iv starts at 0 and the
        // others at -7, so a scan that reports success but stores nothing does not match.
        int32_t iv = 0, iw = -7, ib = -7;
        const int intWant = parseIntLine(l, iv) ? 0 : 1;
        float fv = -7.0f, fw = -7.0f, fb = -7.0f;
        const int realWant = parseRealLine(l, fv);
        // intResult tells text that is no integer (1) from an integer out of range (2), while
        // parseIntLine only says yes or no, so both failures are folded into 1.
        EXPECT_EQ(whole.intResult(iw) == 0 ? 0 : 1, intWant);
        EXPECT_EQ(bytewise.intResult(ib) == 0 ? 0 : 1, intWant);
        if (intWant == 0) {
            EXPECT_EQ(iw, iv);
            EXPECT_EQ(ib, iv);
        }
        // No folding is needed here: realResult and parseRealLine use the same three codes.
        EXPECT_EQ(whole.realResult(fw), realWant);
        EXPECT_EQ(bytewise.realResult(fb), realWant);
        if (realWant == 0) {
            EXPECT_EQ(std::bit_cast<uint32_t>(fw), std::bit_cast<uint32_t>(fv));
            EXPECT_EQ(std::bit_cast<uint32_t>(fb), std::bit_cast<uint32_t>(fv));
        }
        // Blank means spaces and tabs only, and an empty line counts as blank. Control characters,
        // which real lines trim, do not.
        EXPECT_EQ(whole.blank(), l.find_first_not_of(" \t") == std::string::npos);
    }

    // 200000 bytes, so that the digits or blanks that matter lie far apart and in different
    // pieces.
    const std::string zeros(200000, '0'), blanks(200000, ' ');
    // Both results use 0 for a valid number, 1 for text that is no number and 2 for one out of
    // range; a value is compared only when its result is 0.
    struct Long {
        std::string line;
        int intResult;
        int32_t intValue;
        int realResult;
        float realValue;
    };
    // The same line can differ by type: "42" with blanks after it is a valid real but no integer.
    // "1" with 200000 zeros is out of range, yet "e-200000" after it brings the value back to
    // exactly 1. In "0." + zeros + "15e200001" the digits stand for 15 * 10^-200002, and the
    // exponent makes that 1.5. Zeros at the front or after the point must therefore be counted,
    // even though they need not be stored.
    const Long longLines[] = {
        {zeros + "42", 0, 42, 0, 42.0f},
        {"-" + zeros + "42", 0, -42, 0, -42.0f},
        {blanks + "42", 0, 42, 0, 42.0f},
        {"42" + blanks, 1, 0, 0, 42.0f},
        {"4" + blanks + "2", 1, 0, 1, 0.0f},
        {"1" + zeros, 2, 0, 2, 0.0f},
        {"1" + zeros + "e-200000", 1, 0, 0, 1.0f},
        {"0." + zeros + "15e200001", 1, 0, 0, 1.5f},
        {"0." + zeros + "1", 1, 0, 0, 0.0f},
        // A tie rounds to even; any later digit that is not 0 rounds it up.
        {"16777217." + zeros, 1, 0, 0, 16777216.0f},
        {"16777217." + zeros + "1", 1, 0, 0, 16777218.0f},
        {"1." + std::string(200000, '9'), 1, 0, 0, 2.0f},
        {"1e" + zeros + "3", 1, 0, 0, 1000.0f},
        {"-0" + zeros, 0, 0, 0, -0.0f},
        {blanks, 1, 0, 1, 0.0f},
    };
    for (const Long &c : longLines) {
        SCOPED_TRACE(testing::PrintToString(c.line.substr(0, 20)) + "... " +
                     std::to_string(c.line.size()));
        LineScan scan;
        // Feeds pieces of 4096 bytes; substr shortens the last one to what is left.
        for (size_t at = 0; at < c.line.size(); at += 4096)
            scan.feed(std::string_view(c.line).substr(at, 4096));
        int32_t iv = 0;
        EXPECT_EQ(scan.intResult(iv), c.intResult);
        if (c.intResult == 0) {
            EXPECT_EQ(iv, c.intValue);
        }
        float fv = 0.0f;
        EXPECT_EQ(scan.realResult(fv), c.realResult);
        if (c.realResult == 0) {
            // Compared by bits because "-0" followed by zeros has to keep its sign.
            EXPECT_EQ(std::bit_cast<uint32_t>(fv), std::bit_cast<uint32_t>(c.realValue));
        }
    }
}

}  // namespace
