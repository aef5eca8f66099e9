// vokkdump end to end: the exact listing of a small converted map, the
// messages and exit status for maps damaged by one changed byte or a cut,
// and the command line.
//
// The good map is tests/fixtures/maps/small.map, made by zarn2vokk from
// small.qmt in the same folder (make.sh there remakes it); the first test
// checks that it still is what the converter writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/run.h"
#include "version.h"

namespace {

// The program to run and the fixture folder come in as macros. ListsAGoodMapExactly stops at once
// if the program's path is empty.
const std::string DUMP = Z2V_DUMP;
const std::string MAPS = std::string(Z2V_FIXTURES) + "/maps";

// Block offsets in small.map: header 4, textures 465, panels 604, items
// 703, areas 722, triggers 751 (records from 760, 148 bytes each), end
// 2684; the file is 2693 bytes long.
const char SMALL_LISTING[] = R"(signature "MAP\x01"
block 0 offset=4 TYPE=BLOCK_HEADER SIZE=452 records=1
  header 0 NAME="Small Test Map With A Name Of 40"(full) AUTHOR="" DESC="Walls, \"doors\" and a caf\xe9" MUSIC="" SKY="backs\\dusk" WIDTH=640 HEIGHT=480
block 1 offset=465 TYPE=BLOCK_TEXTURES SIZE=130 records=2
  texture 0 NAME=":walls\\brick.png" ANIM=0
  texture 1 NAME=":walls\\stone.png" ANIM=0
block 2 offset=604 TYPE=BLOCK_PANELS SIZE=90 records=5
  panel 0 X=0 Y=448 W=32 H=16 TEX=0 TYP=PANEL_WALL ALPHA=0 FLAGS=0
  panel 1 X=320 Y=384 W=32 H=16 TEX=0 TYP=PANEL_CLOSEDOOR ALPHA=0 FLAGS=0
  panel 2 X=400 Y=384 W=16 H=16 TEX=0 TYP=PANEL_CLOSEDOOR ALPHA=0 FLAGS=PANEL_FLAG_HIDE
  panel 3 X=96 Y=200 W=16 H=16 TEX=0 TYP=PANEL_LIFTUP ALPHA=0 FLAGS=PANEL_FLAG_HIDE
  panel 4 X=160 Y=448 W=16 H=32 TEX=1 TYP=PANEL_WATER ALPHA=0 FLAGS=PANEL_FLAG_WATERTEXTURES
block 3 offset=703 TYPE=BLOCK_ITEMS SIZE=10 records=1
  item 0 X=100 Y=420 TYP=ITEM_MEDKIT_SMALL OPTIONS=0
block 4 offset=722 TYPE=BLOCK_AREAS SIZE=20 records=2
  area 0 X=58 Y=96 TYP=AREA_REDFLAG DIR=1
  area 1 X=64 Y=172 TYP=AREA_DMPOINT DIR=0
block 5 offset=751 TYPE=BLOCK_TRIGGERS SIZE=1924 records=13
  trigger 0 X=288 Y=400 W=32 H=56 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_OPENDOOR ACT=ACTIVATE_PLAYERPRESS KEYS=0 | PANELID=1 NOSOUND=0 KELT=0
  trigger 1 X=600 Y=400 W=16 H=32 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_TELEPORT ACT=ACTIVATE_PLAYERCOLLIDE KEYS=0 | X=32 Y=448 KELT=1 SILENT=0 DIR=0
  trigger 2 X=620 Y=0 W=24 H=480 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_EXIT ACT=ACTIVATE_PLAYERCOLLIDE KEYS=0 | MAP=""
  trigger 3 X=380 Y=400 W=16 H=16 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_PRESS ACT=ACTIVATE_MONSTERCOLLIDE|ACTIVATE_NOMONSTER KEYS=0 | X=0 Y=-80 W=32 H=16 WAIT=0 COUNT=1 MONSTERID=0 RANDOM=0
  trigger 4 X=0 Y=-80 W=16 H=16 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_PRESS ACT=0 KEYS=0 | X=0 Y=-64 W=32 H=32 WAIT=0 COUNT=1 MONSTERID=0 RANDOM=0
  trigger 5 X=16 Y=-80 W=16 H=16 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_OFF ACT=0 KEYS=0 | X=0 Y=-80 W=16 H=16 WAIT=0 COUNT=1 MONSTERID=0 RANDOM=0
  trigger 6 X=0 Y=-64 W=16 H=16 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_PRESS ACT=0 KEYS=0 | X=0 Y=-32 W=32 H=32 WAIT=0 COUNT=1 MONSTERID=0 RANDOM=0
  trigger 7 X=0 Y=-48 W=16 H=16 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_PRESS ACT=0 KEYS=0 | X=0 Y=-64 W=32 H=16 WAIT=178 COUNT=1 MONSTERID=0 RANDOM=0
  trigger 8 X=16 Y=-48 W=16 H=16 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_ON ACT=0 KEYS=0 | X=0 Y=-80 W=16 H=16 WAIT=178 COUNT=1 MONSTERID=0 RANDOM=0
  trigger 9 X=200 Y=300 W=32 H=16 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_DAMAGE ACT=ACTIVATE_SHOT KEYS=0 | DAMAGE=666 INTERVAL=0 KIND=0
  trigger 10 X=16 Y=-32 W=16 H=32 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_ONOFF ACT=0 KEYS=0 | X=0 Y=-32 W=16 H=32 WAIT=0 COUNT=1 MONSTERID=0 RANDOM=0
  trigger 11 X=0 Y=-32 W=16 H=16 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_OPENDOOR ACT=0 KEYS=0 | PANELID=2 NOSOUND=0 KELT=0
  trigger 12 X=0 Y=-16 W=16 H=16 ENABLED=0 TEXPAN=-1 TYP=TRIGGER_CLOSETRAP ACT=0 KEYS=0 | PANELID=2 NOSOUND=0 KELT=0
block 6 offset=2684 TYPE=BLOCK_END SIZE=0
)";

