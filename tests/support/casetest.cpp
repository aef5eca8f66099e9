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

int FAILURES = 0;

void FAILED(const std::string &WHAT)
{
    std::printf("FAIL: %s\n", WHAT.c_str());
    ++FAILURES;
}

std::string SHOW(const std::string &S)
{
    std::string R;
    for (const char CH : S) {
        const auto C = static_cast<unsigned char>(CH);
        if (C == '\n')
            R += "\\n\n";
        else if (C >= 32 && C < 127)
            R += char(C);
        else {
            char B[8];
            std::snprintf(B, sizeof B, "\\x%02x", C);
            R += B;
        }
    }
    return R;
}

void SAME(const std::string &WHAT, const std::string &EXPECTED, const std::string &ACTUAL)
{
    if (EXPECTED == ACTUAL)
        return;
    FAILED(WHAT + " differs\n--- expected\n" + SHOW(EXPECTED) + "\n--- actual\n" + SHOW(ACTUAL));
}

uint32_t LE32(const std::string &M, size_t AT)
{
    uint32_t V = 0;
    for (size_t I = 0; I < 4 && AT + I < M.size(); ++I)
        V |= uint32_t(uint8_t(M[AT + I])) << (8 * I);
    return V;
}

// Where an offset of a map falls: the block and record, by the map's framing.
std::string LOCATE(const std::string &M, size_t OFF)
{
    if (OFF < 4)
        return "the signature";
    size_t AT = 4;
    while (AT + 9 <= M.size()) {
        const int TYPE = uint8_t(M[AT]);
        const size_t SIZE = LE32(M, AT + 5);
        if (OFF < AT + 9)
            return "the header of the block of type " + std::to_string(TYPE) + " at " +
                   std::to_string(AT);
        if (OFF < AT + 9 + SIZE) {
            static const int RECSIZE[8] = {0, 65, 18, 10, 10, 0, 148, 452};
            const size_t IN = OFF - AT - 9;
            const int RS = TYPE < 8 ? RECSIZE[TYPE] : 0;
            if (RS == 0)
                return "block type " + std::to_string(TYPE) + " at " + std::to_string(AT);
            return "block type " + std::to_string(TYPE) + " at " + std::to_string(AT) +
                   ", record " + std::to_string(IN / size_t(RS)) + ", byte " +
                   std::to_string(IN % size_t(RS));
        }
        AT += 9 + SIZE;
    }
    return "past the last block";
}

void SAMEMAP(const std::string &EXPECTED, const std::string &ACTUAL)
{
    if (EXPECTED == ACTUAL)
        return;
    size_t I = 0;
    while (I < EXPECTED.size() && I < ACTUAL.size() && EXPECTED[I] == ACTUAL[I])
        ++I;
    char B[160];
    if (I < EXPECTED.size() && I < ACTUAL.size())
        std::snprintf(B, sizeof B, "map differs at offset %zu: expected %02x, found %02x", I,
                      uint8_t(EXPECTED[I]), uint8_t(ACTUAL[I]));
    else
        std::snprintf(B, sizeof B, "map lengths differ: expected %zu bytes, found %zu",
                      EXPECTED.size(), ACTUAL.size());
    FAILED(std::string(B) + " (" + LOCATE(EXPECTED, I) + ")");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: casetest ZARN2VOKK CASEDIR IMAGEDIR WORKDIR\n");
        return 2;
    }
    const std::string BIN = argv[1], DUMP = Z2V_DUMP, CASE = argv[2], IMAGES = argv[3],
                      WORK = argv[4];
    std::error_code EC;
    fs::remove_all(WORK, EC);
    fs::create_directories(WORK);
    for (const auto &E : fs::directory_iterator(CASE)) {
        const std::string N = E.path().filename().string();
        if (N.rfind("expected.", 0) == 0 || N == "args" || N == "mapname")
            continue;
        fs::copy(E.path(), fs::path(WORK) / N, fs::copy_options::recursive);
    }
    fs::create_directory_symlink(IMAGES, fs::path(WORK) / "img");

    bool HAVE = false;
    std::vector<std::string> ARGS = {"level.qmt"};
    const std::string ARGFILE = READFILE(CASE + "/args", &HAVE);
    if (HAVE)
        ARGS = SPLITLINES(ARGFILE);
    std::string MAPNAME = READFILE(CASE + "/mapname", &HAVE);
    MAPNAME = HAVE ? SPLITLINES(MAPNAME).at(0) : "MAP01";

    const RunResult R = RUNPROGRAM(BIN, ARGS, {WORK, -1});
    const std::string STATUS = READFILE(CASE + "/expected.status", &HAVE);
    const int WANT = HAVE ? std::stoi(STATUS) : 0;
    if (R.STATUS != WANT)
        FAILED("exit status " + std::to_string(R.STATUS) + ", expected " + std::to_string(WANT) +
               "\nstderr: " + SHOW(R.ERR));
    SAME("standard output", READFILE(CASE + "/expected.out"), R.OUT);
    SAME("standard error", READFILE(CASE + "/expected.err"), R.ERR);

    const std::string MAP = WORK + "/" + MAPNAME;
    const std::string EXPECTED = READFILE(CASE + "/expected.map", &HAVE);
    if (HAVE) {
        bool WROTE = false;
        const std::string ACTUAL = READFILE(MAP, &WROTE);
        if (!WROTE)
            FAILED("no map " + MAPNAME + " was written");
        else
            SAMEMAP(EXPECTED, ACTUAL);
        const std::string LISTING = READFILE(CASE + "/expected.txt", &HAVE);
        if (!DUMP.empty()) {
            const RunResult D = RUNPROGRAM(DUMP, {CASE + "/expected.map"});
            if (HAVE)
                SAME("vokkdump listing of expected.map", LISTING, D.OUT);
            else
                FAILED("no expected.txt beside expected.map: the listing keeps the map "
                       "reviewable");
            if (D.STATUS != 0 || !D.ERR.empty())
                FAILED("vokkdump rejects expected.map:\n" + D.ERR);
            if (WROTE) {
                const RunResult V = RUNPROGRAM(DUMP, {MAP});
                if (V.STATUS != 0)
                    FAILED("vokkdump rejects the written map:\n" + V.ERR);
            }
        }
    } else if (EXISTS(MAP)) {
        FAILED("a map " + MAPNAME + " was written, none expected");
    }
    // A run leaves no temporary file behind, whatever its outcome.
    for (const auto &E : fs::directory_iterator(WORK))
        if (E.path().filename().string().rfind(".", 0) == 0)
            FAILED("left behind: " + E.path().filename().string());

    if (FAILURES == 0) {
        fs::remove_all(WORK, EC);
        std::printf("ok\n");
    }
    return FAILURES == 0 ? 0 : 1;
}
