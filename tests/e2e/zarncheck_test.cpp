// zarncheck, through the built program: one small level per problem, with
// the exact lines and exit status; the example level and the golden cases
// checked against what the converter itself prints for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/run.h"

namespace fs = std::filesystem;

namespace {

// The Z2V_ names must be macros that expand to string literals: several of them are joined here to
// a literal such as "/images", which the compiler does before the program runs. The constants
// become std::string so that they can be compared, tested for being empty and added to other
// strings further down.
const std::string CHECK = Z2V_ZARNCHECK;
// Rows never name this folder themselves. Each test that needs the images links it into its
// working folder as img, so a texture named img/wall32x16.png in a level is found when the program
// runs from there.
const std::string IMAGES = Z2V_FIXTURES "/images";
const std::string OWNIMAGES = Z2V_FIXTURES "/zarncheck";
const std::string CASES = Z2V_CASES;
// The example is read in place, not copied into a working folder, so ExampleLevelIsClean judges
// the level together with the images that lie beside it.
const std::string HALLDIR = Z2V_EXAMPLES "/hall";

// A 640x480 level: lines 1..7 the header, texture I named on line 7 + I,
// then the tile records. COUNT replaces the texture count when not empty.
std::string level(const std::vector<std::string> &names, const std::string &tiles,
                  const std::string &count = "")
{
    std::string s = "Name\nDescription\n640\n480\n*NO_MUSIC\n*NO_BACKGROUND\n";
    s += (count.empty() ? std::to_string(names.size() + 1) : count) + "\n";
    for (const std::string &n : names)
        s += n + "\n";
    // TILES is appended byte for byte. It must bring its own line breaks, and it may hold broken
    // records, blank lines or bytes that are no record at all.
    return s + tiles;
}

// Writes one value per line, the form in which a level holds its records. The number of values is
// not checked, so the same helper makes records that are too short or too long. The pointers are
// used before the call returns, so callers may pass c_str() of temporary strings made in the same
// expression.
std::string tile(std::initializer_list<const char *> lines)
{
    // The result ends in a line break unless the list is empty, so records can be joined with +
    // and the next one starts on a line of its own.
    std::string s;
    for (const char *l : lines)
        s += std::string(l) + "\n";
    return s;
}

// The four lines are kind 0, texture index 1, X and Y. Index 1 is the first texture the level
// names, because 0 is the built-in entry. These constants are built at start-up in the order they
// are written, so WALL and SPAWN must stay above BASE, which is made from them.
const std::string WALL = tile({"0", "1", "0", "0"});        // texture 1 at (0, 0)
// Nearly all the levels carry this record because a level without a spawn point gets the NOSPAWN
// warning, which would then have to be in the expected output too. Kind 39 takes four lines, as a
// wall does.
const std::string SPAWN = tile({"39", "0", "100", "100"});  // a deathmatch point
// One 32x16 texture (line 8), a wall (line 9) and a spawn point (line 13).
const std::string BASE = level({"img/wall32x16.png"}, WALL + SPAWN);
// The summary counts one texture although the count line of BASE says 2: the built-in entry is not
// included. Rows whose level is BASE with something harmless or broken added differ from this line
// in just the numbers they change.
const std::string BASEDONE = "l.qmt: 0 errors, 0 warnings; 2 tiles, 1 textures, 0 doors\n";

// One level and what zarncheck must say about it. Rows are written as brace lists, so the order of
// the fields matters, and the ones left off at the end take the defaults below. A row that sets
// args must therefore write the status too, and one that sets files must write both.
struct Row {
    const char *name;
    std::string level;
    // Compared as a whole, so the order of the lines, the summary at the end and the last line
    // break are all part of what is checked.
    std::string out;  // standard output, exactly
    // The default is the status of a level with at least one finding, a warning being enough. A
    // row for a clean level has to say 0.
    int status = 1;
    // The last argument must be the level's path as seen from the folder the program runs in:
    // runRow writes the level there. Options go before it, as in {"--root", "sub", "sub/l.qmt"}.
    std::vector<std::string> args = {"l.qmt"};
    // Files to put in the working folder: path, and the fixture image copied there.
    std::vector<std::pair<std::string, std::string>> files = {};
    // This moves the run and the level's path with it, but not the paths in files, which stay
    // relative to the working folder itself. With "mod/levels/sub" and the argument "../l.qmt" the
    // level ends up as mod/levels/l.qmt.
    std::string from = "";  // the folder within it to run from, if not the folder itself
};

// Makes the expected line for a finding at a line of l.qmt. The severity is part of WHAT, so the
// caller writes "error: " or "warning: " itself. Rows that run with another path, such as
// sub/l.qmt, spell out their lines in full, because the path is printed as it was given.
std::string problem(int line, const std::string &what)
{
    return "l.qmt:" + std::to_string(line) + ": " + what + "\n";
}

// No line number follows the file name, since the finding is about the level as a whole. In the
// expected outputs it comes after the findings that have a line and before the summary.
const std::string NOSPAWN = "l.qmt: warning: no spawn point (a deathmatch or team point, kinds "
                            "39 to 41): players have nowhere to start\n";
// Shared by the findings about images that give no size, so that a change of wording is made in
// one place. Some rows still write the phrase out as part of a longer literal and would have to be
// changed with it.
const std::string SIXTEEN = "walls drawn with it count as 16x16";

// The summary of a level the reader stopped in, at line LINE.
std::string stopped(int errors, int warnings, int line, int tiles, int textures)
{
    return "l.qmt: " + std::to_string(errors) + " errors, " + std::to_string(warnings) +
           " warnings; not read to its end (the reader stops at line " + std::to_string(line) +
           "): " + std::to_string(tiles) + " tiles, " + std::to_string(textures) +
           " textures before it\n";
}

std::vector<Row> rows()
{
    const std::string trigger44 = "44\n";
    // A spawn point, a wall, an exit and two walls: what a record out of
    // step before them makes the map lose.
    const std::string AFTER = SPAWN + tile({"0", "1", "32", "0"}) +
                              tile({"44", "8", "600", "0", "1", "2"}) +
                              tile({"0", "1", "64", "0"}) + tile({"0", "1", "96", "0"});
    // Twelve walls whose positions are no kind when read out of step.
    std::string TWELVE;
    for (int i = 0; i < 12; ++i)
        TWELVE += "0\n1\n" + std::to_string(100 + 16 * i) + "\n0\n";
    const std::string ZEROS = tile({"0", "0", "0", "0"});
    return {
        {"clean", BASE, BASEDONE, 0},
        {"blank lines after the last record", BASE + "\n \n",
         problem(17, "error: tile 2: expected an integer for the kind, found 2 blank lines after "
                     "the last complete tile record (tile 1, line 13): remove them") +
             stopped(1, 0, 17, 2, 1)},
        {"bytes after the last record", BASE + "xyz\n",
         problem(17, "error: tile 2: expected an integer for the kind, found \"xyz\"; this "
                     "line after the last complete tile record is not a tile record: remove "
                     "it") +
             stopped(1, 0, 17, 2, 1)},
        {"file ends inside the texture list", level({"img/wall32x16.png"}, "", "4"),
         problem(9, "error: the file ends inside the texture list: the texture count 4 calls "
                    "for 3 names, the file holds 1, and the level has no tiles (the converter "
                    "also warns that the 2 missing textures are not loaded)") +
             NOSPAWN + "l.qmt: 1 errors, 1 warnings; 0 tiles, 3 textures, 0 doors\n"},
        // The names that are there are checked as any others.
        {"file ends inside the texture list, a name not found",
         level({"img/wall32x16.png", "img/missing.png"}, "", "4"),
         problem(9, "warning: texture img/missing.png not loaded: Couldn't open "
                    "img/missing.png; " +
                        SIXTEEN) +
             problem(10, "error: the file ends inside the texture list: the texture count 4 "
                         "calls for 3 names, the file holds 2, and the level has no tiles (the "
                         "converter also warns that the missing texture is not loaded)") +
             NOSPAWN + "l.qmt: 1 errors, 2 warnings; 0 tiles, 3 textures, 0 doors\n"},
        {"texture count too high, tiles swallowed", level({"img/wall32x16.png"}, WALL + SPAWN, "6"),
         problem(7, "error: the texture count 6 may be too high: the last 4 texture names, "
                    "\"0\", \"1\", \"0\", \"0\", are plain integers, and with a count of 2 the "
                    "tile records line up; read with 6, 1 tile is lost and 0 invented") +
             "l.qmt: 1 errors, 0 warnings; 1 tiles, 5 textures, 0 doors\n"},
        {"texture count too low",
         level({"img/wall32x16.png", "img/wall16x16.png"}, WALL + SPAWN, "2"),
         problem(7, "warning: the texture count 2 may be too low: with a count of 3, line 9 is "
                    "the last texture name and the tile records line up") +
             problem(9, "error: tile 0: expected an integer for the kind, found "
                        "\"img/wall16x16.png\"") +
             stopped(1, 1, 9, 0, 1)},
        {"texture count two too low",
         level({"img/wall32x16.png", "img/wall16x16.png", "img/wall16x32.png"}, WALL + SPAWN, "2"),
         problem(7, "warning: the texture count 2 may be too low: with a count of 4, lines 9 to "
                    "10 are the last texture names and the tile records line up") +
             problem(9, "error: tile 0: expected an integer for the kind, found "
                        "\"img/wall16x16.png\"") +
             stopped(1, 1, 9, 0, 1)},
        // The first tile's kind is an integer, and the file simply ends: no count fits better.
        {"file cut inside its last record", BASE.substr(0, BASE.size() - 4),
         problem(16, "error: tile 1: expected an integer for Y, found the end of the file") +
             stopped(1, 0, 16, 1, 1)},
        {"a short record after the last one", BASE + "5\nfoo\n",
         problem(18, "error: tile 2: expected an integer for the texture index, found \"foo\"; "
                     "these 2 lines after the last complete tile record are not a tile record: "
                     "remove them") +
             stopped(1, 0, 18, 2, 1)},
        {"image only in the level's folder",
         level({"walls\\w.png"}, WALL + SPAWN),
         "sub/l.qmt:8: warning: texture walls/w.png is not found from the current folder but "
         "is in the level's folder sub: run from sub, or pass --root sub\n"
         "sub/l.qmt: 0 errors, 1 warnings; 2 tiles, 1 textures, 0 doors\n",
         1,
         {"sub/l.qmt"},
         {{"sub/walls/w.png", "/images/wall16x16.png"}}},
        {"image in a level's folder with a blank at the end of its name",
         level({"walls\\w.png"}, WALL + SPAWN),
         "sub /l.qmt:8: warning: texture walls/w.png is not found from the current folder but "
         "is in the level's folder \"sub \": run from \"sub \", or pass --root \"sub \"\n"
         "sub /l.qmt: 0 errors, 1 warnings; 2 tiles, 1 textures, 0 doors\n",
         1,
         {"sub /l.qmt"},
         {{"sub /walls/w.png", "/images/wall16x16.png"}}},
        {"image in the folder that --root names",
         level({"walls\\w.png"}, WALL + SPAWN),
         "sub/l.qmt: 0 errors, 0 warnings; 2 tiles, 1 textures, 0 doors\n",
         0,
         {"--root", "sub", "sub/l.qmt"},
         {{"sub/walls/w.png", "/images/wall16x16.png"}}},
        {"image under another letter case",
         level({"walls\\brick.png"}, WALL + SPAWN),
         problem(8, "warning: texture walls/brick.png is not found, but Walls/Brick.PNG is, "
                    "with other letter case: rename the file or the texture name so that they "
                    "match") +
             "l.qmt: 0 errors, 1 warnings; 2 tiles, 1 textures, 0 doors\n",
         1,
         {"l.qmt"},
         {{"Walls/Brick.PNG", "/images/wall16x16.png"}}},
        {"image that does not decode", level({"img/notimage.png"}, WALL + SPAWN),
         problem(8, "warning: texture img/notimage.png does not decode as an image: "
                    "Unsupported image format; " +
                        SIXTEEN) +
             "l.qmt: 0 errors, 1 warnings; 2 tiles, 1 textures, 0 doors\n"},
        {"image too wide for the library",
         level({"wide.png", "narrow.png"}, WALL + SPAWN),
         problem(8, "warning: texture wide.png is 16384x1 pixels; the image library refuses "
                    "images 16384 pixels wide or more, or 65536 high or more (\"Out of "
                    "memory\"), so " +
                        SIXTEEN + ": make it smaller") +
             "l.qmt: 0 errors, 1 warnings; 2 tiles, 2 textures, 0 doors\n",
         1,
         {"l.qmt"},
         {{"wide.png", "/zarncheck/wide_16384x1.png"},
          {"narrow.png", "/zarncheck/wide_16383x1.png"}}},
        {"over-wide image without a size in its signature",
         level({"wide.tga"}, WALL + SPAWN),
         problem(8, "warning: texture wide.tga is 16384x1 pixels; the image library refuses "
                    "images 16384 pixels wide or more, or 65536 high or more (\"Out of "
                    "memory\"), so " +
                        SIXTEEN + ": make it smaller") +
             "l.qmt: 0 errors, 1 warnings; 2 tiles, 1 textures, 0 doors\n",
         1,
         {"l.qmt"},
         {{"wide.tga", "/zarncheck/wide_16384x1.tga"}}},
        // The header's corners are signed: 2x2, as the converter makes it, not
        // 65534 pixels to the left and above the level.
        {"PCX whose first corner is -1",
         level({"corners.pcx"}, WALL + SPAWN),
         "l.qmt: 0 errors, 0 warnings; 2 tiles, 1 textures, 0 doors\n",
         0,
         {"l.qmt"},
         {{"corners.pcx", "/zarncheck/corners_minus1_0.pcx"}}},
        // Its size comes from the header: zarncheck does not decode it.
        {"image large enough to cost",
         level({"large.png"}, WALL + SPAWN),
         problem(8, "warning: texture large.png is 4096x4096 pixels: the converter decodes the "
                    "whole image only to learn its size, with up to 64 MiB of memory (4 bytes a "
                    "pixel) and time to match; a smaller image would do") +
             problem(9, "warning: tile 0: the wall at (0, 0), 4096x4096, reaches past the "
                        "level's 640x480 area") +
             "l.qmt: 0 errors, 2 warnings; 2 tiles, 1 textures, 0 doors\n",
         1,
         {"l.qmt"},
         {{"large.png", "/zarncheck/large_4096x4096.png"}}},
        {"names with blanks, no bytes or control bytes",
         level({"img/wall16x16.png ", "", "img/wall\x01\x7f.png"}, WALL + SPAWN),
         problem(8, "warning: texture \"img/wall16x16.png \" is not found: the name has a "
                    "trailing blank; img/wall16x16.png exists: remove the blanks at the end of "
                    "the line") +
             problem(9, "warning: the texture name is empty, so no image is loaded and " + SIXTEEN +
                            ": name an image, or remove the line and lower the "
                            "texture count") +
             problem(10, "warning: texture \"img/wall\\x01\\x7f.png\" not loaded: Couldn't "
                         "open img/wall\\x01\\x7f.png; " +
                             SIXTEEN) +
             "l.qmt: 0 errors, 3 warnings; 2 tiles, 3 textures, 0 doors\n"},
        {"hidden walls",
         level({"img/wall32x16.png"},
               tile({"0", "0", "64", "0"}) + tile({"3", "5", "96", "0"}) + SPAWN),
         problem(9, "warning: tile 0: the wall is on texture entry 0, the built-in one, and is "
                    "hidden in the map: give it a texture of the level (1 to 1)") +
             problem(13, "warning: tile 1: texture index 5 names no texture of the level, so "
                         "its panel is hidden (the built-in 16x16 entry 0)") +
             "l.qmt: 0 errors, 2 warnings; 3 tiles, 1 textures, 0 doors\n"},
        {"triggers that move or damage nothing",
         level({"img/wall32x16.png"},
               WALL + SPAWN + tile({"45", "1", "40", "40", "1", "1", "300", "300", "310", "310"}) +
                   tile({"45", "105", "40", "40", "1", "1", "0", "0", "32", "16"}) +
                   tile({"45", "105", "40", "40", "1", "1", "300", "300", "310", "310"}) +
                   tile({"44", "6", "40", "40", "1", "1", "200", "200", "200", "220"})),
         problem(17, "warning: tile 2: the door trigger's rectangle (300, 300)-(310, 310) covers "
                     "no plain wall: the door opens nothing, and the trigger is left out of the "
                     "map") +
             problem(37, "warning: tile 4: the timed door's rectangle (300, 300)-(310, 310) "
                         "covers no plain wall: the door opens nothing") +
             problem(47, "warning: tile 5: the damage zone (200, 200)-(200, 220) covers no "
                         "pixel (its width or height is not positive): it damages nothing") +
             "l.qmt: 0 errors, 3 warnings; 6 tiles, 1 textures, 1 doors\n"},
        {"two walls on one spot",
         level({"img/wall32x16.png"}, WALL + SPAWN + WALL + tile({"2", "1", "0", "0"})),
         problem(17, "warning: tile 2: a wall of the same kind and size (32x16) as tile 0 (line "
                     "9) on the same spot (0, 0): remove one of them") +
             "l.qmt: 0 errors, 1 warnings; 4 tiles, 1 textures, 0 doors\n"},
        {"tiles outside the level",
         level({"img/wall32x16.png"}, WALL + SPAWN + tile({"11", "0", "-50", "10"}) +
                                          tile({"0", "1", "640", "0"}) +
                                          tile({"0", "1", "620", "470"})),
         problem(17, "warning: tile 2: the item at (-50, 10) lies outside the level's 640x480 "
                     "area") +
             problem(21, "warning: tile 3: the wall at (640, 0) lies outside the level's "
                         "640x480 area") +
             problem(25, "warning: tile 4: the wall at (620, 470), 32x16, reaches past the "
                         "level's 640x480 area") +
             "l.qmt: 0 errors, 3 warnings; 5 tiles, 1 textures, 0 doors\n"},
        {"no spawn point", level({"img/wall32x16.png"}, WALL),
         NOSPAWN + "l.qmt: 0 errors, 1 warnings; 1 tiles, 1 textures, 0 doors\n"},
        {"what the converter warns about, by tile",
         level({"img/wall32x16.png", "img/missing.png"},
               WALL + SPAWN + tile({"60", "0", "5", "5"}) +
                   tile({"44", "9", "40", "40", "1", "1", "300", "300", "310", "310"}) +
                   tile({"44", "6", "40", "40", "1", "1", "-8", "-8", "8", "8"})),
         problem(9, "warning: texture img/missing.png not loaded: Couldn't open "
                    "img/missing.png; " +
                        SIXTEEN) +
             problem(18, "warning: tile 2: unknown kind 60, left out of the map") +
             problem(22, "warning: tile 3: unknown ZARN trigger 9, left out of the map") +
             problem(32, "warning: tile 4: the damage trigger's press at -8x-8 (16x16) takes in "
                         "the target rectangle of 3 other tiles (tile 0, line 10; tile 1, line 14; "
                         "tile 2, line 18), which it may set off (the "
                         "converter warns \"trigger damage may activate triggers at -8x-8\" 3 "
                         "times)") +
             "l.qmt: 0 errors, 4 warnings; 5 tiles, 2 textures, 0 doors\n"},
        {"damage press over many tiles",
         level({"img/wall32x16.png"},
               WALL + tile({"0", "1", "32", "0"}) + tile({"0", "1", "64", "0"}) +
                   tile({"0", "1", "96", "0"}) + tile({"0", "1", "128", "0"}) + SPAWN +
                   tile({"44", "6", "40", "40", "1", "1", "-8", "-8", "8", "8"})),
         problem(33, "warning: tile 6: the damage trigger's press at -8x-8 (16x16) takes in "
                     "the target rectangle of 6 other tiles (tile 0, line 9; tile 1, line 13; "
                     "tile 2, line 17; and 3 more), which it may set off (the converter warns "
                     "\"trigger damage may activate triggers at -8x-8\" 6 times)") +
             "l.qmt: 0 errors, 1 warnings; 7 tiles, 1 textures, 0 doors\n"},
        {"bytes after a Ctrl-Z", BASE + "\x1a" + "junk\n",
         problem(17, "warning: 5 bytes after the end-of-file mark (byte 26) are ignored") +
             "l.qmt: 0 errors, 1 warnings; 2 tiles, 1 textures, 0 doors\n"},
        {"no line break at the end", BASE.substr(0, BASE.size() - 1),
         problem(16, "warning: the last line has no line break: if the file was cut short, its "
                     "value may be incomplete") +
             "l.qmt: 0 errors, 1 warnings; 2 tiles, 1 textures, 0 doors\n"},
        {"empty file", "",
         problem(3, "error: expected an integer for the level width, found the end of the "
                    "file") +
             stopped(1, 0, 3, 0, 0)},
        {"texts longer than their fields",
         std::string(33, 'n') + "\nD\n640\n480\n" + std::string(65, 'm') + "\n\n2\n" +
             std::string(64, 't') + "\n" + WALL + SPAWN,
         problem(1, "warning: the level name is 33 bytes long; the map keeps the first 32") +
             problem(5, "warning: the music name is 65 bytes long; the map keeps the first 64") +
             problem(8, "warning: texture " + std::string(64, 't') +
                            " not loaded: Couldn't "
                            "open " +
                            std::string(64, 't') + "; " + SIXTEEN) +
             problem(8, "warning: the texture name is 64 bytes long; the map keeps the first "
                        "63") +
             "l.qmt: 0 errors, 4 warnings; 2 tiles, 1 textures, 0 doors\n"},
        {"a huge width", "N\nD\n70000\n480\nm\ns\n2\nimg/wall32x16.png\n" + WALL + SPAWN,
         problem(3, "warning: the level width 70000 does not fit the map's 16-bit field: it "
                    "becomes 4464") +
             "l.qmt: 0 errors, 1 warnings; 2 tiles, 1 textures, 0 doors\n"},
        // Four lines that are a record, one of them mistyped: not junk.
        {"a broken record at the end", BASE + tile({"0", "1", "x", "0"}),
         problem(19, "error: tile 2: expected an integer for X, found \"x\"") +
             stopped(1, 0, 19, 2, 1)},
        // A teleport with a line too many: the records after it are read out
        // of step, and the exit and the spawn point are lost.
        {"a record with a line too many",
         level({"img/wall32x16.png"},
               WALL + tile({"44", "7", "100", "100", "1", "1", "32", "32", "5"}) + AFTER),
         // Without the 5 every value stays in its place; without the repeated
         // 32 the record is as plausible: both are named.
         "l.qmt:13: error: tile 1: a teleport (kind 44, subtype 7) takes 8 lines but has 9: remove"
         " line 21 (or line 20, a copy of the line before); converted as it stands, 5 tiles are"
         " lost and 5 invented, an exit and a spawn point among the lost\n"
         "l.qmt:44: error: tile 7: expected an integer for Y, found the end of the file\n"
         "l.qmt: 2 errors, 0 warnings; not read to its end (the reader stops at line 44): 7"
         " tiles, 1 textures before it\n"},
        // A kind that is none, written so: passed over, and the record out
        // of step after it still found.
        {"a record out of step after an unknown kind",
         level({"img/wall32x16.png"},
               WALL + tile({"60", "0", "5", "5"}) + SPAWN +
                   tile({"44", "7", "100", "100", "1", "1", "32", "32", "5"}) + AFTER),
         problem(21, "error: tile 3: a teleport (kind 44, subtype 7) takes 8 lines but has 9: "
                     "remove line 29 (or line 28, a copy of the line before); converted as it "
                     "stands, 5 tiles are lost and 5 invented, an exit and a spawn point among "
                     "the lost") +
             problem(52, "error: tile 9: expected an integer for Y, found the end of the file") +
             stopped(2, 0, 52, 9, 1)},
        // A door trigger without its last two numbers.
        {"a record with two lines too few",
         level({"img/wall32x16.png"},
               WALL + tile({"45", "1", "100", "100", "1", "1", "0", "0"}) + AFTER),
         // What the records read out of step show follows from it: not listed.
         "l.qmt:13: error: tile 1: a door trigger (kind 45, subtype 1) lacks 2 lines: its X1 and"
         " Y1 are missing before line 21; converted as it stands, 3 tiles are lost and 3"
         " invented, an exit and a spawn point among the lost\n"
         "l.qmt: warning: no spawn point (a deathmatch or team point, kinds 39 to 41): players"
         " have nowhere to start\n"
         "l.qmt: 1 errors, 1 warnings; 7 tiles, 1 textures, 0 doors\n"},
        // An acid wall (kind 6) on the built-in entry 0 right after a trigger
        // is the mark of that trigger's extra line, twelve records before the
        // reader stops: the trigger is named, not a wall near the stop.
        {"an acid wall on entry 0 after a trigger with a line too many",
         level({"img/wall32x16.png"},
               WALL + SPAWN +
                   tile({"44", "1", "100", "100", "1", "1", "200", "200", "260", "260", "6"}) +
                   TWELVE),
         problem(17, "error: tile 2: a door trigger (kind 44, subtype 1) takes 10 lines but has "
                     "11: remove line 27; converted as it stands, 12 tiles are lost and 12 "
                     "invented") +
             problem(76, "error: tile 15: expected an integer for the texture index, found the "
                         "end of the file") +
             stopped(2, 0, 76, 15, 1)},
        {"a record with three lines too many",
         level({"img/wall32x16.png"}, WALL + SPAWN +
                                          tile({"44", "1", "100", "100", "1", "1", "200", "200",
                                                "260", "260", "99", "0", "0"}) +
                                          TWELVE),
         problem(17, "error: tile 2: a door trigger (kind 44, subtype 1) takes 10 lines but has "
                     "13: remove lines 27-29; converted as it stands, 12 tiles are lost and 12 "
                     "invented") +
             problem(78, "error: tile 15: expected an integer for Y, found the end of the file") +
             stopped(2, 0, 78, 15, 1)},
        {"a record with three lines too few",
         level({"img/wall32x16.png"},
               WALL + SPAWN + tile({"44", "1", "100", "100", "1", "1", "200"}) + TWELVE),
         problem(17, "error: tile 2: a door trigger (kind 44, subtype 1) lacks 3 lines: its Y0, "
                     "X1 and Y1 are missing before line 24; converted as it stands, 12 tiles are "
                     "lost and 11 invented") +
             problem(72, "error: tile 14: expected an integer for the texture index, found the "
                         "end of the file") +
             stopped(2, 0, 72, 14, 1)},
        // Walls of zeros read the same one line out of step: nothing lost or
        // invented, but the reader stops, so the finding is an error. The
        // lines cannot tell the trigger's extra line from one after the last
        // wall: the trigger, whose length is the one most often off, is
        // named, the other reading beside it.
        {"a record out of step that changes no tile, the reader stopping",
         level({"img/wall32x16.png"},
               WALL + SPAWN +
                   tile({"44", "1", "100", "100", "1", "1", "200", "200", "260", "260", "0"}) +
                   ZEROS + ZEROS + ZEROS),
         problem(17, "error: tile 2: a door trigger (kind 44, subtype 1) takes 10 lines but has "
                     "11: remove line 27; converted as it stands, 0 tiles are lost and 0 "
                     "invented; or just as well, line 39 after tile 5 is no tile record") +
             problem(40, "error: tile 6: expected an integer for the texture index, found the "
                         "end of the file") +
             stopped(2, 0, 40, 6, 1)},
        // Well formed: the trigger read two lines short (then an exit and a
        // trigger as large as the level) looks just as odd as the wall on
        // entry 0 after it, so no record is said to be out of step.
        {"a well-formed level whose other reading is no less odd",
         level({"img/wall32x16.png"},
               WALL + SPAWN + tile({"44", "1", "100", "100", "1", "1", "0", "0", "44", "8"}) +
                   tile({"0", "0", "100", "100"})),
         problem(27, "warning: tile 3: the wall is on texture entry 0, the built-in one, and is "
                     "hidden in the map: give it a texture of the level (1 to 1)") +
             "l.qmt: 0 errors, 1 warnings; 4 tiles, 1 textures, 1 doors\n",
         1},
        // Two lines of the first tile taken for names: it loses that tile,
        // and the rest is read out of step.
        {"texture count two too high",
         level({"img/wall32x16.png", "44", "8"},
               tile({"100", "100", "1", "30"}) + SPAWN + tile({"0", "1", "32", "0"})),
         "l.qmt:7: error: the texture count 4 may be too high: the last 2 texture names, \"44\","
         " \"8\", are plain integers, and with a count of 2 the tile records line up; read with"
         " 4, 1 tile is lost and 1 invented, an exit among the lost\n"
         "l.qmt: 1 errors, 0 warnings; 3 tiles, 3 textures, 0 doors\n"},
        // Counts 6 and 2 both line the records up, but 6 leaves four plain
        // integers as names: the lines of a record.
        {"texture count too high, no integer left as a name",
         level({"img/wall32x16.png", "11", "0", "5", "5", "12", "0", "9", "9"}, SPAWN, "10"),
         "l.qmt:7: error: the texture count 10 may be too high: the last 8 texture names, \"11\","
         " \"0\", \"5\", \"5\", \"12\", \"0\", \"9\", \"9\", are plain integers, and with a count"
         " of 2 the tile records line up; read with 10, 2 tiles are lost and 0 invented\n"
         "l.qmt: 1 errors, 0 warnings; 1 tiles, 9 textures, 0 doors\n"},
        {"texture count eight too high",
         level({"img/wall32x16.png"},
               tile({"44", "7", "100", "100", "1", "1", "32", "32"}) + WALL + SPAWN, "10"),
         "l.qmt:7: error: the texture count 10 may be too high: the last 8 texture names, \"44\","
         " \"7\", \"100\", \"100\", \"1\", \"1\", \"32\", \"32\", are plain integers, and with a"
         " count of 2 the tile records line up; read with 10, 1 tile is lost and 0 invented\n"
         "l.qmt: 1 errors, 0 warnings; 2 tiles, 9 textures, 0 doors\n"},
        // Ten lines taken for names: more than are tried.
        {"texture count ten too high",
         level({"img/wall32x16.png"},
               tile({"44", "4", "100", "100", "1", "1", "300", "300", "310", "310"}) + WALL + SPAWN,
               "12"),
         "l.qmt:9: warning: texture 44 not loaded: Couldn't open 44; walls drawn with it count as"
         " 16x16\n"
         "l.qmt:10: warning: texture 4 not loaded: Couldn't open 4; walls drawn with it count as"
         " 16x16\n"
         "l.qmt:11: warning: texture 100 not loaded: Couldn't open 100; walls drawn with it count"
         " as 16x16\n"
         "l.qmt:12: warning: texture 100 not loaded: Couldn't open 100; walls drawn with it count"
         " as 16x16\n"
         "l.qmt:13: warning: texture 1 not loaded: Couldn't open 1; walls drawn with it count as"
         " 16x16\n"
         "l.qmt:14: warning: texture 1 not loaded: Couldn't open 1; walls drawn with it count as"
         " 16x16\n"
         "l.qmt:15: warning: texture 300 not loaded: Couldn't open 300; walls drawn with it count"
         " as 16x16\n"
         "l.qmt:16: warning: texture 300 not loaded: Couldn't open 300; walls drawn with it count"
         " as 16x16\n"
         "l.qmt:17: warning: texture 310 not loaded: Couldn't open 310; walls drawn with it count"
         " as 16x16\n"
         "l.qmt:18: warning: texture 310 not loaded: Couldn't open 310; walls drawn with it count"
         " as 16x16\n"
         "l.qmt: 0 errors, 10 warnings; 2 tiles, 11 textures, 0 doors\n"},
        {"texture count eight too low",
         level({"img/wall32x16.png", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"}, WALL + SPAWN,
               "2"),
         "l.qmt:7: warning: the texture count 2 may be too low: with a count of 10, lines 9 to 16"
         " are the last texture names and the tile records line up\n"
         "l.qmt:9: error: tile 0: expected an integer for the kind, found \"a1\"\n"
         "l.qmt: 1 errors, 1 warnings; not read to its end (the reader stops at line 9): 0 tiles,"
         " 1 textures before it\n"},
        {"texture count nine too low",
         level({"img/wall32x16.png", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"},
               WALL + SPAWN, "2"),
         "l.qmt:9: error: tile 0: expected an integer for the kind, found \"a1\"\n"
         "l.qmt: 1 errors, 0 warnings; not read to its end (the reader stops at line 9): 0 tiles,"
         " 1 textures before it\n"},
        {"records after a Ctrl-Z",
         BASE + "\x1a" + tile({"0", "1", "32", "0"}) + tile({"44", "8", "600", "0", "1", "2"}) +
             SPAWN,
         "l.qmt:17: error: the end-of-file mark (byte 26) ends the level here, and the 3 tile"
         " records after it are not in the map, an exit and a spawn point among them: remove the"
         " mark\n"
         "l.qmt: 1 errors, 0 warnings; 2 tiles, 1 textures, 0 doors\n"},
        {"a header line missing",
         "Name\n640\n480\n*NO_MUSIC\n*NO_BACKGROUND\n2\nimg/wall32x16.png\n" + WALL + SPAWN,
         "l.qmt:2: warning: the header seems to lack a line before line 2: with one added there,"
         " the level reads whole; the header's seven lines are the name, the description, the"
         " width, the height, the music, the sky and the texture count\n"
         "l.qmt:4: error: expected an integer for the level height, found \"*NO_MUSIC\"\n"
         "l.qmt: 1 errors, 1 warnings; not read to its end (the reader stops at line 4): 0 tiles,"
         " 0 textures before it\n"},
        {"a header line too many",
         "Name\nDescription\nmore description\n640\n480\n*NO_MUSIC\n*NO_BACKGROUND\n2\n"
         "img/wall32x16.png\n" +
             WALL + SPAWN,
         "l.qmt:3: error: expected an integer for the level width, found \"more description\"\n"
         "l.qmt:3: warning: line 3 seems to be a line too many in the header: without it, the"
         " level reads whole; the header's seven lines are the name, the description, the width,"
         " the height, the music, the sky and the texture count\n"
         "l.qmt: 1 errors, 1 warnings; not read to its end (the reader stops at line 3): 0 tiles,"
         " 0 textures before it\n"},
        {"trigger geometry",
         level({"img/wall32x16.png"},
               WALL + SPAWN + tile({"45", "4", "40", "40", "1", "1", "300", "300", "300", "310"}) +
                   tile({"45", "5", "40", "40", "1", "1", "300", "310", "310", "300"}) +
                   tile({"45", "503", "40", "40", "1", "1", "300", "300", "200", "310"}) +
                   tile({"44", "7", "40", "40", "1", "1", "700", "100"}) +
                   tile({"44", "8", "600", "400", "4", "8"}) +
                   tile({"44", "8", "400", "300", "16", "16"})),
         "l.qmt:17: warning: tile 2: the target rectangle (300, 300)-(300, 310) covers no pixel"
         " (its width or height is not positive): the trigger sets off nothing\n"
         "l.qmt:27: warning: tile 3: the target rectangle (300, 310)-(310, 300) covers no pixel"
         " (its width or height is not positive): the trigger switches nothing\n"
         "l.qmt:37: warning: tile 4: the target rectangle (300, 300)-(200, 310) covers no pixel"
         " (its width or height is not positive): the trigger sets off nothing\n"
         "l.qmt:47: warning: tile 5: the teleport's destination (700, 100) lies outside the"
         " level's 640x480 area\n"
         "l.qmt:55: warning: tile 6: the trigger at (600, 400), 64x128, reaches past the level's"
         " 640x480 area\n"
         "l.qmt:61: warning: tile 7: the trigger's activation area, 16x16 units of 16 pixels"
         " (256x256 pixels), reaches past the level's 640x480 area: if the size was meant in"
         " pixels, it is 1x1 units\n"
         "l.qmt: 0 errors, 6 warnings; 8 tiles, 1 textures, 0 doors\n"},
        {"walls a delayed set-off makes doors",
         level({"img/wall32x16.png"},
               WALL + tile({"0", "1", "64", "0"}) + SPAWN +
                   tile({"45", "503", "40", "40", "1", "1", "0", "0", "100", "16"}) +
                   tile({"45", "1", "40", "60", "1", "1", "60", "0", "70", "10"})),
         "l.qmt:9: warning: tile 0: the wall becomes a door in the map, which no door trigger"
         " opens: the target rectangle of tile 3 (line 21), a trigger that sets off others after"
         " 3 seconds, takes it in; move that rectangle off the wall\n"
         "l.qmt: 0 errors, 1 warnings; 5 tiles, 1 textures, 2 doors\n"},
        {"image in a folder above the level's",
         level({"textures\\w.png"}, WALL + SPAWN),
         "mod/levels/l.qmt:8: warning: texture textures/w.png is not found from the current"
         " folder but is found from mod, a folder above the level's: run from mod, or pass --root"
         " mod\n"
         "mod/levels/l.qmt: 0 errors, 1 warnings; 2 tiles, 1 textures, 0 doors\n",
         1,
         {"mod/levels/l.qmt"},
         {{"mod/textures/w.png", "/images/wall16x16.png"}}},
        // Named through "..": the folder above the level's is "../..", not ".".
        {"image in a folder above the level's, named through ..",
         level({"textures\\w.png"}, WALL + SPAWN),
         "../l.qmt:8: warning: texture textures/w.png is not found from the current folder but is"
         " found from ../.., a folder above the level's: run from ../.., or pass --root ../..\n"
         "../l.qmt: 0 errors, 1 warnings; 2 tiles, 1 textures, 0 doors\n",
         1,
         {"../l.qmt"},
         {{"mod/textures/w.png", "/images/wall16x16.png"}},
         "mod/levels/sub"},
        {"image in the level's folder, another root given",
         level({"walls\\w.png"}, WALL + SPAWN),
         "sub/l.qmt:8: warning: texture walls/w.png is not found from r but is in the level's"
         " folder sub: run from sub, or pass --root sub\n"
         "sub/l.qmt: 0 errors, 1 warnings; 2 tiles, 1 textures, 0 doors\n",
         1,
         {"--root", "r", "sub/l.qmt"},
         {{"sub/walls/w.png", "/images/wall16x16.png"}, {"r/x.png", "/images/wall16x16.png"}}},
        {"image under another letter case, the level's in capitals",
         level({"WALLS\\BRICK.PNG"}, WALL + SPAWN),
         "l.qmt:8: warning: texture WALLS/BRICK.PNG is not found, but walls/brick.png is, with"
         " other letter case: rename the file or the texture name so that they match\n"
         "l.qmt: 0 errors, 1 warnings; 2 tiles, 1 textures, 0 doors\n",
         1,
         {"l.qmt"},
         {{"walls/brick.png", "/images/wall16x16.png"}}},
    };
}

// The working folder of a row: the test images as img/, the level, the files.
RunResult runRow(const WorkFolder &w, const Row &r)
{
    // Made first, in the working folder itself. The call throws if img already exists, so a
    // working folder can serve one row and no more.
    fs::create_directory_symlink(IMAGES, w.path("img"));
    // FROM empty means the working folder; otherwise a folder below it. The img link is not made
    // there, so a row that sets FROM has to name textures that do not depend on it.
    const std::string cwd = r.from.empty() ? w.dir : w.path(r.from);
    // Has to come before the level is written: a path such as mod/levels/sub/../l.qmt can be
    // opened only if mod/levels/sub exists. For the working folder, which is there already, the
    // call does nothing and is no error.
    fs::create_directories(cwd);
    // The level goes exactly where the program will look for it, taken from the last argument. A
    // row whose last argument were an option would have its level written under that option's
    // name.
    const std::string levelPath = cwd + "/" + r.args.back();
    // Makes sub for sub/l.qmt, or mod/levels for mod/levels/l.qmt. For plain l.qmt the parent is
    // the folder made just above, and nothing happens.
    fs::create_directories(fs::path(levelPath).parent_path());
    writeFile(levelPath, r.level);
    // PATH counts from the working folder even when the row runs from a folder within it. FROM is
    // appended straight to the fixtures folder, so it has to begin with a slash, as
    // "/images/wall16x16.png" does.
    for (const auto &[path, from] : r.files) {
        fs::create_directories(fs::path(w.path(path)).parent_path());
        // The bytes are copied under a new name, so one fixture can stand for many: the same 16x16
        // image becomes sub/walls/w.png, Walls/Brick.PNG or r/x.png, and the letter case of the
        // copy is the row's own.
        writeFile(w.path(path), readFile(Z2V_FIXTURES + from));
    }
    // The folder is given to runProgram explicitly because it may lie below the working folder. It
    // decides how the level's path and its texture names are looked up, which is what the rows
    // about images in other folders are about.
    RunOptions o;
    o.cwd = cwd;
    return runProgram(w.program, r.args, o);
}

// Runs the whole table. The checks are EXPECT, not ASSERT, so one wrong row does not hide the
// state of those after it.
TEST(Zarncheck, OneLevelPerProblem)
{
    for (const Row &r : rows()) {
        // The checks below stand on the same lines for all rows; this adds the row's name to a
        // failure so that it can be told which one broke.
        SCOPED_TRACE(r.name);
        // A new folder for each row: runRow makes the img link, which it could not do twice in one
        // place, and an image left by an earlier row could otherwise be found by a level that is
        // meant to miss it.
        const WorkFolder w(CHECK);
        const RunResult res = runRow(w, r);
        EXPECT_EQ(res.out, r.out);
        // Findings, errors included, belong on standard output. Standard error stays empty even
        // for a level that the reader could not read to its end.
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(res.status, r.status);
    }
}

// Several mistakes at once, each named at its record by the reading that
// needs the fewest edits, and what the records read out of step show left
// out: the levels modders sent.
TEST(Zarncheck, NamesEachMistakeByTheFewestEdits)
{
    // Six walls side by side at X 0, 32, up to 160, in 24 lines. They give the readings that are
    // tried a run of ordinary records before and after a mistake. Calls in one level use different
    // Y values, so no wall lies on the spot of another and no warning about doubled walls gets
    // into the output.
    auto row = [](int y) {
        std::string s;
        // The strings that to_string makes live until the end of the whole statement, so the
        // pointers passed to tile are still good when it copies them.
        for (int i = 0; i < 6; ++i)
            s += tile({"0", "1", std::to_string(32 * i).c_str(), std::to_string(y).c_str()});
        return s;
    };
    // Three lines instead of four: kind, subtype and X. The first line of the record after it is
    // then read as its Y, and all that follows is one line out of step.
    const std::string medkitNoY = tile({"11", "0", "200"});
    // A teleport has eight lines, the six that triggers share and the two numbers of its
    // destination, here (300, 300). Because it is complete, a finding that blamed it for the short
    // medkit before it would be wrong.
    const std::string teleport = tile({"44", "7", "100", "100", "1", "1", "300", "300"});
    // An exit is the shortest trigger here, with six lines: kind, subtype, X, Y and a size of 1x2
    // units. The cases make it wrong by adding lines that a longer trigger would have, or by
    // giving it another subtype.
    const std::string exit = tile({"44", "8", "600", "0", "1", "2"});
    // The one texture that most of these levels name, found through the img link that runRow
    // makes.
    const std::string I = "img/wall32x16.png";
    const std::vector<Row> cases = {
        // The count swallows the first wall's kind line, and the medkit
        // lacks its Y: both named, and none of the bad texture indices and
        // unknown kinds the lines read out of step make.
        {"a texture count too high and a medkit without its Y",
         level({I}, row(0) + SPAWN + medkitNoY + teleport + row(100), "3"),
         problem(7, "error: the texture count 3 may be too high: the last texture name, \"0\", is "
                    "a plain integer, and with a count of 2 the tile records line up; read with "
                    "3, 7 tiles are lost and 7 invented, a spawn point among the lost") +
             problem(37, "error: tile 7: a medkit (kind 11) lacks a line: its Y is missing before "
                         "line 40; converted as it stands, 7 tiles are lost and 8 invented") +
             problem(72, "error: tile 15: expected an integer for X, found the end of the file") +
             stopped(3, 0, 72, 15, 2)},
        // The medkit is named, not the complete teleport after it.
        {"a medkit without its Y", level({I}, row(0) + SPAWN + medkitNoY + teleport + row(100)),
         problem(37, "error: tile 7: a medkit (kind 11) lacks a line: its Y is missing before "
                     "line 40; converted as it stands, 7 tiles are lost and 7 invented") +
             problem(72, "error: tile 15: expected an integer for Y, found the end of the file") +
             stopped(2, 0, 72, 15, 1)},
        // The exit kept a teleport's destination: two lines to remove, not
        // two to add; and the wall after it lacking a line is numbered as
        // the modder wrote it.
        {"an exit with a teleport's destination, then a wall without its Y",
         level({I}, row(0) + SPAWN + exit + tile({"300", "300"}) + row(100) +
                        tile({"0", "1", "500"}) + row(300)),
         problem(37, "error: tile 7: an exit (kind 44, subtype 8) takes 6 lines but has 8: remove "
                     "lines 43-44, where a longer trigger has its X0 and Y0; converted as it "
                     "stands, 6 tiles are lost and 7 invented") +
             problem(69, "error: tile 14: a wall (kind 0) lacks a line: its Y is missing before "
                         "line 72; converted as it stands, 6 tiles are lost and 6 invented") +
             problem(96, "error: tile 21: expected an integer for S, found the end of the file") +
             stopped(3, 0, 96, 21, 1)},
        // Four lines too many: more than a few lines are tried.
        {"an exit written with a door trigger's ten lines",
         level({I}, row(0) + SPAWN + exit + tile({"600", "100", "630", "200"}) + row(100)),
         problem(37, "error: tile 7: an exit (kind 44, subtype 8) takes 6 lines but has 10: "
                     "remove lines 43-46, where a longer trigger has its X0, Y0, X1 and Y1; "
                     "converted as it stands, 0 tiles are lost and 1 invented") +
             "l.qmt: 1 errors, 0 warnings; 15 tiles, 1 textures, 0 doors\n"},
        // An exit given a door trigger's subtype reads the wall after it
        // as its rectangle, and the level reads clean that way: the wall
        // is the next record, and the trigger lacks its rectangle.
        {"an exit given a door trigger's subtype",
         level({I}, row(0) + SPAWN + tile({"44", "1", "600", "0", "1", "2"}) +
                        tile({"3", "1", "160", "300"}) + row(100)),
         problem(37, "error: tile 7: a door trigger (kind 44, subtype 1) lacks 4 lines: its X0, "
                     "Y0, X1 and Y1 are missing before line 43; converted as it stands, 1 tile is "
                     "lost and 0 invented") +
             "l.qmt: 1 errors, 0 warnings; 14 tiles, 1 textures, 10 doors\n"},
        // Two mistakes three records apart: the two records between, read
        // one line out of step, look out of step (texture indices 520 and
        // 352) and the ones around them do not; both mistakes are named.
        {"a medkit without its Y, and a wall with a line doubled three records on",
         level({I}, row(0) + SPAWN + tile({"12", "0", "296"}) + tile({"35", "0", "520", "452"}) +
                        tile({"0", "1", "352", "32"}) + tile({"0", "1", "1", "160", "208"}) +
                        row(100)),
         problem(37, "error: tile 7: a medkit (kind 12) lacks a line: its Y is missing before "
                     "line 40; converted as it stands, 2 tiles are lost and 2 invented") +
             problem(48, "error: tile 10: a wall (kind 0) takes 4 lines but has 5: remove line 52 "
                         "(or line 50, a copy of the line before); converted as it stands, 1 "
                         "tile is lost and 1 invented") +
             "l.qmt: 2 errors, 0 warnings; 17 tiles, 1 textures, 0 doors\n"},
        // The second wall's doubled subtype is within the sixteen records
        // that must read cleanly after it when the third mistake comes: the
        // readings are compared over the lines past the third, and the
        // second is named at its own record, not the one before it.
        {"three walls with a line too many, the last fourteen records on",
         level({I}, row(0) + SPAWN + tile({"0", "1", "480", "480", "96"}) +
                        tile({"6", "1", "544", "160"}) + tile({"1", "1", "224", "176"}) +
                        tile({"6", "1", "0", "352"}) + tile({"6", "1", "1", "544", "208"}) +
                        tile({"3", "1", "512", "128"}) + row(100) + row(200) +
                        tile({"6", "1", "192", "192", "300"}) + row(300)),
         problem(37, "error: tile 7: a wall (kind 0) takes 4 lines but has 5: remove line 40; "
                     "converted as it stands, 4 tiles are lost and 5 invented") +
             problem(54, "error: tile 11: a wall (kind 6) takes 4 lines but has 5: remove line 57 "
                         "(or line 56, a copy of the line before); converted as it stands, 14 "
                         "tiles are lost and 14 invented") +
             problem(111, "error: tile 25: a wall (kind 6) takes 4 lines but has 5: remove line "
                          "115 (or line 114, a copy of the line before); converted as it stands, "
                          "7 tiles are lost and 6 invented") +
             problem(140, "error: tile 32: expected an integer for Y, found the end of the file") +
             stopped(4, 0, 140, 32, 1)},
        // With the count one higher the level reads whole, but still has a
        // line too many and one missing: the records are checked with that
        // count too.
        {"a texture count too low, a line doubled and a line missing",
         level({I, "img/wall16x16.png"},
               row(0) + SPAWN + tile({"0", "1", "1", "160", "208"}) + row(100) +
                   tile({"0", "1", "500"}) + row(300),
               "2"),
         problem(7, "warning: the texture count 2 may be too low: with a count of 3, line 9 is the "
                    "last texture name and the tile records line up") +
             problem(9, "error: tile 0: expected an integer for the kind, found "
                        "\"img/wall16x16.png\"") +
             problem(34, "error: tile 6: a spawn point (kind 39) takes 4 lines but has 5: remove "
                         "line 38 (or line 37, a copy of the line before); converted as it "
                         "stands, 7 tiles are lost and 8 invented; or just as well, tile 7 (line "
                         "38) has 1 line too many") +
             problem(67, "warning: tile 14: a wall (kind 0) lacks a line: its Y is missing before "
                         "line 70; converted as it stands, 0 tiles are lost and 0 invented") +
             stopped(2, 2, 9, 0, 1)},
        // Not a file cut short: two lines after the last record.
        {"two lines after the last record",
         level({I}, row(0) + SPAWN + tile({"0", "1", "300", "200"}) + tile({"5", "5"})),
         problem(41, "error: tile 7: the 2 lines after a wall (kind 0), the last record, are no "
                     "tile record: remove lines 41-42") +
             problem(43, "error: tile 8: expected an integer for X, found the end of the file") +
             stopped(2, 0, 43, 8, 1)},
    };
    // The same run and the same three checks as for the large table. None of these rows sets a
    // status, so all expect 1. They are not part of rows(), so the tests for -q and for other line
    // ends do not cover them.
    for (const Row &r : cases) {
        SCOPED_TRACE(r.name);
        const WorkFolder w(CHECK);
        const RunResult res = runRow(w, r);
        EXPECT_EQ(res.out, r.out);
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(res.status, r.status);
    }
}

// The trials of other readings split the lines as the reader does: the
// same findings at the same lines with CR LF or CR line ends.
TEST(Zarncheck, OtherReadingsWhateverTheLineEnds)
{
    // The table is gone through again, but only the rows where other readings of the lines are
    // tried are run, each of them twice.
    for (const Row &r : rows()) {
        const std::string name = r.name;
        // A row is run when its name holds one of these pieces: "a record with two lines too few"
        // has "lines too few", and both header rows have "header". The pieces are matched letter
        // for letter, so "bytes after a Ctrl-Z" is passed over while "records after a Ctrl-Z" is
        // taken. A new row of this sort needs a fitting name or a new piece here.
        if (name.find("out of step") == std::string::npos &&
            name.find("line too many") == std::string::npos &&
            name.find("lines too few") == std::string::npos &&
            name.find("two too high") == std::string::npos &&
            name.find("records after a Ctrl-Z") == std::string::npos &&
            name.find("header") == std::string::npos)
            continue;
        // The two other forms of a line end. CR LF has to count as one line break; if it counted
        // as two, the line numbers in the output would no longer match.
        for (const char *end : {"\r\n", "\r"}) {
            // Tells the two apart by the second character: in "\r\n" it is the line feed, in "\r"
            // it is the zero that ends the literal.
            SCOPED_TRACE(name + (end[1] != 0 ? " CR LF" : " CR"));
            // A copy, because the level is written anew while the arguments, the files and above
            // all the expected output stay those of the row. That unchanged output is the point of
            // the test.
            Row other = r;
            other.level.clear();
            // Each line feed becomes the chosen line end and any other byte is kept, the
            // end-of-file mark of the Ctrl-Z row included. A level without a last line break does
            // not get one.
            for (const char c : r.level)
                other.level += c == '\n' ? std::string(end) : std::string(1, c);
            const WorkFolder w(CHECK);
            const RunResult res = runRow(w, other);
            // The expected text is the row's own, with plain line feeds: the line ends of the
            // level must not show in the output, neither in the line numbers nor in quoted values
            // such as "more description".
            EXPECT_EQ(res.out, r.out);
            EXPECT_EQ(res.status, r.status);
        }
    }
}

// -q leaves out the summary lines and nothing else.
TEST(Zarncheck, QuietPrintsOnlyTheProblems)
{
    for (const Row &r : rows()) {
        SCOPED_TRACE(r.name);
        // The row is copied because its arguments change; the level, the files and the expected
        // status are used as they are.
        Row quiet = r;
        // Put in front, since runRow takes the last argument as the level's path. It also comes
        // before --root in the rows that have it, so the two options are tried together.
        quiet.args.insert(quiet.args.begin(), "-q");
        std::string expected;
        // Derives the quiet output from the full one by dropping the summaries. "l.qmt: 1 errors,
        // 1 warnings; ..." holds " errors, " and goes, while "l.qmt:9: error: tile 0: ..." has a
        // colon after the word and stays. A finding whose text held " errors, " would be dropped
        // here by mistake, so new messages must avoid it.
        for (const std::string &line : splitLines(r.out))
            if (line.find(" errors, ") == std::string::npos &&
                line.find(" error, ") == std::string::npos)
                expected += line + "\n";
        const WorkFolder w(CHECK);
        const RunResult res = runRow(w, quiet);
        // For a clean level the expected text is empty: with -q, silence and status 0 mean that
        // nothing was found.
        EXPECT_EQ(res.out, expected);
        // The status is that of the run without -q. The option changes what is printed, not how
        // the level is judged.
        EXPECT_EQ(res.status, r.status);
    }
}

// Each level is judged on its own, in order; one that cannot be read stops
// nothing and makes the status 2.
TEST(Zarncheck, SeveralLevels)
{
    // The four names cover a clean level, one with an error, one that does not exist and one that
    // is a folder, so findings and failures to read meet in a single run.
    const WorkFolder w(CHECK);
    fs::create_directory_symlink(IMAGES, w.path("img"));
    writeFile(w.path("good.qmt"), BASE);
    writeFile(w.path("bad.qmt"), BASE + "\n");
    // A folder has a name like any level and passes a check for existence, but cannot be read. It
    // must be reported with its own reason and not be taken for an empty level.
    fs::create_directory(w.path("folder.qmt"));
    // One blank line gives "found a blank line" and "remove it", where the table's row with two
    // gives "found 2 blank lines" and "remove them". This is where the singular wording is
    // checked.
    const std::string badLine = "bad.qmt:17: error: tile 2: expected an integer for the kind, "
                                "found a blank line after the last complete tile record "
                                "(tile 1, line 13): remove it\n";
    // A bad name stands in the middle and another at the end. That good.qmt is still judged after
    // missing.qmt shows that a failure does not end the run.
    RunResult r = w.run({"bad.qmt", "missing.qmt", "good.qmt", "folder.qmt"});
    // Standard output holds the findings and summaries of the two levels that could be read, in
    // the order they were given, and says nothing of the other two.
    EXPECT_EQ(r.out, badLine + "bad.qmt: 1 errors, 0 warnings; not read to its end (the reader "
                               "stops at line 17): 2 tiles, 1 textures before it\n"
                               "good.qmt: 0 errors, 0 warnings; 2 tiles, 1 textures, 0 doors\n");
    EXPECT_EQ(r.err, "zarncheck: missing.qmt: No such file or directory\n"
                     "zarncheck: folder.qmt: Is a directory\n");
    // bad.qmt alone would give 1. A level that cannot be read raises that to 2, and good.qmt after
    // it does not bring it down again.
    EXPECT_EQ(r.status, 2);

    // The level with the error stands between two clean ones, so the status must come from all of
    // them and not from the first or the last. With -q the clean levels leave no trace in the
    // output.
    r = w.run({"-q", "good.qmt", "bad.qmt", "good.qmt"});
    EXPECT_EQ(r.out, badLine);
    EXPECT_EQ(r.status, 1);
    // "--" ends the options and is not itself taken for a level. A name before it and one after it
    // are both judged, hence status 0 and no message.
    r = w.run({"-q", "good.qmt", "--", "good.qmt"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
}

// 4096 door walls, each taken in by 4000 timed doors: each door writes a
// record per wall, and the map would pass 2 GiB, where the converter stops.
std::string tooLargeLevel()
{
    // The spawn point comes first so that the level has no other finding than its size. It is the
    // odd one in the 8097 tiles that the test expects: 1 + 4096 + 4000.
    std::string tiles = SPAWN;
    // A grid of 64 by 64 walls, 16 pixels apart, filled row by row. Wall 65 has column 65 % 64 = 1
    // and row 65 / 64 = 1, so it stands at (16, 16); the last one is at (1008, 1008).
    for (int i = 0; i < 4096; ++i)
        tiles += tile(
            {"0", "1", std::to_string(i % 64 * 16).c_str(), std::to_string(i / 64 * 16).c_str()});
    // The rectangle of each trigger runs from (0, 0) to (1024, 1024) and takes in the whole grid,
    // so the records multiply: 4000 triggers times 4096 walls is 16,384,000. The level itself
    // stays small, since the triggers have ten lines each.
    for (int i = 0; i < 4000; ++i)
        tiles += tile({"44", "2", "0", "0", "1", "1", "0", "0", "1024", "1024"});
    // The 16x16 image fits the step of the grid, so the walls touch without overlapping and none
    // reaches past the edge.
    std::string text = level({"img/wall16x16.png"}, tiles);
    text.replace(text.find("640\n480"), 7, "1024\n1024");
    return text;
}

// (A test of its own: it takes the writer's time for 2 GiB.)
TEST(Zarncheck, MapLargerThanTheFormatAddresses)
{
    const WorkFolder w(CHECK);
    fs::create_directory_symlink(IMAGES, w.path("img"));
    // The level names its texture as img/wall16x16.png, so the link just made is needed: without
    // the image the level would get a warning besides the one finding expected.
    writeFile(w.path("l.qmt"), tooLargeLevel());
    const RunResult r = w.run({"l.qmt"});
    // The finding has no line number, as no single record is to blame. The 4096 doors in the
    // summary are the walls of the grid, each counted once however many triggers take it in.
    EXPECT_EQ(r.out, "l.qmt: error: the map would be larger than 2 GiB, the most the format can "
                     "address, and the converter stops: door triggers write one record per door "
                     "wall their rectangle takes in, so make fewer of them take in many walls\n"
                     "l.qmt: 1 errors, 0 warnings; 8097 tiles, 1 textures, 4096 doors\n");
    EXPECT_EQ(r.err, "");
    // A map that is too large is a finding about the level, so the status is 1. It is not 2, which
    // is for levels that cannot be read, wrong options and output that cannot be written.
    EXPECT_EQ(r.status, 1);
}

// One child process per level, and in it at most one process more, the one
// that decodes the level's images (which makes none): the trials of other
// texture counts and the writer's count of the map's size run inside the
// level's child. Counted from the process-making system calls under strace.
TEST(Zarncheck, OneChildPerLevelAndNoOther)
{
    // The macro may be an empty string, and the test is then skipped rather than failed.
    const std::string strace = Z2V_STRACE;
    if (strace.empty())
        GTEST_SKIP() << "needs strace";
    const WorkFolder w(CHECK);
    fs::create_directory_symlink(IMAGES, w.path("img"));
    // Three levels for the three kinds of work that might be done in processes of their own. This
    // one has a count of 6 for a single name, so lower counts have to be tried.
    writeFile(w.path("high.qmt"), level({"img/wall32x16.png"}, WALL + SPAWN, "6"));
    // Two names under a count of 2: the second name is met where the first tile's kind should be,
    // and higher counts are tried.
    writeFile(w.path("low.qmt"),
              level({"img/wall32x16.png", "img/wall16x16.png"}, WALL + SPAWN, "2"));
    // Here the size of the map has to be worked out, which takes the writer's long count up to 2
    // GiB.
    writeFile(w.path("large.qmt"), tooLargeLevel());
    // The leak checker makes a process of its own at exit.
    const RunResult r =
        runProgram("/usr/bin/env",
                   {"ASAN_OPTIONS=detect_leaks=0", strace, "-f", "-qq", "-o", w.path("calls"), "-e",
                    "trace=fork,vfork,clone,clone3", CHECK, "high.qmt", "low.qmt", "large.qmt"},
                   {w.dir});
    // All three levels have findings and all can be read, so 1 is the status to expect. Anything
    // else means that the run went wrong, and what it wrote to standard error is shown.
    EXPECT_EQ(r.status, 1) << r.err;
    // These three checks prove that the trials and the size count really took place. Without them
    // a run that left that work out would pass the count of processes below for the wrong reason.
    EXPECT_NE(r.out.find("may be too high"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("may be too low"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("larger than 2 GiB"), std::string::npos) << r.out;
    // Each line "PID clone(...) = CHILD": the processes each process made.
    // A call that another process's line interrupts ends on a line of its
    // own, "PID <... clone resumed>...) = CHILD".
    std::map<long, std::vector<long>> made;
    // No process id is negative, so -1 means that none has been seen yet.
    long first = -1;
    for (const std::string &line : splitLines(readFile(w.path("calls")))) {
        // The space in front of the name and the bracket after it keep the names apart: " fork("
        // is not found in a vfork call, nor " clone(" in a clone3 call. The second form is the
        // closing half of a call that was interrupted in the log.
        bool call = false;
        for (const char *name : {"fork", "vfork", "clone", "clone3"})
            call = call || line.find(std::string(" ") + name + "(") != std::string::npos ||
                   line.find(std::string("<... ") + name + " resumed>") != std::string::npos;
        // The last " = " on the line comes before the result of the call. Looking from the end
        // passes over anything similar among the arguments.
        const size_t equals = line.rfind(" = ");
        // New threads are made by the same call but are no processes, so lines with CLONE_THREAD
        // are left out. A line with no result is the first half of an interrupted call; it is
        // skipped here and counted when its resumed line comes, so that no call counts twice.
        if (!call || line.find("CLONE_THREAD") != std::string::npos || equals == std::string::npos)
            continue;
        // stol stops at the first character that is no digit, so it reads the process id in front
        // of the call. The result starts three characters on, after " = ": "1200 clone(...) =
        // 1201" gives parent 1200 and child 1201.
        const long parent = std::stol(line), child = std::stol(line.substr(equals + 3));
        // The parent in the first complete call of the log is taken for zarncheck itself, the
        // process whose children are the three levels.
        if (first < 0)
            first = parent;
        made[parent].push_back(child);
    }
    // The log is read once more as a whole, so that a failure below shows all the calls and not
    // just a wrong number.
    const std::string calls = readFile(w.path("calls"));
    // One child for each of the three levels. ASSERT is used because the loop below would make no
    // sense with another set of children.
    ASSERT_EQ(made[first].size(), 3u) << calls;
    // Using made[level] may add an entry to the map while this list is being walked. That is
    // allowed: adding to a std::map leaves references to its other entries valid.
    for (const long level : made[first]) {
        ASSERT_LE(made[level].size(), 1u) << calls;
        // The child of a level's process, if there is one, must have made no process. count looks
        // it up without adding an entry for it.
        for (const long decoder : made[level])
            EXPECT_EQ(made.count(decoder), 0u) << calls;
    }
    EXPECT_EQ(made.size(), 4u) << calls;  // the levels with images made their decoder
}

// Output that cannot be written is said once per run, and ends it.
TEST(Zarncheck, StandardOutputFull)
{
    // Writes to /dev/full fail for lack of space, which gives a full disk without filling one. Not
    // all systems have it, hence the skip.
    if (!pathExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    const WorkFolder w(CHECK);
    fs::create_directory_symlink(IMAGES, w.path("img"));
    // A clean level is enough, because its summary line is output too. With -q there would be
    // nothing to write and so nothing to fail.
    writeFile(w.path("l.qmt"), BASE);
    RunOptions o;
    o.cwd = w.dir;
    // The shell is there for the redirection. The first argument after the script becomes $0 and
    // the others "$@", so CHECK is run with the two levels. exec puts it in the place of the
    // shell, and the status is then its own.
    const RunResult r =
        runProgram("/bin/sh", {"-c", "exec \"$0\" \"$@\" >/dev/full", CHECK, "l.qmt", "l.qmt"}, o);
    // Two levels were given but the message is there once: after the first failed write the run
    // ends instead of failing again for the next level.
    EXPECT_EQ(r.err, "zarncheck: standard output: No space left on device\n");
    EXPECT_EQ(r.status, 2);
}

// The usage text and the version are output like any other: each companion
// says why it could not print them and fails.
TEST(Zarncheck, CompanionsInfoToAFullDisk)
{
    if (!pathExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // The check is on the four programs together so that they behave alike. The macros are turned
    // into strings to give the list a single type.
    for (const std::string &program :
         {CHECK, std::string(Z2V_RENDER), std::string(Z2V_DUMP), std::string(Z2V_PORT)}) {
        if (program.empty())
            continue;  // no vokkdump in this build
        // The part after the last slash, which is also the name the program puts before its
        // messages. With no slash in the path, rfind gives npos, adding 1 gives 0, and the whole
        // string is the name.
        const std::string name = program.substr(program.rfind('/') + 1);
        // The short and the long form of both options are run, since either could reach its output
        // by a path that does not check the write.
        for (const char *option : {"-h", "--help", "-v", "--version"}) {
            SCOPED_TRACE(name + " " + option);
            // Only "$1" is passed on, so the program gets the option and no file. The text of the
            // option itself is what cannot be written.
            const RunResult r =
                runProgram("/bin/sh", {"-c", "exec \"$0\" \"$1\" >/dev/full", program, option});
            EXPECT_EQ(r.err, name + ": standard output: No space left on device\n");
            // Printing the usage or the version normally ends with 0. Here the caller did not get
            // what was asked for, so the run counts as failed, like one that could not write its
            // findings.
            EXPECT_EQ(r.status, 2);
        }
    }
}

// Checks the options and their error messages. No level is judged here, so unlike the other tests
// it makes no link to the images.
TEST(Zarncheck, CommandLine)
{
    const WorkFolder w(CHECK);
    // The level exists and is a good one, so that in the bad command lines below the option at
    // fault is the sole reason to stop.
    writeFile(w.path("l.qmt"), BASE);
    // A plain file for --root=file, which must be told apart from a folder that does not exist.
    writeFile(w.path("file"), "");
    RunResult r = w.run({"--help"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match at the start and nowhere else, so a result of 0 means that
    // the text begins this way. The rest of the usage text is left open and may change without
    // breaking the test.
    EXPECT_EQ(r.out.rfind("Usage: zarncheck [OPTION]... LEVEL.qmt...\n", 0), 0u) << r.out;
    // Both spellings must print the very same text, which is compared in full although its content
    // is not written down here.
    EXPECT_EQ(w.run({"-h"}).out, r.out);
    r = w.run({"-v"});
    EXPECT_EQ(r.status, 0);
    // What follows the name is not checked, so that a new version number needs no change in the
    // test.
    EXPECT_EQ(r.out.rfind("zarncheck ", 0), 0u) << r.out;
    // The version is a single line and nothing more.
    EXPECT_EQ(splitLines(r.out).size(), 1u);
    EXPECT_EQ(w.run({"--version"}).out, r.out);

    // Ends the messages about a command line that is wrong in itself. The last two cases below do
    // without it: there the option is well formed and the folder it names is the trouble.
    const std::string tryHelp = "Try 'zarncheck --help' for more information.\n";
    struct Bad {
        std::vector<std::string> args;
        std::string err;
    };
    // Some cases fix a choice that could be made otherwise: -qq is not read as -q twice, "--root="
    // with nothing after it is an error and not the current folder, and an empty file name is
    // refused before any level is read. "--root" as the last word must not take the level before
    // it for its value.
    for (const Bad &b : std::vector<Bad>{
             {{}, "zarncheck: give a level\n" + tryHelp},
             {{"-x", "l.qmt"}, "zarncheck: unknown option -x\n" + tryHelp},
             {{"-qq", "l.qmt"}, "zarncheck: unknown option -qq\n" + tryHelp},
             {{"l.qmt", "--root"}, "zarncheck: option --root needs a folder\n" + tryHelp},
             {{"--root=", "l.qmt"},
              "zarncheck: option --root needs a folder, not \"\"\n" + tryHelp},
             {{"--format", "xml", "l.qmt"},
              "zarncheck: option --format needs text or json, not \"xml\"\n" + tryHelp},
             {{"", "l.qmt"}, "zarncheck: empty file name\n" + tryHelp},
             {{"--root", "nothere", "l.qmt"}, "zarncheck: nothere: No such file or directory\n"},
             {{"--root=file", "l.qmt"}, "zarncheck: file: not a folder\n"},
         }) {
        // These cases have no names, so the arguments themselves are printed to tell which one
        // failed.
        SCOPED_TRACE(testing::PrintToString(b.args));
        r = w.run(b.args);
        // Though most of the cases name a good level, nothing is printed about it: the command
        // line is checked as a whole before the first level is judged.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, b.err);
        EXPECT_EQ(r.status, 2);
    }
}

// Guards the example that users are shown. A change to the hall level that brings a warning fails
// here, and so does a new finding in zarncheck that the example was not ready for.
TEST(Zarncheck, ExampleLevelIsClean)
{
    // Run from the level's own folder, so that its texture names are found with no option given.
    RunResult r = runProgram(CHECK, {"-q", "hall.qmt"}, {HALLDIR, -1});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // From anywhere, with the level's folder as the root.
    r = runProgram(CHECK, {"--root", HALLDIR, HALLDIR + "/hall.qmt"});
    // This run is without -q, so the summary is compared too. The three counts have to be changed
    // here when tiles, textures or doors of the example change.
    EXPECT_EQ(r.out, HALLDIR + "/hall.qmt: 0 errors, 0 warnings; 28 tiles, 4 textures, 2 doors\n");
    EXPECT_EQ(r.status, 0);
}

// A level with every kind and every named subtype, each used as meant: no
// line, exit 0. Door triggers each move a wall of their own; the triggers
// that set others off aim at an empty spot, damage zones are their own areas.
TEST(Zarncheck, EveryKindAndSubtypeUsedAsMeantIsClean)
{
    std::string tiles;
    // Appends values one per line, as tile does, but takes numbers, which suits positions that are
    // worked out. It adds to the text in place, so the order of the calls is the order of the
    // records and also of the pieces of one record.
    auto add = [&tiles](std::initializer_list<int64_t> values) {
        for (const int64_t v : values)
            tiles += std::to_string(v) + "\n";
    };
    // The eleven kinds 0 to 10, all on texture 1. They stand 64 pixels apart while the image is 32
    // wide, so no two share a spot or touch.
    for (int k = 0; k <= 10; ++k)
        add({k, 1, 64 * k, 0});
    // Kinds 11 to 38, 49 and 50. The gap is filled below: 39 to 43 have a loop of their own, and
    // 44 to 48 are the triggers, whose records are longer than four lines.
    for (int k = 11; k <= 50; ++k)
        if (k < 39 || k > 48)
            add({k, 0, 20 * k, 100});
    // Kinds 39 to 41 are the spawn points the level must have to be clean.
    for (int k = 39; k <= 43; ++k)
        add({k, 0, 40 * k, 200});
    // Runs on through all the kinds and is not set back, so each trigger gets a strip 32 pixels
    // wide that no other one uses. With 5 kinds of 13 subtypes the last strip begins at 65 * 32 =
    // 2080.
    int x = 0;
    for (int kind = 44; kind <= 48; ++kind) {
        // The named subtypes 0 to 8 and some values from the ranges above them. The chain below
        // decides by subtype how many lines follow, and it must agree with what the reader
        // expects, or the records after it are read out of step.
        for (const int sub : {0, 1, 2, 3, 4, 5, 6, 7, 8, 101, 400, 501, 800}) {
            x += 32;
            // A row of its own for each kind, at Y 300 to 700, clear of the items above and of the
            // walls and targets at 900 and 950.
            const int y = 300 + 100 * (kind - 44);
            // The six lines all triggers have: kind, subtype, X, Y and a size of 1x1 units, which
            // is 16x16 pixels. What the subtype needs besides is added below, straight after
            // these, and before any other record.
            tiles += std::to_string(kind) + "\n" + std::to_string(sub) + "\n" + std::to_string(x) +
                     "\n" + std::to_string(y) + "\n1\n1\n";
            // An exit is complete with the six lines.
            if (sub == 8)
                continue;
            if (sub == 7) {
                // Two numbers and not four: a teleport has a destination point. It must lie within
                // the level, or a warning would follow.
                add({100, 250});
            } else if (sub == 6) {
                // The zone is the trigger's own 16x16 area. It has a positive size, and since the
                // strips do not overlap, the press takes in no other trigger's target rectangle.
                add({x, y, x + 16, y + 16});
            } else if (sub <= 2 || (sub >= 101 && sub <= 400)) {
                // Subtypes 0, 1, 2, 101 and 400 open doors. The rectangle is 32x16, just the size
                // of the wall texture, so it takes in the wall added next and not the one in the
                // next strip.
                add({x, 900, x + 32, 916});
                // The wall is a record of its own and can be added only now that the trigger's
                // four numbers are complete. It has to be there because a door trigger whose
                // rectangle covers no plain wall gets a warning.
                add({0, 1, x, 900});
            } else {
                // Subtypes 3, 4, 5, 501 and 800 get a rectangle with a positive size in an empty
                // row. On a wall, the delayed ones among them could turn it into a door that no
                // trigger opens, which is also reported.
                add({x, 950, x + 16, 966});
            }
        }
    }
    std::string text = level({"img/wall32x16.png"}, tiles);
    // Room for the last strip, whose door wall ends at X 2080 + 32 = 2112, and for the targets
    // that end at Y 966. With 640x480 most of the triggers would be reported as outside the level.
    text.replace(text.find("640\n480"), 7, "2560\n1024");
    const WorkFolder w(CHECK);
    fs::create_directory_symlink(IMAGES, w.path("img"));
    writeFile(w.path("l.qmt"), text);
    // With -q a clean level prints nothing at all, so an empty output is the whole check and the
    // number of tiles need not be kept up to date here.
    const RunResult r = w.run({"-q", "l.qmt"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// For every golden case, zarncheck reports each warning that the converter
// prints, by tile and line, and nothing that would stop the converter.
// Golden levels are made to show one conversion rule each, not to be
// played: most have no spawn point or walls on the built-in texture, so
// only the lines beyond the converter's own are listed per case.
TEST(Zarncheck, AgreesWithTheConverterOnTheGoldenCases)
{
    // What zarncheck finds in the cases beyond the converter's warnings,
    // as "kind of finding: count".
    const std::vector<std::pair<std::string, std::string>> extra = {
        {"map_areas", "outside 1"},
        {"map_bad_texture_index", "opens-nothing 1, no-spawn 1"},
        {"map_builtin_texture_only", "entry-0 7, no-spawn 1"},
        {"map_items", "outside 30, no-spawn 1"},
        {"map_long_texture_name", "no-spawn 1, cut 1"},
        {"map_panel_ids", "outside 2, entry-0 2"},
        {"map_unknown_kind", "entry-0 1, no-spawn 1"},
        {"trigger_activation_kinds", "outside 1, no-spawn 1"},
        {"trigger_damage_press_warnings", "entry-0 1"},
        {"trigger_doors_plain_walls", "opens-nothing 1, no-spawn 1"},
        {"trigger_doors_switch_walls", "entry-0 5, no-spawn 1"},
        {"trigger_exit_teleport", "outside 1, destination 1, no-spawn 1"},
        {"trigger_extenders", "empty-target 1, unmeant-door 1, no-spawn 1"},
        {"trigger_timed_doors", "opens-nothing 1, no-spawn 1"},
        {"trigger_unknown_subtypes", "entry-0 1, no-spawn 1"},
        {"map_wall_lift_item_point", ""},
    };
    // What a case may show beyond the converter's warnings. A case that is not in the list is
    // expected to lack a spawn point and nothing else, so one with no such finding needs an entry
    // with an empty text. Both returns must be of type std::string, or the lambda's return type
    // could not be deduced.
    auto expectedExtra = [&extra](const std::string &name) {
        for (const auto &[n, e] : extra)
            if (n == name)
                return e;
        return std::string("no-spawn 1");
    };
    size_t cases = 0;
    // The folders come in no fixed order, which does not matter, as each case is judged alone. A
    // new golden case is picked up without a change here unless it shows more than the missing
    // spawn point.
    for (const fs::directory_entry &d : fs::directory_iterator(CASES)) {
        if (!d.is_directory() || !fs::exists(d.path() / "level.qmt"))
            continue;
        const std::string name = d.path().filename();
        SCOPED_TRACE(name);
        // Counted before the cases in which the converter fails are passed over, so the minimum at
        // the end is about the folders found and not about the levels compared.
        ++cases;
        // A case without expected.status is one in which the converter succeeds.
        std::string status = "0";
        // at(0) throws if the file is there but empty, so a broken case is noticed and not taken
        // for a success.
        if (fs::exists(d.path() / "expected.status"))
            status = splitLines(readFile(d.path() / "expected.status")).at(0);
        // Where the converter stops, its output is no list of warnings to compare with, and the
        // check for the absence of errors below would not hold.
        if (status != "0")
            continue;
        const WorkFolder w(CHECK);
        fs::create_directory_symlink(IMAGES, w.path("img"));
        // The level is copied to a folder where img can be linked, which leaves the golden folder
        // untouched.
        writeFile(w.path("level.qmt"), readFile(d.path() / "level.qmt"));
        const RunResult r = w.run({"-q", "level.qmt"});
        EXPECT_EQ(r.err, "");

        // The converter's warnings, by kind, against zarncheck's lines.
        size_t textures = 0, unknownKinds = 0, noTexture = 0, unknownTriggers = 0, presses = 0;
        // Counts the converter's warnings by their kind in the output kept with the case; the
        // converter itself is not run. The comparisons give true or false, which add 1 or 0.
        for (const std::string &l : splitLines(readFile(d.path() / "expected.out"))) {
            textures += l.rfind("warning: texture ", 0) == 0;
            unknownKinds += l.find(": unknown kind ") != std::string::npos;
            noTexture += l.find(" names no texture of the level") != std::string::npos;
            unknownTriggers += l.rfind("warning: unknown ZARN trigger ", 0) == 0;
            // Matched letter for letter, spelling included, against what is in expected.out. If
            // the converter's text changes, this must change with it, or the count stays 0 and the
            // comparison with zarncheck fails.
            presses += l.rfind("waring: trigger damage may activate triggers at ", 0) == 0;
        }
        size_t ownTextures = 0, ownKinds = 0, ownNoTexture = 0, ownTriggers = 0, ownPresses = 0;
        size_t outside = 0, entry0 = 0, opensNothing = 0, noSpawn = 0, cut = 0, other = 0;
        size_t destination = 0, emptyTarget = 0, unmeantDoor = 0, reachesPast = 0;
        // Puts each of zarncheck's lines under one kind. The order of the branches matters,
        // because some messages hold words that a later branch looks for.
        for (const std::string &l : splitLines(r.out)) {
            // The converter got through these levels, so zarncheck must not report anything that
            // would stop it. Warnings are sorted below; an error fails at once and is shown.
            EXPECT_EQ(l.find(": error: "), std::string::npos) << l;
            // Takes the lines about images that were not found or not loaded. A bad texture index
            // does not match, since there "tile" follows "warning: ", and neither does a name that
            // is too long, which begins with "the texture name".
            if (l.find(": warning: texture ") != std::string::npos) {
                ++ownTextures;
            } else if (l.find(": unknown kind ") != std::string::npos) {
                ++ownKinds;
            } else if (l.find(" names no texture of the level") != std::string::npos) {
                ++ownNoTexture;
            } else if (l.find(": unknown ZARN trigger ") != std::string::npos) {
                ++ownTriggers;
            } else if (const size_t at = l.find("takes in the target rectangle of ");
                       at != std::string::npos) {
                // One line of zarncheck stands for several of the converter's, so the number in it
                // is added and not 1. The phrase is 33 characters long, its last blank included,
                // so the text from there on begins "3 other tiles" and stoul reads 3.
                ownPresses += std::stoul(l.substr(at + 33));
            } else if (l.find("the teleport's destination") != std::string::npos) {
                // Must come before the next branch: this message also says that the destination
                // "lies outside the level", and would be counted as a misplaced tile there.
                ++destination;
            } else if (l.find(" lies outside the level") != std::string::npos) {
                ++outside;
            } else if (l.find(" reaches past the level") != std::string::npos) {
                ++reachesPast;
            } else if (l.find("the target rectangle") != std::string::npos &&
                       l.find("covers no pixel") != std::string::npos) {
                // Both phrases are needed. The message about a wall that becomes a door also
                // speaks of "the target rectangle", and the one about a damage zone also says
                // "covers no pixel".
                ++emptyTarget;
            } else if (l.find("the wall becomes a door in the map") != std::string::npos) {
                ++unmeantDoor;
            } else if (l.find("is on texture entry 0") != std::string::npos) {
                ++entry0;
            } else if (l.find("opens nothing") != std::string::npos) {
                // Serves the plain door trigger and the timed door alike, as both messages contain
                // these words.
                ++opensNothing;
            } else if (l.find("no spawn point") != std::string::npos) {
                ++noSpawn;
            } else if (l.find("bytes long; the map keeps the first") != std::string::npos) {
                ++cut;
            } else {
                ++other;
                // A kind of message that no branch knows fails the test, so a new finding in
                // zarncheck needs a branch here and, for the cases that show it, an entry in the
                // list above.
                ADD_FAILURE() << "unexpected line: " << l;
            }
        }
        // The five pairs must agree in number: a warning of the converter that zarncheck misses
        // fails, and so does one that it makes up.
        EXPECT_EQ(ownTextures, textures);
        EXPECT_EQ(ownKinds, unknownKinds);
        EXPECT_EQ(ownNoTexture, noTexture);
        EXPECT_EQ(ownTriggers, unknownTriggers);
        EXPECT_EQ(ownPresses, presses);
        // Builds a text such as "outside 2, entry-0 2" from the counts that are not 0. The kinds
        // come in the order of this list, so the entries at the top must keep to that order and to
        // the same separator.
        std::string found;
        for (const auto &[what, n] :
             std::vector<std::pair<const char *, size_t>>{{"outside", outside},
                                                          {"destination", destination},
                                                          {"reaches-past", reachesPast},
                                                          {"empty-target", emptyTarget},
                                                          {"unmeant-door", unmeantDoor},
                                                          {"entry-0", entry0},
                                                          {"opens-nothing", opensNothing},
                                                          {"no-spawn", noSpawn},
                                                          {"cut", cut}})
            if (n > 0)
                found += (found.empty() ? "" : ", ") + std::string(what) + " " + std::to_string(n);
        // Compared as text, so a failure shows the kinds found beside the kinds expected.
        EXPECT_EQ(found, expectedExtra(name));
        // A case for which zarncheck finds nothing gives no line and exit 0.
        EXPECT_EQ(r.status, r.out.empty() ? 0 : 1);
    }
    // A wrong path or an almost empty folder would let the loop pass with nothing checked; this
    // makes it fail.
    EXPECT_GE(cases, 20u);
}

}  // namespace
