// Runs one golden case: tests/cases/NAME holds level.qmt (and whatever else
// the level needs), the expected standard output (expected.out), standard
// error (expected.err; empty when absent), exit status (expected.status; 0
// when absent), map bytes (expected.map; no map may be written when absent)
// and the map's vokkdump listing (expected.txt). Optional: args (one
// argument per line; default "level.qmt") and mapname (default MAP01).
// The level sees the shared fixture images as the folder img/.
//
// usage: casetest ZARN2VOKK CASEDIR IMAGEDIR WORKDIR
// The listings are checked with the vokkdump of the build (Z2V_DUMP), when
// there is one.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run.h"

namespace fs = std::filesystem;

namespace {

// Raised by failed() and read at the end of main, so one run reports each mismatch it meets
// instead of stopping at the first.
int failures = 0;

void failed(const std::string &what)
{
    std::printf("FAIL: %s\n", what.c_str());
    ++failures;
}

std::string show(const std::string &text)
{
    std::string result;
    for (const char ch : text) {
        // The cast keeps bytes above 127 positive where char is signed: 0xe9 prints as \xe9, not
        // as a sign-extended number cut off by the small buffer.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n')
            result += "\\n\n";
        else if (c >= 32 && c < 127)
            result += char(c);
        else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            result += buffer;
        }
    }
    return result;
}

void same(const std::string &what, const std::string &expected, const std::string &actual)
{
    if (expected == actual)
        return;
    failed(what + " differs\n--- expected\n" + show(expected) + "\n--- actual\n" + show(actual));
}

// Reads four bytes, lowest first: 10 01 00 00 gives 272. Bytes past the end of the map count as
// zero, so a cut-off map is not read beyond its end.
uint32_t le32(const std::string &map, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4 && at + i < map.size(); ++i)
        value |= uint32_t(uint8_t(map[at + i])) << (8 * i);
    return value;
}

// Where an offset of a map falls: the block and record, by the map's framing.
std::string locate(const std::string &map, size_t offset)
{
    if (offset < 4)
        return "the signature";
    // Blocks follow the 4-byte signature. Each has a 9-byte header, with the type in its first
    // byte and the length of the data after it in its last four. The loop stops once no whole
    // header fits.
    size_t at = 4;
    while (at + 9 <= map.size()) {
        const int type = uint8_t(map[at]);
        const size_t size = le32(map, at + 5);
        if (offset < at + 9)
            return "the header of the block of type " + std::to_string(type) + " at " +
                   std::to_string(at);
        if (offset < at + 9 + size) {
            // Record length by block type; 0, or a type of 8 and up, means that no record is
            // named. For offset 100 in a first block of type 2, IN is 100 - 4 - 9 = 87, which
            // gives record 4, byte 15, both counted from zero.
            static const int recordSizes[8] = {0, 65, 18, 10, 10, 0, 148, 452};
            const size_t in = offset - at - 9;
            const int recordSize = type < 8 ? recordSizes[type] : 0;
            if (recordSize == 0)
                return "block type " + std::to_string(type) + " at " + std::to_string(at);
            return "block type " + std::to_string(type) + " at " + std::to_string(at) +
                   ", record " + std::to_string(in / size_t(recordSize)) + ", byte " +
                   std::to_string(in % size_t(recordSize));
        }
        at += 9 + size;
    }
    return "past the last block";
}

void sameMap(const std::string &expected, const std::string &actual)
{
    if (expected == actual)
        return;
    size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
        ++i;
    char buffer[160];
    if (i < expected.size() && i < actual.size())
        std::snprintf(buffer, sizeof buffer, "map differs at offset %zu: expected %02x, found %02x",
                      i, uint8_t(expected[i]), uint8_t(actual[i]));
    else
        std::snprintf(buffer, sizeof buffer, "map lengths differ: expected %zu bytes, found %zu",
                      expected.size(), actual.size());
    failed(std::string(buffer) + " (" + locate(expected, i) + ")");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: casetest ZARN2VOKK CASEDIR IMAGEDIR WORKDIR\n");
        return 2;
    }
    const std::string converter = argv[1], dump = Z2V_DUMP, caseDir = argv[2], images = argv[3],
                      work = argv[4];
    std::error_code ec;
    // What an earlier failed run left here goes first, or its map could pass for one written by
    // this run.
    fs::remove_all(work, ec);
    fs::create_directories(work);
    for (const auto &entry : fs::directory_iterator(caseDir)) {
        const std::string name = entry.path().filename().string();
        // These files describe the case and are no input of the level, so the converter does not
        // find them in its folder.
        if (name.rfind("expected.", 0) == 0 || name == "args" || name == "mapname")
            continue;
        fs::copy(entry.path(), fs::path(work) / name, fs::copy_options::recursive);
    }
    // A relative IMAGEDIR would be resolved from WORKDIR, where the link lies, and not from the
    // current folder.
    fs::create_directory_symlink(images, fs::path(work) / "img");

    bool have = false;
    std::vector<std::string> args = {"level.qmt"};
    const std::string argFile = readFile(caseDir + "/args", &have);
    if (have)
        args = splitLines(argFile);
    std::string mapName = readFile(caseDir + "/mapname", &have);
    mapName = have ? splitLines(mapName).at(0) : "MAP01";

    const RunResult result = runProgram(converter, args, {work, -1});
    const std::string status = readFile(caseDir + "/expected.status", &have);
    const int want = have ? std::stoi(status) : 0;
    if (result.status != want)
        failed("exit status " + std::to_string(result.status) + ", expected " +
               std::to_string(want) + "\nstderr: " + show(result.err));
    same("standard output", readFile(caseDir + "/expected.out"), result.out);
    same("standard error", readFile(caseDir + "/expected.err"), result.err);

    const std::string mapPath = work + "/" + mapName;
    const std::string expected = readFile(caseDir + "/expected.map", &have);
    if (have) {
        bool wrote = false;
        const std::string actual = readFile(mapPath, &wrote);
        if (!wrote)
            failed("no map " + mapName + " was written");
        else
            sameMap(expected, actual);
        // From here on HAVE tells whether expected.txt exists; the branch on expected.map has
        // already been taken.
        const std::string listing = readFile(caseDir + "/expected.txt", &have);
        if (!dump.empty()) {
            const RunResult listed = runProgram(dump, {caseDir + "/expected.map"});
            if (have)
                same("vokkdump listing of expected.map", listing, listed.out);
            else
                failed("no expected.txt beside expected.map: the listing keeps the map "
                       "reviewable");
            if (listed.status != 0 || !listed.err.empty())
                failed("vokkdump rejects expected.map:\n" + listed.err);
            // Only the exit status counts here: sameMap has already told where the bytes differ,
            // so a second listing is not compared.
            if (wrote) {
                const RunResult value = runProgram(dump, {mapPath});
                if (value.status != 0)
                    failed("vokkdump rejects the written map:\n" + value.err);
            }
        }
    } else if (pathExists(mapPath)) {
        failed("a map " + mapName + " was written, none expected");
    }
    // A run leaves no temporary file behind, whatever its outcome.
    for (const auto &entry : fs::directory_iterator(work))
        if (entry.path().filename().string().rfind(".", 0) == 0)
            failed("left behind: " + entry.path().filename().string());

    // The work folder goes only after a success, so the files of a failed case stay until its next
    // run. Removing it takes away the img link, not the images it points to.
    if (failures == 0) {
        fs::remove_all(work, ec);
        std::printf("ok\n");
    }
    return failures == 0 ? 0 : 1;
}