// Reads the file afresh on each call and returns a string of its own, so a test can edit the bytes
// without changing what another test sees.
std::string SMALLMAP() { return readFile(MAPS + "/small.map"); }

// Guards the base of the other tests: the offsets and the listing in this file are written for
// these exact bytes, so a change in the converter's output has to show up here first.
TEST(Vokkdump, FixtureIsWhatTheConverterWrites)
{
    const std::string DIR = makeTempDir();
    // The converter runs inside the maps folder, so "small.qmt" is found there by its bare name.
    // The output path leads into the temporary folder, which leaves the committed small.map
    // untouched.
    const RunResult R = runProgram(Z2V_BIN, {"small.qmt", DIR + "/out.map"}, {MAPS, -1});
    ASSERT_EQ(R.status, 0) << R.err;
    // Compared inside EXPECT_TRUE, not with EXPECT_EQ, so that a mismatch prints the advice below
    // and not two binary files.
    EXPECT_TRUE(readFile(DIR + "/out.map") == SMALLMAP())
        << "small.map is out of date: run tests/fixtures/maps/make.sh with a built zarn2vokk";
    removeTree(DIR);
}

// Holds every byte of stdout to SMALL_LISTING, the newline after the last block included, because
// the raw literal closes on a line of its own. Any change to spacing, escapes or field order in
// the listing must be made there too.
TEST(Vokkdump, ListsAGoodMapExactly)
{
    ASSERT_FALSE(DUMP.empty());
    const RunResult R = runProgram(DUMP, {MAPS + "/small.map"});
    EXPECT_EQ(R.status, 0);
    // A map without faults must leave stderr empty; problem lines go there and the listing goes to
    // stdout.
    EXPECT_EQ(R.err, "");
    EXPECT_EQ(R.out, SMALL_LISTING);
}

