/*
 * Builds tile warnings, taking the line from the level by the tile's index.
 */
#include "analysis/warnings.h"

#include "level/level.h"

namespace zarn2vokk {

Warning tileWarning(const Level &L, Warning::Kind kind, size_t I, int32_t value)
{
    Warning w;
    w.kind = kind;
    w.index = I;
    w.line = L.tileLine(I);
    w.value = value;
    return w;
}

}  // namespace zarn2vokk
