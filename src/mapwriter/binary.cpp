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

namespace {

[[noreturn]] void IOFAIL(int E)
{
    FAIL(WRPATH + ": " + (E != 0 ? std::strerror(E) : "write failed"));
}

[[noreturn]] void TOOLARGE()
{
    FAIL(WRPATH + ": the map would be larger than 2 GiB, the most the format can address");
}

int32_t POSITION(std::FILE *F)
{
    errno = 0;
    const long P = std::ftell(F);
    if (P < 0)
        IOFAIL(errno);
    if (P > INT32_MAX)
        TOOLARGE();
    return int32_t(P);
}

void SEEK(std::FILE *F, int32_t P)
{
    errno = 0;
    if (std::fseek(F, P, SEEK_SET) != 0)
        IOFAIL(errno);
}

} // namespace

void WRITEBYTES(std::FILE *F, const uint8_t *X, int32_t N)
{
    Z2V_CHECK(F != nullptr, "no output stream");
    Z2V_CHECK(N >= 0, "negative byte count");
    // A block past 2 GiB could not be framed; stop before padding goes wrong.
    if (int64_t(WRCOUNT) + N > INT32_MAX)
        TOOLARGE();
    errno = 0;
    if (N > 0 && std::fwrite(X, 1, size_t(N), F) != size_t(N))
        IOFAIL(errno);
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

void WRITEINT(std::FILE *F, int32_t X)
{
    const uint32_t U = static_cast<uint32_t>(X);  // logical shifts, any host byte order
    const uint8_t B[4] = {uint8_t(U), uint8_t(U >> 8), uint8_t(U >> 16), uint8_t(U >> 24)};
    WRITEBYTES(F, B, 4);
}

void WRITEINT16(std::FILE *F, int32_t X)
{
    const uint32_t U = static_cast<uint32_t>(X);  // bits 16-31 are dropped
    const uint8_t B[2] = {uint8_t(U), uint8_t(U >> 8)};
    WRITEBYTES(F, B, 2);
}

int32_t BOOLTOINT(bool X) { return X ? 1 : 0; }

void BEGINBLOCK(std::FILE *F, uint8_t T)
{
    Z2V_CHECK(WRFIXUP == 0, "a block is already open");
    WRITEBYTES(F, &T, 1);
    WRITEINT(F, 0);
    WRFIXUP = POSITION(F);
    WRITEINT(F, -1);
    WRCOUNT = 0;
}

void ENDBLOCK(std::FILE *F)
{
    Z2V_CHECK(F != nullptr, "no output stream");
    Z2V_CHECK(WRFIXUP != 0, "no block is open");
    const int32_t POS = POSITION(F);
    SEEK(F, WRFIXUP);
    WRITEINT(F, WRCOUNT);
    SEEK(F, POS);
    WRCOUNT = 0;
    WRFIXUP = 0;
}

void WRITEEND(std::FILE *F)
{
    BEGINBLOCK(F, BLOCK_END);
    ENDBLOCK(F);
}

void RESETWRITER()
{
    WRCOUNT = 0;
    WRFIXUP = 0;
    WRTAG = 0;
    WRPANELS = 0;
}