// A map made of the signature, a header block of HEADERSIZE content bytes
// (zero) and an end block.
std::string TINYMAP(int HEADERSIZE)
{
    // The literal holds no NUL, so all four signature bytes arrive. The parts that do contain NULs
    // are added below by character list or by count, since a plain literal would end at the first
    // one.
    std::string M = "MAP\x01";
    // A block header is nine bytes: the type, four reserved bytes, then the size with its low byte
    // first. For 452, which is 0x1C4, the size bytes are C4 01 00 00. Only two of them are filled
    // in, so HEADERSIZE must lie between 0 and 65535. The casts are needed because a brace list
    // refuses to narrow an int that is not a constant.
    M += std::string{'\x07', 0, 0, 0, 0, char(HEADERSIZE & 0xFF), char(HEADERSIZE >> 8), 0, 0};
    M += std::string(size_t(HEADERSIZE), '\0');
    // Nine zero bytes make a complete end block: type 0, reserved field 0, size 0.
    M += std::string(9, '\0');
    return M;
}

// Shows that a header block and an end block are enough: textures, panels, items, areas and
// triggers may all be absent. The end block's offset follows from the layout: 4 bytes of
// signature, 9 of block header and 452 of content put it at 465.
TEST(Vokkdump, SmallestValidMap)
{
    const std::string DIR = makeTempDir();
    writeFile(DIR + "/m", TINYMAP(452));
    const RunResult R = runProgram(DUMP, {DIR + "/m"});
    EXPECT_EQ(R.status, 0) << R.err;
    EXPECT_EQ(R.out, "signature \"MAP\\x01\"\n"
                     "block 0 offset=4 TYPE=BLOCK_HEADER SIZE=452 records=1\n"
                     "  header 0 NAME=\"\" AUTHOR=\"\" DESC=\"\" MUSIC=\"\" SKY=\"\" WIDTH=0 "
                     "HEIGHT=0\n"
                     "block 1 offset=465 TYPE=BLOCK_END SIZE=0\n");
    removeTree(DIR);
}

using Edit = std::function<void(std::string &)>;

// Builds an edit that overwrites one byte and keeps the length. Using at() makes an offset outside
// the map throw instead of writing past the string.
Edit SET(size_t AT, int BYTE)
{
    // Captures by value, since the edit runs long after AT and BYTE have gone out of scope.
    return [=](std::string &M) { M.at(AT) = char(BYTE); };
}
// Builds an edit that keeps the first LEN bytes. LEN must not exceed the map's size, because
// resize would then append NULs instead of cutting.
Edit CUT(size_t LEN)
{
    return [=](std::string &M) { M.resize(LEN); };
}

// One way to damage small.map and what must come of it. PROBLEMS is the whole of stderr in order,
// so a problem line too many, too few or out of place fails the case. LINE and LAST pick out
// single lines of the listing, which need not be given in full.
struct Damaged {
    const char *WHAT;
    Edit EDIT;
    std::vector<std::string> PROBLEMS;  // each after "vokkdump: FILE: "
    const char *LINE;                   // a line the listing must hold; null: not checked
    const char *LAST;                   // the listing's last line; null: not checked
};

