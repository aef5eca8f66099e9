// What the tests look at inside the production classes, which name this
// struct their friend; nothing of it is part of their interface.
#pragma once
#include "level/rectindex.h"
#include "mapwriter/binary.h"

using namespace zarn2vokk;

namespace zarn2vokk {

struct TestAccess {
    // Hands the open block's pending bytes to the sink, to be read before ENDBLOCK.
    static void flush(MapWriter &writer) { writer.flushPending(); }
    // Whether seal() put rectangles into the grid.
    static bool gridded(const RectIndex &index) { return !index.gridEntries.empty(); }
};

}  // namespace zarn2vokk
