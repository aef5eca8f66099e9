#include "analysis/warnings.h"

#include "level/level.h"

Warning tileWarning(const Level &L, Warning::Kind kind, size_t I, int32_t value)
{
    Warning w;
    w.kind = kind;
    w.index = I;
    w.line = L.tileLine(I);
    w.value = value;
    return w;
}