// Offsets come from the block layout: type at +0, reserved field at +1, size at +5, content at +9.
// Trigger 2 starts at 760 + 2 * 148 = 1056, with its type at +17 (1073) and its data at +20
// (1076). Numbers are stored low byte first, so changing a field's last byte shifts its value
// most: 0xFF at 730 turns the areas' size 20 into 0xFF000014, which is -16777196. One byte can
// cause several problems: once the texture block's type is changed, panel 4's texture id has
// nothing to refer to.
const Damaged DAMAGED[] = {
    {"signature",
     SET(2, 'Q'),
     {"offset 0: signature \"MAQ\\x01\" is not \"MAP\\x01\""},
     "signature \"MAQ\\x01\"",
     nullptr},
    {"empty file",
     CUT(0),
     {"offset 0: the file is too short for the signature (0 bytes)"},
     nullptr,
     "signature \"\""},
    {"signature only",
     CUT(4),
     {"offset 4: no header block", "offset 4: no end block"},
     nullptr,
     "signature \"MAP\\x01\""},
    {"cut inside the end block's header",
     CUT(2689),
     {"offset 2684: block 6: block header cut short (5 of 9 bytes)"},
     nullptr,
     "block 6 offset=2684 (cut short: 5 of 9 bytes)"},
    {"cut before the end block",
     CUT(2684),
     {"offset 2684: no end block"},
     nullptr,
     "  trigger 12 X=0 Y=-16 W=16 H=16 ENABLED=0 TEXPAN=-1 TYP=TRIGGER_CLOSETRAP ACT=0 "
     "KEYS=0 | PANELID=2 NOSOUND=0 KELT=0"},
    {"cut inside the second trigger record",
     CUT(1000),
     {"offset 756: block 5 BLOCK_TRIGGERS: size 1924 runs past the end of the file "
      "(240 bytes left)"},
     nullptr,
     "  trigger 0 X=288 Y=400 W=32 H=56 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_OPENDOOR "
     "ACT=ACTIVATE_PLAYERPRESS KEYS=0 | PANELID=1 NOSOUND=0 KELT=0"},
    // 0x250784 is a whole number of trigger records.
    {"trigger block size runs past the end",
     SET(758, 0x25),
     {"offset 756: block 5 BLOCK_TRIGGERS: size 2426756 runs past the end of the file "
      "(1933 bytes left)"},
     "block 5 offset=751 TYPE=BLOCK_TRIGGERS SIZE=2426756 records=16397",
     nullptr},
    // One byte short: the last record's last byte and the end block's first
    // eight bytes read as an end block, and its last byte is left over.
    {"trigger block size one short",
     SET(756, 0x83),
     {"offset 756: block 5 BLOCK_TRIGGERS: size 1923 is not a whole number of 148-byte "
      "records",
      "offset 2692: 1 byte after the end block"},
     "block 5 offset=751 TYPE=BLOCK_TRIGGERS SIZE=1923 records=12 rest=147",
     "block 6 offset=2683 TYPE=BLOCK_END SIZE=0"},
    {"negative size",
     SET(730, 0xFF),
     {"offset 727: block 4 BLOCK_AREAS: size -16777196 is negative"},
     nullptr,
     "block 4 offset=722 TYPE=BLOCK_AREAS SIZE=-16777196"},
    {"unknown block type 5",
     SET(703, 5),
     {"offset 703: block 3: unknown block type 5"},
     "block 3 offset=703 TYPE=5 SIZE=10",
     nullptr},
    {"header block of an unknown type",
     SET(4, 8),
     {"offset 4: block 0: unknown block type 8", "offset 4: no header block"},
     nullptr,
     nullptr},
    {"header repeated",
     SET(465, 7),
     {"offset 465: block 1 BLOCK_HEADER: a second BLOCK_HEADER block; the first is at "
      "offset 4",
      "offset 470: block 1 BLOCK_HEADER: size 130 is not a whole number of 452-byte records",
      "offset 697: panel 4: texture id 1 but the map has no texture block"},
     "block 1 offset=465 TYPE=BLOCK_HEADER SIZE=130 records=0 rest=130",
     nullptr},
    // Ninety bytes of panels read as nine areas.
    {"blocks out of order",
     SET(604, 4),
     {"offset 703: block 3 BLOCK_ITEMS: comes after BLOCK_AREAS",
      "offset 722: block 4 BLOCK_AREAS: a second BLOCK_AREAS block; the first is at offset "
      "604",
      "offset 780: trigger 0: panel id 1 but the map has no panel block",
      "offset 2408: trigger 11: panel id 2 but the map has no panel block",
      "offset 2556: trigger 12: panel id 2 but the map has no panel block"},
     nullptr,
     nullptr},
    {"reserved field",
     SET(707, 1),
     {"offset 704: block 3 BLOCK_ITEMS: reserved field is 16777216, not 0"},
     "block 3 offset=703 TYPE=BLOCK_ITEMS RESERVED=16777216 SIZE=10 records=1",
     nullptr},
    {"end block size",
     SET(2689, 1),
     {"offset 2689: block 6 BLOCK_END: size 1, not 0"},
     nullptr,
     "block 6 offset=2684 TYPE=BLOCK_END SIZE=1"},
    {"bytes after the end block",
     [](std::string &M) { M += std::string(3, '\0'); },
     {"offset 2693: 3 bytes after the end block"},
     nullptr,
     "block 6 offset=2684 TYPE=BLOCK_END SIZE=0"},
    {"texture id beyond the texture block",
     SET(697, 2),
     {"offset 697: panel 4: texture id 2 is beyond the texture block of 2 records"},
     "  panel 4 X=160 Y=448 W=16 H=32 TEX=2 TYP=PANEL_WATER ALPHA=0 "
     "FLAGS=PANEL_FLAG_WATERTEXTURES",
     nullptr},
    {"texture id with its high bit set: ids count to 65535",
     SET(698, 0xFF),
     {"offset 697: panel 4: texture id 65281 is beyond the texture block of 2 records"},
     "  panel 4 X=160 Y=448 W=16 H=32 TEX=65281 TYP=PANEL_WATER ALPHA=0 "
     "FLAGS=PANEL_FLAG_WATERTEXTURES",
     nullptr},
    {"negative panel id of a door trigger",
     SET(783, 0xFF),
     {"offset 780: trigger 0: panel id -16777215 is negative"},
     nullptr,
     nullptr},
    {"door trigger's panel beyond the panel block",
     SET(780, 5),
     {"offset 780: trigger 0: panel id 5 is beyond the panel block of 5 records"},
     nullptr,
     nullptr},
    {"trigger type 29",
     SET(1073, 29),
     {"offset 1073: trigger 2: trigger type 29 is not 1..28"},
     "  trigger 2 X=620 Y=0 W=24 H=480 ENABLED=1 TEXPAN=-1 TYP=29 ACT=ACTIVATE_PLAYERCOLLIDE "
     "KEYS=0 | zero",
     nullptr},
    {"trigger type 0 over teleport data",
     SET(925, 0),
     {"offset 925: trigger 1: trigger type 0 is not 1..28",
      "offset 928: trigger 1: data area of TRIGGER_NONE is not zero"},
     "  trigger 1 X=600 Y=400 W=16 H=32 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_NONE "
     "ACT=ACTIVATE_PLAYERCOLLIDE KEYS=0 | nonzero=0,4,5,8",
     nullptr},
    {"type without data over teleport data",
     SET(925, 10),
     {"offset 928: trigger 1: data area of TRIGGER_SECRET is not zero"},
     nullptr,
     nullptr},
    {"byte after the exit data",
     SET(1096, 1),
     {"offset 1096: trigger 2: non-zero bytes after the TRIGGER_EXIT data"},
     "  trigger 2 X=620 Y=0 W=24 H=480 ENABLED=1 TEXPAN=-1 TYP=TRIGGER_EXIT "
     "ACT=ACTIVATE_PLAYERCOLLIDE KEYS=0 | MAP=\"\" +nonzero=20",
     nullptr},
    {"boolean byte of 2",
     SET(936, 2),
     {"offset 936: trigger 1: KELT is 2, not 0 or 1"},
     nullptr,
     nullptr},
};

