// Reading a level of one million tiles, against a plain read of the same bytes.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "level/level.h"
#include "files/levelfile.h"
#include "level/reader.h"

using namespace zarn2vokk;

namespace {

constexpr int TILECOUNT = 1000000;

// The level file, written once per run and removed at exit.
struct BenchLevel {
    BenchLevel()
    {
        const char *T = std::getenv("TMPDIR");
        std::string P = std::string(T && *T ? T : "/tmp") + "/z2vbenchXXXXXX";
        const int FD = ::mkstemp(P.data());
        if (FD < 0)
            std::abort();
        path = P;
        std::string S = "Bench Hall\nA million tiles\n32000\n24000\n*NO_MUSIC\nbacks\\dusk\n65\n";
        for (int I = 1; I < 65; ++I)
            S += "walls\\brick" + std::to_string(I) + "\n";
        // Half walls, three tenths items, one fifth triggers of every record length.
        uint32_t R = 12345;
        for (int I = 0; I < TILECOUNT; ++I) {
            R = R * 1103515245u + 12345u;
            const int X = int(R >> 8) % 32000, Y = int(R >> 3) % 24000;
            const int K = I % 10;
            std::string L;
            if (K < 5) {
                L = "0\n" + std::to_string(1 + I % 64) + "\n" + std::to_string(X) + "\n" +
                    std::to_string(Y) + "\n";
            } else if (K < 8) {
                L = std::to_string(11 + I % 28) + "\n0\n" + std::to_string(X) + "\n" +
                    std::to_string(Y) + "\n";
            } else {
                static const char *SUB[] = {"1", "7", "8", "105"};
                const char *S_ = SUB[(I / 10) % 4];
                L = std::to_string(44 + I % 5) + "\n" + S_ + "\n" + std::to_string(X) + "\n" +
                    std::to_string(Y) + "\n2\n3.5\n";
                if (std::string(S_) != "8")
                    L += std::to_string(X) + "\n" + std::to_string(Y) + "\n";
                if (std::string(S_) != "8" && std::string(S_) != "7")
                    L += std::to_string(X + 64) + "\n" + std::to_string(Y + 96) + "\n";
            }
            S += L;
        }
        SIZE = S.size();
        for (size_t DONE = 0; DONE < S.size();) {
            const ssize_t N = ::write(FD, S.data() + DONE, S.size() - DONE);
            if (N <= 0)
                std::abort();
            DONE += size_t(N);
        }
        ::close(FD);
    }
    ~BenchLevel() { ::unlink(path.c_str()); }
    std::string path;
    size_t SIZE = 0;
};

const BenchLevel &LEVEL()
{
    static const BenchLevel L;
    return L;
}

void BM_READMAP(benchmark::State &ST)
{
    const BenchLevel &L = LEVEL();
    size_t tiles = 0;
    for (auto _ : ST) {
        // Every read makes its level afresh, as in a real run.
        LevelFile file(L.path);
        const Level level = READMAP(file, L.path);
        benchmark::DoNotOptimize(level.TILES.data());
        tiles = level.TILES.size();
    }
    if (tiles != size_t(TILECOUNT))
        ST.SkipWithError("wrong tile count");
    ST.SetBytesProcessed(int64_t(ST.iterations()) * int64_t(L.SIZE));
    ST.counters["tiles/s"] =
        benchmark::Counter(double(ST.iterations()) * TILECOUNT, benchmark::Counter::kIsRate);
}

// Reads the file at PATH into BUF, as much as fits; the bytes read.
size_t READALL(const std::string &PATH, std::vector<char> &BUF)
{
    const int FD = ::open(PATH.c_str(), O_RDONLY);
    size_t DONE = 0;
    ssize_t N;
    while ((N = ::read(FD, BUF.data() + DONE, BUF.size() - DONE)) > 0)
        DONE += size_t(N);
    ::close(FD);
    return DONE;
}

// The floor: the same bytes through read() into one buffer, nothing parsed.
void BM_READBASELINE(benchmark::State &ST)
{
    const BenchLevel &L = LEVEL();
    std::vector<char> BUF(L.SIZE);
    for (auto _ : ST) {
        const size_t DONE = READALL(L.path, BUF);
        benchmark::DoNotOptimize(BUF.data());
        if (DONE != L.SIZE)
            ST.SkipWithError("short read");
    }
    ST.SetBytesProcessed(int64_t(ST.iterations()) * int64_t(L.SIZE));
}

// A rough floor for any parser: split the bytes read at LF and convert each
// line with std::from_chars, with no checks, messages or model to fill.
void BM_SPLITBASELINE(benchmark::State &ST)
{
    const BenchLevel &L = LEVEL();
    std::vector<char> BUF(L.SIZE);
    for (auto _ : ST) {
        const size_t DONE = READALL(L.path, BUF);
        int64_t SUM = 0;
        const char *P = BUF.data(), *E = P + DONE;
        while (P < E) {
            const char *NL = static_cast<const char *>(std::memchr(P, '\n', size_t(E - P)));
            if (NL == nullptr)
                NL = E;
            int32_t V = 0;
            std::from_chars(P, NL, V);
            SUM += V;
            P = NL + 1;
        }
        benchmark::DoNotOptimize(SUM);
    }
    ST.SetBytesProcessed(int64_t(ST.iterations()) * int64_t(L.SIZE));
}

}  // namespace

BENCHMARK(BM_READBASELINE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SPLITBASELINE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_READMAP)->Unit(benchmark::kMillisecond);
