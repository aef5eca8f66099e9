// A warning about one tile of a level: the kind and values (common/report.h)
// with the line where the tile's record starts.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/report.h"

namespace zarn2vokk {

struct Level;

// A warning of KIND about tile I of L, with its line and VALUE.
Warning tileWarning(const Level &L, Warning::Kind kind, size_t I, int32_t value = 0);

}  // namespace zarn2vokk