// Runs each row of DAMAGED through the program. All of them must end with status 1, the status for
// a map that has problems but is still listed; status 2 is kept for files and command lines that
// give no listing.
TEST(Vokkdump, DamagedMaps)
{
    const std::string DIR = makeTempDir();
    const std::string GOOD = SMALLMAP();
    // The table's offsets, cut lengths and "bytes left" figures hold only for this size, so with
    // another one the test stops here instead of failing case after case.
    ASSERT_EQ(GOOD.size(), 2693u);
    const std::string PATH = DIR + "/bad.map";
    for (const Damaged &C : DAMAGED) {
        // Each case starts from a new copy, so that one edit never adds to the one before.
        std::string M = GOOD;
        C.EDIT(M);
        writeFile(PATH, M);
        const RunResult R = runProgram(DUMP, {PATH});
        EXPECT_EQ(R.status, 1) << C.WHAT;
        // Every problem line carries the program's name and the path exactly as it was given on
        // the command line, so the expected text is built from PATH.
        std::string WANT;
        for (const std::string &P : C.PROBLEMS)
            WANT += "vokkdump: " + PATH + ": " + P + "\n";
        EXPECT_EQ(R.err, WANT) << C.WHAT;
        const std::vector<std::string> OUT = splitLines(R.out);
        // Must stop the test, not just note a failure, because OUT[0] and OUT.back() below need at
        // least one line.
        ASSERT_FALSE(OUT.empty()) << C.WHAT;
        // rfind with position 0 can match only at the start, so this asks whether the line begins
        // with the text. Even the empty file gets a signature line.
        EXPECT_EQ(OUT[0].rfind("signature \"", 0), 0u) << C.WHAT;
        if (C.LINE) {
            // Looks for an entire line, not a part of one, so a LINE entry must include the
            // indentation and every field.
            EXPECT_NE(std::find(OUT.begin(), OUT.end(), C.LINE), OUT.end()) << C.WHAT << "\n"
                                                                            << R.out;
        }
        if (C.LAST) {
            EXPECT_EQ(OUT.back(), C.LAST) << C.WHAT;
        }
    }
    removeTree(DIR);
}

