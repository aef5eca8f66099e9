// Byte-level writer of the map format: encodings and size-patched blocks.
// The content of an open block is handed to the stream in large pieces, the
// rest at once; ENDBLOCK hands over what is pending before it seeks back to
// the size field. Every write, seek and position query is checked; the first
// failure stops the run with "FILE: reason", FILE being WRPATH.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern int32_t WRCOUNT;  // bytes written since the open block's header was completed
extern int32_t WRFIXUP;  // file position of the open block's size field; 0 while none is open
extern std::string WRPATH;  // the map's name as the user gave it, for messages

// The open block's bytes not yet handed to the stream.
inline constexpr size_t WRBUFFERSIZE = size_t(1) << 16;
extern uint8_t WRPENDING[WRBUFFERSIZE];
extern size_t WRPENDINGLEN;

// WRITEBYTES with every check and every case; WRITEBYTES itself only takes
// the common one, a short field inside an open block, without a call.
void writeBytesChecked(std::FILE *F, const uint8_t *X, int32_t N);

inline void WRITEBYTES(std::FILE *F, const uint8_t *X, int32_t N)
{
    if (F != nullptr && WRFIXUP != 0 && N >= 0 && N <= 8 && WRPENDINGLEN + 8 <= WRBUFFERSIZE &&
        WRCOUNT <= INT32_MAX - 8) {
        for (int32_t K = 0; K < N; ++K)
            WRPENDING[WRPENDINGLEN + size_t(K)] = X[K];
        WRPENDINGLEN += size_t(N);
        WRCOUNT += N;
        return;
    }
    writeBytesChecked(F, X, N);
}

inline void WRITEINT(std::FILE *F, int32_t X)
{
    const uint32_t U = static_cast<uint32_t>(X);  // logical shifts, any host byte order
    const uint8_t B[4] = {uint8_t(U), uint8_t(U >> 8), uint8_t(U >> 16), uint8_t(U >> 24)};
    WRITEBYTES(F, B, 4);
}

inline void WRITEINT16(std::FILE *F, int32_t X)
{
    const uint32_t U = static_cast<uint32_t>(X);  // bits 16-31 are dropped
    const uint8_t B[2] = {uint8_t(U), uint8_t(U >> 8)};
    WRITEBYTES(F, B, 2);
}
void WRITECHARS(std::FILE *F, const char *X, int32_t N);
void WRITEANSISTRING(std::FILE *F, const std::string &S, int32_t MAXLEN);
int32_t BOOLTOINT(bool X);
void BEGINBLOCK(std::FILE *F, uint8_t T);
void ENDBLOCK(std::FILE *F);
void WRITEEND(std::FILE *F);

// Sets the writer's state (WRCOUNT, WRFIXUP, WRTAG, WRPANELS) back to what it
// is at program start, dropping a block left open by a failed run; every map
// starts with it.
void resetWriter();
// Hands the open block's pending bytes to F, for a reader of the stream that
// cannot wait for ENDBLOCK.
void flushWriter(std::FILE *F);
