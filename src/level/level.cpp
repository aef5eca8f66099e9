/*
 * Tests two rectangles for overlap by comparing their inclusive last pixels.
 */
#include "level/level.h"

namespace zarn2vokk {

bool ISCOLLIDE(int32_t X0, int32_t Y0, int32_t W0, int32_t H0, int32_t X1, int32_t Y1, int32_t W1,
               int32_t H1)
{
    // X 0 with width 16 ends at 15, so a neighbour starting at 16 misses.
    const int32_t XX0 = sub32(add32(X0, W0), 1);
    const int32_t YY0 = sub32(add32(Y0, H0), 1);
    const int32_t XX1 = sub32(add32(X1, W1), 1);
    const int32_t YY1 = sub32(add32(Y1, H1), 1);
    return XX0 >= X1 && X0 <= XX1 && YY0 >= Y1 && Y0 <= YY1;
}

}  // namespace zarn2vokk
