// The map writer against a real temporary stream: encodings, block framing,
// record layouts, trigger records, calling-order checks and write failures.
#include "common/failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "files/streamsink.h"
#include "level/level.h"
#include "mapwriter/binary.h"
#include "format/format.h"
#include "mapwriter/records.h"
#include "mapwriter/triggers.h"
#include "support/access.h"
#include "support/levels.h"

using namespace zarn2vokk;

namespace {

using Bytes = std::vector<uint8_t>;

// A fresh writer over a temporary stream.
struct Out {
    // Members are initialised in declaration order: sink needs F, and W needs both sink and
    // report, so this order must stay. The path is only a label for messages; the bytes go to the
    // temporary file.
    std::FILE *F;
    StreamSink sink;
    KeptReport report;
    MapWriter W;
    Out() : F(std::tmpfile()), sink(F, "out/e1m1.map"), W(sink, "out/e1m1.map", report) {}
    ~Out() { std::fclose(F); }
    // A copy would close the same stream a second time.
    Out(const Out &) = delete;
    Out &operator=(const Out &) = delete;

    // Everything in the file, without moving the stream's position.
    Bytes bytes()
    {
        // Bytes can wait in two places, first in the writer and then in the C stream. The writer
        // has to be emptied first, or its bytes would still be sitting in the stream's buffer when
        // the size is taken.
        TestAccess::flush(W);
        std::fflush(F);
        struct stat ST;
        fstat(fileno(F), &ST);
        Bytes B(size_t(ST.st_size));
        // pread brings its own offset, so a test can look at a half-written block and then go on
        // writing where it was.
        if (!B.empty() && pread(fileno(F), B.data(), B.size(), 0) != ssize_t(B.size()))
            ADD_FAILURE() << "cannot read the stream back";
        return B;
    }
    // Writes the four signature bytes outside a block. Tests that leave this out get a file whose
    // first record or block starts at offset 0.
    void signature() { W.WRITEBYTES(MAP_SIGNATURE, 4); }
};

Bytes ZEROS(size_t N) { return Bytes(N, 0); }
Bytes CAT(std::initializer_list<Bytes> PARTS)
{
    Bytes R;
    for (const Bytes &P : PARTS)
        R.insert(R.end(), P.begin(), P.end());
    return R;
}
Bytes STR(const std::string &S) { return Bytes(S.begin(), S.end()); }
// A range that runs past the end gives an empty result instead of reading out of bounds, so a
// comparison with expected bytes then fails visibly.
Bytes SLICE(const Bytes &B, size_t AT, size_t N)
{
    if (AT + N > B.size())
        return {};
    return Bytes(B.begin() + long(AT), B.begin() + long(AT + N));
}

std::string HEX(const Bytes &B)
{
    std::string S;
    // Two digits, a space and the terminating zero fill the four characters exactly.
    char T[4];
    for (uint8_t C : B) {
        std::snprintf(T, sizeof T, "%02X ", C);
        S += T;
    }
    return S;
}
// Compares hex text rather than vectors, so a failure prints readable bytes. It expands to a plain
// EXPECT_EQ, which lets callers stream a reason after it.
#define EXPECT_BYTES(ACTUAL, EXPECTED) EXPECT_EQ(HEX(ACTUAL), HEX(EXPECTED))

// ---- Encodings -------------------------------------------------------------

struct IntCase {
    // A pointer to the writer method under test, so one loop can run both integer widths.
    void (MapWriter::*WRITE)(int32_t);
    int32_t VALUE;
    Bytes EXPECTED;
    const char *WHY;
};

TEST(MapBinary, IntegerEncodings)
{
    const IntCase CASES[] = {
        {&MapWriter::WRITEINT,
         0x12345678,
         {0x78, 0x56, 0x34, 0x12},
         "least significant byte first"},
        {&MapWriter::WRITEINT, -1, {0xFF, 0xFF, 0xFF, 0xFF}, "two's complement"},
        {&MapWriter::WRITEINT, -2, {0xFE, 0xFF, 0xFF, 0xFF}, "two's complement"},
        {&MapWriter::WRITEINT, 256, {0x00, 0x01, 0x00, 0x00}, "second byte"},
        {&MapWriter::WRITEINT,
         INT32_MIN,
         {0x00, 0x00, 0x00, 0x80},
         "logical shifts of the sign bit"},
        {&MapWriter::WRITEINT16, 65537, {0x01, 0x00}, "bits 16-31 dropped"},
        {&MapWriter::WRITEINT16, -1, {0xFF, 0xFF}, "negative"},
        {&MapWriter::WRITEINT16, 65535, {0xFF, 0xFF}, "same bytes as -1"},
        {&MapWriter::WRITEINT16, 256, {0x00, 0x01}, "high byte"},
        {&MapWriter::WRITEINT16, INT32_MIN, {0x00, 0x00}, "only high bits set"},
    };
    for (const IntCase &C : CASES) {
        // A new writer per case makes the file hold just this case's bytes and lets WRCOUNT start
        // from zero.
        Out O;
        (O.W.*C.WRITE)(C.VALUE);
        EXPECT_BYTES(O.bytes(), C.EXPECTED) << C.VALUE << ": " << C.WHY;
        EXPECT_EQ(O.W.WRCOUNT, int32_t(C.EXPECTED.size())) << C.VALUE;
    }
    EXPECT_EQ(BOOLTOINT(true), 1);
    EXPECT_EQ(BOOLTOINT(false), 0);
}

struct StringCase {
    std::string S;
    int32_t MAXLEN;
    Bytes EXPECTED;
    const char *WHY;
};

TEST(MapBinary, StringFields)
{
    const std::string FORTY = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    // The last case gives its length explicitly; without it the string would end at the embedded
    // zero and the z would be lost. That zero is data here, and the two after the z are padding.
    const StringCase CASES[] = {
        {"", 16, ZEROS(16), "empty string: all zero"},
        {"ABCD", 4, STR("ABCD"), "exactly MAXLEN: no terminating zero"},
        {FORTY, 32, STR(FORTY.substr(0, 32)), "cut to the field, no zero"},
        {"abc", 0, {}, "MAXLEN 0 writes nothing"},
        {"ab", 3, {'a', 'b', 0}, "one zero to the end"},
        {std::string("\xE9\0z", 3), 5, {0xE9, 0x00, 'z', 0, 0}, "bytes kept unchanged"},
    };
    for (const StringCase &C : CASES) {
        Out O;
        O.W.WRITEANSISTRING(C.S, C.MAXLEN);
        EXPECT_BYTES(O.bytes(), C.EXPECTED) << C.WHY;
        // Cutting and padding both end at the field's width, so the count equals MAXLEN however
        // long the string is.
        EXPECT_EQ(O.W.WRCOUNT, C.MAXLEN) << C.WHY;
    }
}

// ---- Block framing ---------------------------------------------------------

// A block far larger than what the writer gathers before it hands bytes to
// the stream, written in small fields and in pieces larger than that: every
// byte arrives once, in order, and the size field counts them all.
TEST(MapBinary, LargeBlocksArriveWhole)
{
    Out O;
    O.signature();
    O.W.BEGINBLOCK(BLOCK_PANELS);
    Bytes WANT;
    // The integers alone make 120000 bytes. At I = 0, 9000, 18000 and 27000 a piece of 70000 to
    // 97000 bytes goes in between, which brings the content to 454000 bytes. The pieces are filled
    // with 0, 40, 80 and 120, so swapped pieces would be noticed.
    for (int32_t I = 0; I < 30000; ++I) {
        O.W.WRITEINT(I);
        const uint32_t U = uint32_t(I);
        WANT.insert(WANT.end(), {uint8_t(U), uint8_t(U >> 8), uint8_t(U >> 16), uint8_t(U >> 24)});
        if (I % 9000 == 0) {
            Bytes BIG(70000 + size_t(I), uint8_t(I));
            O.W.WRITEBYTES(BIG.data(), int32_t(BIG.size()));
            WANT.insert(WANT.end(), BIG.begin(), BIG.end());
        }
    }
    O.W.ENDBLOCK();
    O.W.WRITEEND();
    const Bytes ALL = O.bytes();
    // Four signature bytes, nine of framing, the content, and nine for the end block.
    ASSERT_EQ(ALL.size(), 4 + 9 + WANT.size() + 9);
    const uint32_t N = uint32_t(WANT.size());
    // 454000 is 0x6ED70, so the size field reads 70 ED 06 00 and a count kept in 16 bits would
    // show up here.
    EXPECT_BYTES(SLICE(ALL, 4, 9), Bytes({2, 0, 0, 0, 0, uint8_t(N), uint8_t(N >> 8),
                                          uint8_t(N >> 16), uint8_t(N >> 24)}));
    // Compared as a plain condition, because a mismatch through EXPECT_BYTES would print hundreds
    // of kilobytes of hex twice.
    EXPECT_TRUE(SLICE(ALL, 13, WANT.size()) == WANT);
    EXPECT_EQ(std::ftell(O.F), long(ALL.size()));
}

TEST(MapBinary, BlockFraming)
{
    Out O;
    O.signature();
    EXPECT_EQ(O.W.WRCOUNT, 4);

    O.W.BEGINBLOCK(BLOCK_PANELS);
    EXPECT_EQ(O.W.WRCOUNT, 0) << "the signature's count is discarded";
    // WRFIXUP remembers where the size field lies, so that ENDBLOCK can come back and fill it in
    // once the content's length is known.
    EXPECT_EQ(O.W.WRFIXUP, 9) << "4 signature bytes + type + reserved";
    EXPECT_BYTES(SLICE(O.bytes(), 4, 9), Bytes({2, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}))
        << "the size is a placeholder while the block is open";
    O.W.ENDBLOCK();
    EXPECT_BYTES(SLICE(O.bytes(), 4, 9), Bytes({2, 0, 0, 0, 0, 0, 0, 0, 0})) << "empty: size 0";
    EXPECT_EQ(O.W.WRFIXUP, 0);

    // A second block shows that the state left by the first one is clean. Its content is 4 + 2 + 3
    // = 9 bytes.
    O.W.BEGINBLOCK(BLOCK_ITEMS);
    O.W.WRITEINT(7);
    O.W.WRITEINT16(8);
    O.W.WRITEANSISTRING("x", 3);
    O.W.ENDBLOCK();
    EXPECT_EQ(O.W.WRCOUNT, 0);
    EXPECT_EQ(O.W.WRFIXUP, 0);
    // The signature, the empty block's framing, the second block's framing and its content add up
    // to 31.
    EXPECT_EQ(std::ftell(O.F), 4 + 9 + 9 + 9) << "back at the end, not at the size field";

    O.W.WRITEEND();
    const Bytes B = O.bytes();
    EXPECT_BYTES(B, CAT({STR("MAP\x01"),
                         {2, 0, 0, 0, 0, 0, 0, 0, 0},
                         {3, 0, 0, 0, 0, 9, 0, 0, 0, 7, 0, 0, 0, 8, 0, 'x', 0, 0},
                         ZEROS(9)}));
    EXPECT_EQ(std::ftell(O.F), long(B.size())) << "after the end block: the end of the file";
}

// Walks the blocks of a map; checks each size against the bytes that follow
// and that the end block is the last thing in the file.
std::vector<std::pair<int, int32_t>> WALK(const Bytes &B)
{
    std::vector<std::pair<int, int32_t>> R;
    EXPECT_BYTES(SLICE(B, 0, 4), STR("MAP\x01"));
    size_t AT = 4;
    // A block needs its nine framing bytes to be readable. Fewer bytes than that end the loop, and
    // the final comparison with the file size then reports them.
    while (AT + 9 <= B.size()) {
        // The bytes become unsigned before shifting, since a high byte of 0x80 or more moved up by
        // 24 would not fit a signed int.
        const int32_t SIZE = int32_t(uint32_t(B[AT + 5]) | uint32_t(B[AT + 6]) << 8 |
                                     uint32_t(B[AT + 7]) << 16 | uint32_t(B[AT + 8]) << 24);
        EXPECT_BYTES(SLICE(B, AT + 1, 4), ZEROS(4)) << "reserved field of block at " << AT;
        R.push_back({B[AT], SIZE});
        // The negative test has to come first, because converting such a size to size_t would give
        // a huge number that could wrap the sum. The block is already in the result, so the
        // caller's comparison shows it as well.
        if (SIZE < 0 || AT + 9 + size_t(SIZE) > B.size()) {
            ADD_FAILURE() << "block at " << AT << " overruns the file";
            return R;
        }
        AT += 9 + size_t(SIZE);
        // Stopping at the end block leaves AT before any trailing bytes, which the check below
        // then catches.
        if (R.back().first == BLOCK_END)
            break;
    }
    EXPECT_EQ(AT, B.size()) << "the end block is the last thing in the file";
    return R;
}

// The total is 4 for the signature, 9 + 452 for the header block and 9 for the end block, which
// therefore starts at 465.
TEST(MapRecords, HeaderOnlyMapIs474Bytes)
{
    Out O;
    O.signature();
    WRITEHEADER(O.W, "n", "", "d", "m", "s", 640, 480);
    O.W.WRITEEND();
    const Bytes B = O.bytes();
    EXPECT_EQ(B.size(), 474u);
    EXPECT_EQ(WALK(B), (std::vector<std::pair<int, int32_t>>{{BLOCK_HEADER, 452}, {BLOCK_END, 0}}));
    EXPECT_BYTES(SLICE(B, 465, 9), ZEROS(9));
}

// Expected sizes are the number of records times a fixed record length. WRITEHEADER frames its own
// block, so it is called between blocks, while the other record writers need a block opened around
// them to be counted in its size.
TEST(MapRecords, RecordSizesInTheirBlocks)
{
    Out O;
    O.signature();
    WRITEHEADER(O.W, "", "", "", "", "", 0, 0);
    O.W.BEGINBLOCK(BLOCK_TEXTURES);
    WRITETEXTURE(O.W, ":a", 0);
    WRITETEXTURE(O.W, ":b", 1);
    O.W.ENDBLOCK();
    O.W.BEGINBLOCK(BLOCK_PANELS);
    for (int I = 0; I < 3; ++I)
        WRITEPANEL(O.W, 2, I, I, 16, 16, 1, PANEL_WALL, 0, 0);
    O.W.ENDBLOCK();
    O.W.BEGINBLOCK(BLOCK_ITEMS);
    WRITEITEM(O.W, 1, 2, ITEM_MEDKIT_SMALL, 0);
    O.W.ENDBLOCK();
    O.W.BEGINBLOCK(BLOCK_AREAS);
    WRITEAREA(O.W, 1, 2, AREA_DMPOINT, 0);
    WRITEAREA(O.W, 1, 2, AREA_REDFLAG, 1);
    O.W.ENDBLOCK();
    O.W.BEGINBLOCK(BLOCK_TRIGGERS);
    for (int I = 0; I < 3; ++I) {
        // TRIGGER_SECRET has no data, so the record may be closed straight away and is filled up
        // to its full length.
        BEGINTRIGGER(O.W, 0, 0, 16, 16, 1, -1, TRIGGER_SECRET, ACTIVATE_PLAYERCOLLIDE, 0);
        ENDTRIGGER(O.W);
    }
    O.W.ENDBLOCK();
    O.W.WRITEEND();
    EXPECT_EQ(WALK(O.bytes()), (std::vector<std::pair<int, int32_t>>{{BLOCK_HEADER, 452},
                                                                     {BLOCK_TEXTURES, 2 * 65},
                                                                     {BLOCK_PANELS, 3 * 18},
                                                                     {BLOCK_ITEMS, 10},
                                                                     {BLOCK_AREAS, 2 * 10},
                                                                     {BLOCK_TRIGGERS, 3 * 148},
                                                                     {BLOCK_END, 0}}));
}

// ---- Map records -----------------------------------------------------------

TEST(MapRecords, HeaderFields)
{
    const std::string FORTY(40, 'N'), THIRTYONE(31, 'n');
    struct {
        std::string NAME;
        Bytes FIELD;
        const char *WHY;
    } CASES[] = {
        {FORTY, STR(FORTY.substr(0, 32)), "40 bytes: the first 32, no zero"},
        {THIRTYONE, CAT({STR(THIRTYONE), {0}}), "31 bytes: exactly one zero"},
    };
    // No signature is written here, so the header block starts at offset 0 and the file is 9 + 452
    // = 461 bytes. The size field C4 01 is 0x1C4, which is 452.
    for (const auto &C : CASES) {
        Out O;
        WRITEHEADER(O.W, C.NAME, "", "A description", "mus\\m1", "sky", 70000, 480);
        const Bytes B = O.bytes();
        ASSERT_EQ(B.size(), 461u) << C.WHY;
        EXPECT_BYTES(SLICE(B, 0, 9), Bytes({7, 0, 0, 0, 0, 0xC4, 0x01, 0, 0})) << "size 452";
        // The offsets below follow from the field widths: 32 for the name, 32 for the author, 256
        // for the description, 64 for the music, 64 for the sky, then two 16-bit sizes.
        const Bytes R = SLICE(B, 9, 452);
        EXPECT_BYTES(SLICE(R, 0, 32), C.FIELD) << C.WHY;
        EXPECT_BYTES(SLICE(R, 32, 32), ZEROS(32)) << "empty author";
        EXPECT_BYTES(SLICE(R, 64, 256), CAT({STR("A description"), ZEROS(256 - 13)}));
        EXPECT_BYTES(SLICE(R, 320, 64), CAT({STR("mus\\m1"), ZEROS(58)}));
        EXPECT_BYTES(SLICE(R, 384, 64), CAT({STR("sky"), ZEROS(61)}));
        // 70000 is 0x11170 and loses its top digit, leaving 0x1170; 480 is 0x1E0.
        EXPECT_BYTES(SLICE(R, 448, 4), Bytes({0x70, 0x11, 0xE0, 0x01}))
            << "width 70000 keeps its low 16 bits; height 480";
    }
}

// One record of every kind is written back to back without a block, so they start at 0, 18, 28 and
// 38. Several values are too wide for their field or negative, to show which bits are kept.
TEST(MapRecords, PanelItemAreaTextureBytes)
{
    Out O;
    WRITEPANEL(O.W, 4, -5, 0x01020304, 16, 65536 + 32, 3, PANEL_LIFTRIGHT, 0x1FF, PANEL_FLAG_HIDE);
    WRITEITEM(O.W, 48, -96, ITEM_KEY_RED, ITEM_OPTION_FALL);
    WRITEAREA(O.W, 64, 172, AREA_BLUEFLAG, 1);
    WRITETEXTURE(O.W, ":" + std::string(70, 't'), 0);
    const Bytes B = O.bytes();
    ASSERT_EQ(B.size(), 18u + 10 + 10 + 65);
    EXPECT_BYTES(SLICE(B, 0, 18), Bytes({0xFB, 0xFF, 0xFF, 0xFF,  // X -5
                                         0x04, 0x03, 0x02, 0x01,  // Y
                                         16, 0, 32, 0,            // W, H low 16 bits
                                         3, 0,                    // texture id
                                         0x00, 0x20,              // PANEL_LIFTRIGHT
                                         0xFF,                    // low byte of alpha
                                         0x02}));                 // PANEL_FLAG_HIDE
    EXPECT_BYTES(SLICE(B, 18, 10), Bytes({48, 0, 0, 0, 0xA0, 0xFF, 0xFF, 0xFF, 28, 2}));
    EXPECT_BYTES(SLICE(B, 28, 10), Bytes({64, 0, 0, 0, 172, 0, 0, 0, 5, 1}));
    EXPECT_BYTES(SLICE(B, 38, 65), CAT({STR(":" + std::string(63, 't')), {0}}))
        << "name cut to 64 bytes, then the animation byte";
    // Only the panel writer raises this count; the item, area and texture records leave it alone.
    EXPECT_EQ(O.W.WRPANELS, 1);
}

// An invalid id does not stop the run. It is reported with the panel's index and geometry, and 0
// is stored in its place, so the record keeps its length and the following records stay aligned.
TEST(MapRecords, InvalidTextureIdWarnsAndWritesZero)
{
    const size_t textureCount = 5;  // valid ids 0..4
    // Id 4 is the highest valid one and 5, equal to the count, is the first invalid one. Both ends
    // of the range are covered, down to INT32_MIN. The width in a warning is the full 70000, not
    // the 16 bits that are stored.
    struct {
        int32_t X, Y, W, H, TEX, TYP;
        const char *WARNING;  // null: accepted silently
    } PANELS[] = {
        {0, 0, 16, 16, 0, PANEL_WALL, nullptr},
        {16, 0, 16, 16, 4, PANEL_WALL, nullptr},  // the highest index
        {-8, -16, 16, 16, -1, PANEL_BACK,
         "warning: panel 2 [-8x-16:16x16:typ=2] have invalid texture id -1"},
        {100, 200, 16, 32, 7, PANEL_WALL,
         "warning: panel 3 [100x200:16x32:typ=1] have invalid texture id 7"},
        {0, 0, 70000, 8, 5, PANEL_CLOSEDOOR,
         "warning: panel 4 [0x0:70000x8:typ=1024] have invalid texture id 5"},
        {0, 0, 1, 1, INT32_MIN, PANEL_WALL,
         "warning: panel 5 [0x0:1x1:typ=1] have invalid texture id -2147483648"},
        {32, 0, 16, 16, 2, PANEL_FORE, nullptr},
    };
    Out O;
    std::string EXPECTED;
    for (const auto &P : PANELS) {
        // The panel number in a warning counts the panels written before it, from 0, including
        // those accepted silently. The third panel is thus called panel 2.
        WRITEPANEL(O.W, textureCount, P.X, P.Y, P.W, P.H, P.TEX, P.TYP, 0, 0);
        if (P.WARNING)
            EXPECTED += std::string(P.WARNING) + "\n";
    }
    std::string PRINTED;
    for (const std::string &L : O.report.lines)
        PRINTED += L + "\n";
    EXPECT_EQ(PRINTED, EXPECTED);
    EXPECT_EQ(O.W.WRPANELS, 7) << "panels that warned are counted too";
    const Bytes B = O.bytes();
    for (size_t I = 0; I < std::size(PANELS); ++I) {
        const int32_t TEX = PANELS[I].WARNING ? 0 : PANELS[I].TEX;
        // Records are 18 bytes apart and the texture id lies at byte 12, after two coordinates and
        // two sizes. All ids kept here are small, so the high byte is 0.
        EXPECT_BYTES(SLICE(B, I * 18 + 12, 2), Bytes({uint8_t(TEX), 0})) << "panel " << I;
    }
}

// ---- Trigger records -------------------------------------------------------

TEST(MapTriggers, CommonHeaderBytes)
{
    Out O;
    BEGINTRIGGER(O.W, 0x11223344, -2, 0x10020, 48, 1, -1, TRIGGER_EXIT,
                 ACTIVATE_PLAYERCOLLIDE | ACTIVATE_SHOT, 0);
    // WRTAG holds the type of the open record while its data is still owed, and returns to 0 once
    // a data writer has run.
    EXPECT_EQ(O.W.WRTAG, TRIGGER_EXIT);
    // These 20 bytes are the same layout for all types. The activation 0x11 is the two flags
    // combined, and 0x10020 keeps only 0x20 as the width.
    EXPECT_BYTES(O.bytes(), Bytes({0x44, 0x33, 0x22, 0x11,  // X
                                   0xFE, 0xFF, 0xFF, 0xFF,  // Y
                                   0x20, 0x00, 48,   0,     // W (low 16 bits), H
                                   0x01,                    // enabled
                                   0xFF, 0xFF, 0xFF, 0xFF,  // texture panel -1 at 13..16
                                   0x01,                    // type at 17
                                   0x11,                    // activation
                                   0x00}));                 // keys
    EXITTRIGGER(O.W, "");
    EXPECT_EQ(O.W.WRTAG, 0);
    // Fills the rest of the record with zeros, so it is 20 + 128 = 148 bytes whatever was written.
    ENDTRIGGER(O.W);
    EXPECT_EQ(O.bytes().size(), 148u);
}

// EXPECTED lists just the bytes that matter; the test requires zeros from there to the end of the
// 128-byte area.
struct DataCase {
    const char *WHAT;
    int32_t TYP;
    std::function<void(MapWriter &)> DATA;  // null: a type without data
    Bytes EXPECTED;                         // the start of the data area
};

TEST(MapTriggers, DataLayoutsAndPadding)
{
    const std::string TWENTY = "abcdefghijklmnopqrst";
    // Values too wide for a field lose their high bits: direction 257 becomes 1, damage 70000
    // becomes 0x1170, and 0x102 becomes 2. For the switch waits, 1835 seconds gives 65535 and just
    // fits, while 1836 gives 65571, which leaves 65571 - 65536 = 35, or 0x23, the same as one
    // second.
    const DataCase CASES[] = {
        {"exit, empty name", TRIGGER_EXIT, [](MapWriter &W) { EXITTRIGGER(W, ""); }, {}},
        {"exit, 20-byte name cut to 16", TRIGGER_EXIT,
         [&](MapWriter &W) { EXITTRIGGER(W, TWENTY); }, STR(TWENTY.substr(0, 16))},
        {"teleport",
         TRIGGER_TELEPORT,
         [](MapWriter &W) { TELEPORTTRIGGER(W, 32, -448, true, false, 0); },
         {32, 0, 0, 0, 0x40, 0xFE, 0xFF, 0xFF, 1, 0, 0}},
        {"teleport, silent, direction 257",
         TRIGGER_TELEPORT,
         [](MapWriter &W) { TELEPORTTRIGGER(W, 0, 0, false, true, 257); },
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
        {"door for panel 5",
         TRIGGER_OPENDOOR,
         [](MapWriter &W) { DOORTRIGGER(W, 5, false, false); },
         {5, 0, 0, 0, 0, 0}},
        {"lift, no sound, kelt",
         TRIGGER_LIFT,
         [](MapWriter &W) { DOORTRIGGER(W, 0x0102, true, true); },
         {2, 1, 0, 0, 1, 1}},
        {"switch, wait 1 second",
         TRIGGER_PRESS,
         [](MapWriter &W) {
             SWITCHTRIGGER(W, 320, -32, 32, 16, SECTOTICK(1), 1, 0x0A0B0C0D, true);
         },
         {0x40, 1,    0, 0, 0xE0, 0xFF, 0xFF, 0xFF, 32,   0, 16,
          0,    0x23, 0, 1, 0,    0x0D, 0x0C, 0x0B, 0x0A, 1}},
        {"switch, wait 1835 seconds", TRIGGER_ON,
         [](MapWriter &W) { SWITCHTRIGGER(W, 0, 0, 0, 0, SECTOTICK(1835), 0, 0, false); },
         CAT({ZEROS(12), {0xFF, 0xFF}, ZEROS(7)})},
        {"switch, wait 1836 seconds keeps the low 16 bits", TRIGGER_ONOFF,
         [](MapWriter &W) { SWITCHTRIGGER(W, 0, 0, 0, 0, SECTOTICK(1836), 0, 0, false); },
         CAT({ZEROS(12), {0x23, 0x00}, ZEROS(7)})},
        {"damage",
         TRIGGER_DAMAGE,
         [](MapWriter &W) { DAMAGETRIGGER(W, 666, 70000, 0x102); },
         {0x9A, 0x02, 0x70, 0x11, 0x02}},
        {"secret: no data", TRIGGER_SECRET, nullptr, {}},
        {"message: no data", TRIGGER_MESSAGE, nullptr, {}},
    };
    for (const DataCase &C : CASES) {
        Out O;
        O.W.BEGINBLOCK(BLOCK_TRIGGERS);  // at position 9, like after a signature
        // Activation and keys told apart (ACTIVATE_PLAYERPRESS and KEY_BLUE are both 4).
        BEGINTRIGGER(O.W, 1, 2, 3, 4, 1, -1, C.TYP, ACTIVATE_SHOT, KEY_GREEN);
        if (C.DATA)
            C.DATA(O.W);
        // Once data is written the tag is cleared. A type without data keeps its tag until
        // ENDTRIGGER, which is what tells the two situations apart.
        EXPECT_EQ(O.W.WRTAG, C.DATA ? 0 : C.TYP) << C.WHAT;
        ENDTRIGGER(O.W);
        EXPECT_EQ(O.W.WRTAG, 0) << C.WHAT;
        // BEGINBLOCK reset the count, so it covers exactly this one record.
        EXPECT_EQ(O.W.WRCOUNT, 148) << C.WHAT;
        // The block is left open, since only the record after its nine framing bytes is examined.
        const Bytes R = SLICE(O.bytes(), 9, 148);
        ASSERT_EQ(R.size(), 148u) << C.WHAT;
        EXPECT_EQ(R[17], uint8_t(C.TYP)) << C.WHAT;
        EXPECT_EQ(R[18], 0x10) << C.WHAT;
        EXPECT_EQ(R[19], 0x02) << C.WHAT;
        // The subtraction is unsigned, so a new case must not list more than 128 expected bytes.
        EXPECT_BYTES(SLICE(R, 20, 128), CAT({C.EXPECTED, ZEROS(128 - C.EXPECTED.size())}))
            << C.WHAT;
    }
}

// Writes one record for every door type, every switch type and every type without data into a
// single block. A wrong pairing of type and writer would stop the run with an error, and a wrong
// length would upset the block size.
TEST(MapTriggers, EveryTypeAcceptsItsOwnDataWriter)
{
    const int32_t DOORS[] = {TRIGGER_OPENDOOR, TRIGGER_CLOSEDOOR, TRIGGER_DOOR,
                             TRIGGER_DOOR5,    TRIGGER_CLOSETRAP, TRIGGER_TRAP,
                             TRIGGER_LIFTUP,   TRIGGER_LIFTDOWN,  TRIGGER_LIFT};
    const int32_t SWITCHES[] = {TRIGGER_PRESS, TRIGGER_ON, TRIGGER_OFF, TRIGGER_ONOFF};
    Out O;
    O.signature();
    O.W.BEGINBLOCK(BLOCK_TRIGGERS);
    // N counts the records for the size check and also serves as the panel id of the doors, which
    // get 0 to 8.
    int32_t N = 0;
    for (int32_t T : DOORS) {
        BEGINTRIGGER(O.W, 0, 0, 0, 0, 1, -1, T, 0, 0);
        DOORTRIGGER(O.W, N++, false, false);
        ENDTRIGGER(O.W);
    }
    for (int32_t T : SWITCHES) {
        BEGINTRIGGER(O.W, 0, 0, 0, 0, 1, -1, T, 0, 0);
        SWITCHTRIGGER(O.W, 0, 0, 0, 0, 0, 0, 0, false);
        ENDTRIGGER(O.W);
        ++N;
    }
    for (int32_t T = 1; T <= TRIGGER_MAX; ++T) {
        // A null layout means the type has no data. The others are passed over, because closing
        // such a record without its data is an error; doors and switches were written above.
        if (triggerDataLayout(T) != nullptr)
            continue;
        BEGINTRIGGER(O.W, 0, 0, 0, 0, 1, -1, T, 0, 0);
        ENDTRIGGER(O.W);
        ++N;
    }
    O.W.ENDBLOCK();
    O.W.WRITEEND();
    const Bytes B = O.bytes();
    EXPECT_EQ(WALK(B),
              (std::vector<std::pair<int, int32_t>>{{BLOCK_TRIGGERS, 148 * N}, {BLOCK_END, 0}}));
    // The first record starts at 4 + 9 = 13 and its data area 20 bytes later. The panel id is the
    // first field there, and ids below 256 show fully in its low byte.
    for (int32_t I = 0; I < 9; ++I)
        EXPECT_EQ(B[size_t(13 + 148 * I + 20)], I) << "door record " << I << " names its panel";
}

// The expected values equal SEC times 1000, wrapped to 32 bits, then divided by 28 with the
// fraction dropped. For 3 seconds that is 3000 / 28 = 107.14, so 107; for -1 it is -35.7, which
// becomes -35 and not -36.
TEST(MapTriggers, SecToTick)
{
    const struct {
        int32_t SEC, TICKS;
    } CASES[] = {
        {0, 0},
        {1, 35},
        {2, 71},
        {3, 107},
        {10, 357},
        {-1, -35},
        {-3, -107},
        {1835, 65535},
        {1836, 65571},
        {2147483, 76695821},  // the largest SEC whose product fits
        // The product wraps as a 32-bit two's complement value, then truncates toward zero.
        {2147484, -76695832},  // 2147484000 wraps to -2147483296
        {INT32_MAX, -35},      // INT32_MAX * 1000 wraps to -1000
        {INT32_MIN, 0},        // INT32_MIN * 1000 is a multiple of 2^32
        {-2147484, 76695832},
    };
    for (const auto &C : CASES)
        EXPECT_EQ(SECTOTICK(C.SEC), C.TICKS) << C.SEC;
    // The result itself is not limited to 16 bits; the cut happens later, when a switch record
    // stores it.
    EXPECT_GT(SECTOTICK(1836), 65535);
}

// ---- Calling-order invariants ----------------------------------------------

TEST(MapWriterOrder, BrokenCallingOrderStopsTheRun)
{
    // The writer treats a wrong order of calls as a mistake in the program and throws, since the
    // bytes already written could not be framed correctly afterwards. The cases cover blocks,
    // trigger records, the match between type and data, and one bad argument.
    const struct {
        const char *WHAT;
        std::function<void(MapWriter &)> CALLS;
    } CASES[] = {
        {"nested BEGINBLOCK",
         [](MapWriter &W) {
             W.BEGINBLOCK(BLOCK_PANELS);
             W.BEGINBLOCK(BLOCK_ITEMS);
         }},
        {"WRITEHEADER inside a block",
         [](MapWriter &W) {
             W.BEGINBLOCK(BLOCK_PANELS);
             // WRITEHEADER opens a block of its own, so this breaks the same rule as nesting two
             // BEGINBLOCK calls.
             WRITEHEADER(W, "", "", "", "", "", 0, 0);
         }},
        {"ENDBLOCK with no block open", [](MapWriter &W) { W.ENDBLOCK(); }},
        {"ENDBLOCK twice",
         [](MapWriter &W) {
             W.BEGINBLOCK(BLOCK_PANELS);
             W.ENDBLOCK();
             W.ENDBLOCK();
         }},
        {"two BEGINTRIGGER",
         [](MapWriter &W) {
             BEGINTRIGGER(W, 0, 0, 0, 0, 1, -1, TRIGGER_SECRET, 0, 0);
             BEGINTRIGGER(W, 0, 0, 0, 0, 1, -1, TRIGGER_SECRET, 0, 0);
         }},
        {"trigger type 0", [](MapWriter &W) { BEGINTRIGGER(W, 0, 0, 0, 0, 1, -1, 0, 0, 0); }},
        {"trigger type 29", [](MapWriter &W) { BEGINTRIGGER(W, 0, 0, 0, 0, 1, -1, 29, 0, 0); }},
        {"door data for an exit",
         [](MapWriter &W) {
             BEGINTRIGGER(W, 0, 0, 0, 0, 1, -1, TRIGGER_EXIT, 0, 0);
             // A record is open, but its type calls for other data, so having a nonzero tag is not
             // enough.
             DOORTRIGGER(W, 0, false, false);
         }},
        {"exit data for a door",
         [](MapWriter &W) {
             BEGINTRIGGER(W, 0, 0, 0, 0, 1, -1, TRIGGER_DOOR, 0, 0);
             EXITTRIGGER(W, "");
         }},
        {"switch data for a type without data",
         [](MapWriter &W) {
             BEGINTRIGGER(W, 0, 0, 0, 0, 1, -1, TRIGGER_SECRET, 0, 0);
             SWITCHTRIGGER(W, 0, 0, 0, 0, 0, 0, 0, false);
         }},
        {"damage data twice",
         [](MapWriter &W) {
             BEGINTRIGGER(W, 0, 0, 0, 0, 1, -1, TRIGGER_DAMAGE, 0, 0);
             DAMAGETRIGGER(W, 1, 1, 1);
             // The first call has cleared the tag, so for the second one no data is owed any more.
             DAMAGETRIGGER(W, 1, 1, 1);
         }},
        {"teleport data with no record open",
         [](MapWriter &W) { TELEPORTTRIGGER(W, 0, 0, false, false, 0); }},
        {"ENDTRIGGER with no record",
         [](MapWriter &W) {
             W.BEGINBLOCK(BLOCK_TRIGGERS);
             // An open block does not count as an open record.
             ENDTRIGGER(W);
         }},
        {"ENDTRIGGER twice",
         [](MapWriter &W) {
             W.BEGINBLOCK(BLOCK_TRIGGERS);
             BEGINTRIGGER(W, 0, 0, 0, 0, 1, -1, TRIGGER_SECRET, 0, 0);
             ENDTRIGGER(W);
             // The first call has closed the record, although the block around it is still open.
             ENDTRIGGER(W);
         }},
        {"ENDTRIGGER before the data of a door",
         [](MapWriter &W) {
             W.BEGINBLOCK(BLOCK_TRIGGERS);
             BEGINTRIGGER(W, 0, 0, 0, 0, 1, -1, TRIGGER_DOOR, 0, 0);
             // Unlike the secret trigger above, a door owes data. Filling the area with zeros
             // would silently name panel 0.
             ENDTRIGGER(W);
         }},
        {"negative string width", [](MapWriter &W) { W.WRITEANSISTRING("a", -1); }},
    };
    for (const auto &C : CASES) {
        Out O;
        O.signature();
        try {
            C.CALLS(O.W);
            ADD_FAILURE() << C.WHAT << ": no error";
        } catch (const RunError &E) {
            // Searching backwards from position 0 can only match at the very start, so this tests
            // the prefix without scanning the whole message.
            EXPECT_EQ(std::string(E.what()).rfind("internal error: ", 0), 0u)
                << C.WHAT << ": " << E.what();
        }
    }
}

// ---- Write failures --------------------------------------------------------

std::string ERRORFROM(const std::function<void()> &CALLS)
{
    // Hands back the message as a value so that it can be compared directly. Exceptions other than
    // RunError are not caught and fail the test that called it.
    try {
        CALLS();
    } catch (const RunError &E) {
        return E.what();
    }
    return "no error";
}

// Every scope sets up its own broken stream and expects the path given to the writer followed by
// the system's reason. The streams have nothing to do with that path, which proves it is taken
// from the argument.
TEST(MapWriteFailures, EveryFaultIsReported)
{
    {
        // A full device: the buffered bytes fail when ENDBLOCK seeks.
        std::FILE *F = std::fopen("/dev/full", "wb");
        // Writing to this device fails with "No space left on device", but opening it succeeds, so
        // the error can only come from the calls below.
        ASSERT_NE(F, nullptr);
        StreamSink SINK(F, "out/e1m1.map");
        SilentReport R;
        MapWriter W(SINK, "out/e1m1.map", R);
        EXPECT_EQ(ERRORFROM([&] {
                      W.WRITEBYTES(MAP_SIGNATURE, 4);
                      W.BEGINBLOCK(BLOCK_HEADER);
                      W.ENDBLOCK();
                  }),
                  "out/e1m1.map: No space left on device");
        std::fclose(F);
    }
    {
        // More than the stream buffers: the write itself fails.
        std::FILE *F = std::fopen("/dev/full", "wb");
        ASSERT_NE(F, nullptr);
        StreamSink SINK(F, "out/e1m1.map");
        SilentReport R;
        MapWriter W(SINK, "out/e1m1.map", R);
        // One mebibyte is more than the buffers hold, so the failure has to surface in this single
        // call, without a seek or a flush to bring it out.
        const Bytes BIG(1 << 20, 0);
        EXPECT_EQ(ERRORFROM([&] { W.WRITEBYTES(BIG.data(), int32_t(BIG.size())); }),
                  "out/e1m1.map: No space left on device");
        std::fclose(F);
    }
    {
        // A stream that cannot tell its position.
        int P[2];
        ASSERT_EQ(pipe(P), 0);
        // The stream now owns the writing end, and fclose closes it; only the reading end is left
        // to close by hand.
        std::FILE *F = fdopen(P[1], "wb");
        StreamSink SINK(F, "out/e1m1.map");
        SilentReport R;
        MapWriter W(SINK, "out/e1m1.map", R);
        // BEGINBLOCK must know its position to find the size field again later, and a pipe has
        // none. The error therefore comes before any content is written.
        EXPECT_EQ(ERRORFROM([&] { W.BEGINBLOCK(BLOCK_HEADER); }), "out/e1m1.map: Illegal seek");
        std::fclose(F);
        close(P[0]);
    }
    {
        // A stream opened for reading only.
        std::FILE *F = std::fopen("/dev/null", "rb");
        ASSERT_NE(F, nullptr);
        StreamSink SINK(F, "out/e1m1.map");
        SilentReport R;
        MapWriter W(SINK, "out/e1m1.map", R);
        // There is no later call that could reveal the error, so even a write of four bytes has to
        // report it.
        EXPECT_EQ(ERRORFROM([&] { W.WRITEINT(1); }), "out/e1m1.map: Bad file descriptor");
        std::fclose(F);
    }
    {
        // Positions beyond the signed 32-bit range (a sparse file, nothing is stored).
        Out O;
        // The size field would come five bytes further on, after the type and the reserved bytes,
        // at INT32_MAX + 1. That is the first position a signed 32-bit number cannot hold.
        ASSERT_EQ(fseeko(O.F, off_t(INT32_MAX) - 4, SEEK_SET), 0);
        EXPECT_EQ(ERRORFROM([&] { O.W.BEGINBLOCK(BLOCK_PANELS); }),
                  "out/e1m1.map: the map would be larger than 2 GiB, the most the format can "
                  "address");
    }
}

}  // namespace
