#include "mapwriter/binary.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "level/fail.h"
#include "level/level.h"
#include "mapwriter/format.h"
#include "mapwriter/records.h"
#include "mapwriter/triggers.h"

int32_t WRCOUNT = 0;
int32_t WRFIXUP = 0;
std::string WRPATH = "MAP01";
uint8_t WRPENDING[WRBUFFERSIZE];
size_t WRPENDINGLEN = 0;

namespace {

[[noreturn]] void ioFail(int E)
{
    stopRun(WRPATH + ": " + (E != 0 ? std::strerror(E) : "write failed"));
}

[[noreturn]] void tooLarge()
{
    stopRun(WRPATH + ": the map would be larger than 2 GiB, the most the format can address");
}

int32_t position(std::FILE *F)
{
    errno = 0;
    const long P = std::ftell(F);
    if (P < 0)
        ioFail(errno);
    if (P > INT32_MAX)
        tooLarge();
    return int32_t(P);
}

void seekTo(std::FILE *F, int32_t P)
{
    errno = 0;
    if (std::fseek(F, P, SEEK_SET) != 0)
        ioFail(errno);
}

// The content of the open block is gathered in WRPENDING and handed to the
// stream in large pieces: a map is millions of small fields, and one stream call per
// field cost more than everything else the writer does. Bytes outside a block
// (the signature, a block's type and reserved field) go to the stream at once.

void put(std::FILE *F, const uint8_t *X, size_t N)
{
    errno = 0;
    if (N > 0 && std::fwrite(X, 1, N, F) != N)
        ioFail(errno);
}

void flushPending(std::FILE *F)
{
    const size_t N = WRPENDINGLEN;
    WRPENDINGLEN = 0;
    put(F, WRPENDING, N);
}

} // namespace

void writeBytesChecked(std::FILE *F, const uint8_t *X, int32_t N)
{
    Z2V_CHECK(F != nullptr, "no output stream");
    Z2V_CHECK(N >= 0, "negative byte count");
    // A block past 2 GiB could not be framed; stop before padding goes wrong.
    if (int64_t(WRCOUNT) + N > INT32_MAX)
        tooLarge();
    const size_t M = size_t(N);
    if (WRFIXUP == 0) {
        put(F, X, M);
    } else if (WRPENDINGLEN + M <= WRBUFFERSIZE) {
        if (M > 0)
            std::memcpy(WRPENDING + WRPENDINGLEN, X, M);
        WRPENDINGLEN += M;
    } else {
        flushPending(F);
        if (M >= WRBUFFERSIZE) {
            put(F, X, M);
        } else {
            std::memcpy(WRPENDING, X, M);
            WRPENDINGLEN = M;
        }
    }
    WRCOUNT = ADD32(WRCOUNT, N);
}

void WRITECHARS(std::FILE *F, const char *X, int32_t N)
{
    for (int32_t I = 0; I < N; ++I) {
        const uint8_t B = static_cast<uint8_t>(X[I]);
        WRITEBYTES(F, &B, 1);
    }
}

void WRITEANSISTRING(std::FILE *F, const std::string &S, int32_t MAXLEN)
{
    Z2V_CHECK(F != nullptr, "no output stream");
    Z2V_CHECK(MAXLEN >= 0, "negative string field width");
    const int32_t LEN = S.size() < size_t(MAXLEN) ? int32_t(S.size()) : MAXLEN;
    for (int32_t I = 0; I < LEN; ++I)
        WRITECHARS(F, &S[size_t(I)], 1);
    const char ZERO = 0;
    for (int32_t I = LEN; I < MAXLEN; ++I)
        WRITECHARS(F, &ZERO, 1);
}

int32_t BOOLTOINT(bool X) { return X ? 1 : 0; }

void BEGINBLOCK(std::FILE *F, uint8_t T)
{
    Z2V_CHECK(WRFIXUP == 0, "a block is already open");
    WRPENDINGLEN = 0;  // nothing can be pending while no block is open
    WRITEBYTES(F, &T, 1);
    WRITEINT(F, 0);
    WRFIXUP = position(F);
    WRITEINT(F, -1);
    WRCOUNT = 0;
}

void ENDBLOCK(std::FILE *F)
{
    Z2V_CHECK(F != nullptr, "no output stream");
    Z2V_CHECK(WRFIXUP != 0, "no block is open");
    flushPending(F);
    const int32_t POS = position(F);
    seekTo(F, WRFIXUP);
    const uint32_t U = static_cast<uint32_t>(WRCOUNT);
    const uint8_t B[4] = {uint8_t(U), uint8_t(U >> 8), uint8_t(U >> 16), uint8_t(U >> 24)};
    put(F, B, 4);
    seekTo(F, POS);
    WRCOUNT = 0;
    WRFIXUP = 0;
}

void WRITEEND(std::FILE *F)
{
    BEGINBLOCK(F, BLOCK_END);
    ENDBLOCK(F);
}

void resetWriter()
{
    WRCOUNT = 0;
    WRFIXUP = 0;
    WRTAG = 0;
    WRPANELS = 0;
    WRPENDINGLEN = 0;
}

void flushWriter(std::FILE *F)
{
    Z2V_CHECK(F != nullptr, "no output stream");
    flushPending(F);
}