// The converter keeps a level's text byte for byte, NUL bytes included: the
// map it writes is valid and the bytes after the NUL show in the listing.
TEST(Vokkdump, NulBytesInTextAreShownNotReported)
{
    const std::string DIR = makeTempDir();
    using namespace std::string_literals;
    // The s suffix makes a std::string of the literal's full length; without it the text would end
    // at the first \0. One NUL sits in the level's name and one in a texture name, so both the
    // header record and a texture record are covered.
    writeFile(DIR + "/nul.qmt", "N\x07\0me\nD\n640\n480\n\n\n2\nwalls\\a\0b.png\n"s);
    const RunResult C = runProgram(Z2V_BIN, {"nul.qmt", "nul.map"}, {DIR, -1});
    ASSERT_EQ(C.status, 0) << C.err;
    const RunResult R = runProgram(DUMP, {DIR + "/nul.map"});
    EXPECT_EQ(R.status, 0);
    EXPECT_EQ(R.err, "");
    const std::vector<std::string> OUT = splitLines(R.out);
    // Six lines: the signature, block 0, its header record, block 1, its texture record and the
    // end block. The records are therefore at indexes 2 and 4, and the size must be right before
    // they are read.
    ASSERT_EQ(OUT.size(), 6u) << R.out;
    EXPECT_EQ(OUT[2], "  header 0 NAME=\"N\\x07\\x00me\" AUTHOR=\"\" DESC=\"D\" MUSIC=\"\" "
                      "SKY=\"\" WIDTH=640 HEIGHT=480");
    // The name gains a leading colon in the map. In the listing its backslash is doubled and the
    // NUL becomes \x00, so a NUL can be told from those characters typed out in a name.
    EXPECT_EQ(OUT[4], "  texture 0 NAME=\":walls\\\\a\\x00b.png\" ANIM=0");
    removeTree(DIR);
}

