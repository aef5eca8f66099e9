// Integer lines of every shape the reader meets, many times over, so that
// they fall at every offset of its read buffer: short lines take a quick
// path, the rest the general one, and both must give the grammar's values.
#include "common/failure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "level/level.h"
#include "level/reader.h"
#include "support/levels.h"

using namespace zarn2vokk;

namespace {

struct IntLine {
    const char *TEXT;  // the line, without its line break
    int32_t VALUE;
};

const IntLine LINES[] = {
    {"0", 0},
    {"7", 7},
    {"-7", -7},
    {"42", 42},
    {"-42", -42},
    {"999", 999},
    {"1000", 1000},
    {"-31999", -31999},
    {"123456", 123456},
    {"1234567", 1234567},
    {"-1234567", -1234567},
    {"12345678", 12345678},
    {"-12345678", -12345678},
    {"123456789", 123456789},
    {"2147483647", 2147483647},
    {"-2147483648", INT32_MIN},
    {"0000000", 0},
    {"00000001", 1},
    {"-0", 0},
    {"+5", 5},
    {" 12", 12},
    {"\t-3", -3},
    {"09", 9},
    {"90", 90},
    {"19", 19},
    {"8080", 8080},
};
constexpr size_t COUNT = sizeof LINES / sizeof LINES[0];

TEST(ReaderIntegers, EveryShapeAtEveryBufferOffset)
{
    // Walls only: four integer lines each, X and Y from the table; the line
    // breaks are LF, with a CR LF now and then.
    std::string S = "Ints\nEvery shape\n640\n480\n\n\n1\n";
    std::vector<int32_t> WANT;
    size_t K = 0;
    for (int I = 0; I < 30000; ++I) {
        const char *EOL = I % 97 == 0 ? "\r\n" : "\n";
        S += std::string("0") + EOL + "0" + EOL;
        for (int F = 0; F < 2; ++F, ++K) {
            S += std::string(LINES[K % COUNT].TEXT) + EOL;
            WANT.push_back(LINES[K % COUNT].VALUE);
        }
        // Shift the table against the buffer now and then.
        if (I % 1000 == 999)
            ++K;
    }
    const char *T = std::getenv("TMPDIR");
    std::string P = std::string(T != nullptr && *T != 0 ? T : "/tmp") + "/z2vintsXXXXXX";
    char *NAME = P.data();
    const int FD = mkstemp(NAME);
    ASSERT_GE(FD, 0);
    ASSERT_EQ(write(FD, S.data(), S.size()), ssize_t(S.size()));
    close(FD);
    Level L;
    try {
        L = readLevelFile(NAME);
    } catch (const RunError &E) {
        unlink(NAME);
        GTEST_FAIL() << E.what();
    }
    unlink(NAME);
    ASSERT_EQ(L.TILES.size(), 30000u);
    for (size_t I = 0; I < L.TILES.size(); ++I) {
        ASSERT_EQ(L.TILES[I].X, WANT[2 * I]) << "tile " << I;
        ASSERT_EQ(L.TILES[I].Y, WANT[2 * I + 1]) << "tile " << I;
    }
}

}  // namespace