TEST(Vokkdump, HeaderBlockMustHoldOneRecord)
{
    const std::string DIR = makeTempDir();
    // Both sizes are whole multiples of the 452-byte record, 0 and 2 * 452 = 904, so the record
    // count is the only thing left to complain about.
    for (int N : {0, 904}) {
        writeFile(DIR + "/m", TINYMAP(N));
        const RunResult R = runProgram(DUMP, {DIR + "/m"});
        EXPECT_EQ(R.status, 1);
        // The problem is placed at the block's size field: block 0 starts at 4 and its size is
        // five bytes further on, at 9.
        EXPECT_EQ(R.err, "vokkdump: " + DIR + "/m: offset 9: block 0 BLOCK_HEADER: holds " +
                             (N == 0 ? "0 records" : "2 records") + ", not 1\n");
    }
    removeTree(DIR);
}

TEST(Vokkdump, CommandLine)
{
    const RunResult H = runProgram(DUMP, {"-h"});
    EXPECT_EQ(H.status, 0);
    EXPECT_EQ(H.err, "");
    // Only the first line of the usage text is fixed here, so options can be added or reworded
    // without changing this test. --help must print the same text as -h.
    EXPECT_EQ(H.out.rfind("Usage: vokkdump [OPTION]... MAP\n", 0), 0u) << H.out;
    EXPECT_EQ(runProgram(DUMP, {"--help"}).out, H.out);
    for (const char *V : {"-v", "--version"}) {
        // The map named here does not exist, so status 0 and an empty stderr show that the version
        // is printed without trying to open the operand.
        const RunResult R = runProgram(DUMP, {V, "no-such.map"});
        EXPECT_EQ(R.status, 0);
        EXPECT_EQ(R.out, "vokkdump " Z2V_VERSION "\n");
        EXPECT_EQ(R.err, "");
    }

    // FIRST is the first line of stderr; the second, which points to --help, is the same for every
    // mistake and is added in the loop.
    struct Bad {
        std::vector<std::string> ARGS;
        const char *FIRST;
    };
    // The row with "-?" after "a.map" shows that options are still recognised behind an operand,
    // and "--help=1" that a value given to an option that takes none makes the whole word unknown.
    const Bad BAD[] = {
        {{}, "vokkdump: give a map"},
        {{"a.map", "b.map"}, "vokkdump: extra operand \"b.map\""},
        {{"-x", "a.map"}, "vokkdump: unknown option -x"},
        {{"a.map", "-?"}, "vokkdump: unknown option -?"},
        {{"--help=1"}, "vokkdump: unknown option --help=1"},
        {{""}, "vokkdump: empty file name"},
    };
    for (const Bad &B : BAD) {
        const RunResult R = runProgram(DUMP, B.ARGS);
        EXPECT_EQ(R.status, 2) << B.FIRST;
        // A usage mistake leaves stdout empty, so a script reading the listing never takes an
        // error message for part of it.
        EXPECT_EQ(R.out, "") << B.FIRST;
        EXPECT_EQ(R.err, std::string(B.FIRST) + "\nTry 'vokkdump --help' for more information.\n")
            << B.FIRST;
    }
}

TEST(Vokkdump, UnreadableFiles)
{
    const std::string DIR = makeTempDir();
    // Paths that cannot be read as a map file at all. The reason in the message is the system's
    // own text for the first two, and the program's for things that are neither files nor folders.
    const struct {
        std::string path, WHY;
    } CASES[] = {
        {DIR + "/missing.map", "No such file or directory"},
        {DIR, "Is a directory"},
        {"/dev/null", "not a regular file"},
        {DIR + "/fifo", "not a regular file"},  // with no writer: must not wait for one
    };
    // The table above holds only the path; the fifo itself has to exist before the loop, or its
    // case would report a missing file instead.
    ASSERT_EQ(::mkfifo((DIR + "/fifo").c_str(), 0600), 0);
    for (const auto &C : CASES) {
        const RunResult R = runProgram(DUMP, {C.path});
        EXPECT_EQ(R.status, 2) << C.path;
        EXPECT_EQ(R.out, "") << C.path;
        EXPECT_EQ(R.err, "vokkdump: " + C.path + ": " + C.WHY + "\n");
    }
    removeTree(DIR);
}

// A file that is no map at all gets one line, not a listing of what it would
// be as a map; a map damaged in its signature alone is still listed (above),
// and so is one of another version whose blocks read.
TEST(Vokkdump, NotAMap)
{
    const std::string dir = makeTempDir();
    std::string otherVersion = SMALLMAP();
    // Changes the signature's last byte alone. The blocks stay intact, so the file still counts as
    // a map and gets status 1 with a listing.
    otherVersion[3] = 2;
    const struct {
        std::string path, content;  // content empty: the file exists already
        int status;
    } cases[] = {
        {std::string(Z2V_EXAMPLES) + "/hall/hall.qmt", "", 2},
        {std::string(Z2V_EXAMPLES) + "/hall/hall.png", "", 2},
        {dir + "/short.txt", "Tiny\nx", 2},
        {dir + "/version2.map", otherVersion, 1},
    };
    for (const auto &c : cases) {
        // Only files inside the temporary folder are written. The two example files have empty
        // content, which keeps the loop from overwriting them.
        if (!c.content.empty())
            writeFile(c.path, c.content);
        const RunResult r = runProgram(DUMP, {c.path});
        EXPECT_EQ(r.status, c.status) << c.path;
        // Status 2 means refused, with one line on stderr and nothing on stdout. Otherwise only
        // the start of the listing is checked: the signature with its odd byte escaped, then the
        // header block read as usual.
        if (c.status == 2) {
            EXPECT_EQ(r.out, "") << c.path;
            EXPECT_EQ(r.err, "vokkdump: " + c.path +
                                 ": not a VOKK map (convert the level with zarn2vokk first)\n");
        } else {
            EXPECT_EQ(r.out.rfind("signature \"MAP\\x02\"\nblock 0 offset=4 TYPE=BLOCK_HEADER", 0),
                      0u)
                << r.out;
        }
    }
    removeTree(dir);
}

// A listing or usage text that cannot be printed is a failure with its reason,
// also after problem lines have already made stdout flush.
TEST(Vokkdump, UnprintableOutput)
{
    const std::string DIR = makeTempDir();
    std::string M = SMALLMAP();
    // Gives bad.map one problem line, which goes to stderr before the failure on stdout is
    // reported.
    M[2] = 'Q';
    writeFile(DIR + "/bad.map", M);
    // /dev/full fails writes with "No space left on device", while >&- starts the program with
    // stdout closed, hence "Bad file descriptor". Usage text, a good listing and a damaged map's
    // listing are each tried.
    const struct {
        const char *SH, *err;
    } CASES[] = {
        {"exec \"$0\" -h >/dev/full", "vokkdump: standard output: No space left on device\n"},
        {"exec \"$0\" good.map >/dev/full", "vokkdump: standard output: No space left on device\n"},
        {"exec \"$0\" bad.map >&-",
         "vokkdump: bad.map: offset 0: signature \"MAQ\\x01\" is not \"MAP\\x01\"\n"
         "vokkdump: standard output: Bad file descriptor\n"},
    };
    writeFile(DIR + "/good.map", SMALLMAP());
    for (const auto &C : CASES) {
        // After -c and the script, sh takes the next argument as $0, so the program's path needs
        // no quoting inside the script text. exec replaces the shell, so the status is the
        // program's own. Running in DIR lets the scripts and the expected messages use bare file
        // names.
        const RunResult R = runProgram("/bin/sh", {"-c", C.SH, DUMP}, {DIR, -1});
        // For bad.map the failed output outranks the map's problem: the damage alone would give
        // status 1.
        EXPECT_EQ(R.status, 2) << C.SH;
        EXPECT_EQ(R.err, C.err) << C.SH;
    }
    removeTree(DIR);
}

}  // namespace
