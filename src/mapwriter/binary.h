// Byte-level writer of the map format: encodings and size-patched blocks,
// over a MapSink. The content of an open block is handed to the sink in large
// pieces, the rest at once; ENDBLOCK hands over what is pending before it
// seeks back to the size field. A map that would pass 2 GiB stops the run
// with a mapTooLarge failure naming the map as PATH.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/byteorder.h"
#include "mapwriter/sink.h"

namespace zarn2vokk {

class Report;

// Where a record of the map comes from: the tile whose conversion wrote it,
// and whether it is machinery of that tile's (a timed door's timer, a
// switch wall's cell) rather than the tile's own record.
struct RecordOrigin {
    enum class Kind : uint8_t { panel, item, area, trigger } kind = Kind::panel;
    bool auxiliary = false;
    uint32_t index = 0;  // among the records of its kind, from 0
    uint32_t tile = 0;
};

// 64 KiB large: where the stack is small (a browser), make it on the heap.
class MapWriter {
public:
    // PATH names the map in failures; REPORT takes the writer's warnings.
    MapWriter(MapSink &sink, std::string path, Report &report);

    int32_t WRCOUNT = 0;   // bytes written since the open block's header was completed
    int32_t WRFIXUP = 0;   // position of the open block's size field; 0 while none is open
    int32_t WRPANELS = 0;  // panel records written so far: the id of the next panel
    int32_t WRTAG = 0;     // type of the trigger whose header is written and data is not; else 0

    // The records' origins, kept only when ORIGINS is set: each record
    // writer notes its record with the tile the conversion names here.
    std::vector<RecordOrigin> *origins = nullptr;
    uint32_t originTile = 0;
    bool originAuxiliary = false;
    void noteRecord(RecordOrigin::Kind kind)
    {
        if (origins != nullptr)
            keepOrigin(kind);
    }

    Report &report() { return report_; }
    const std::string &path() const { return path_; }

    void WRITEBYTES(const uint8_t *X, int32_t N)
    {
        // The common case, a short field inside an open block, without a call.
        if (WRFIXUP != 0 && N >= 0 && N <= 8 && pendingLen + 8 <= bufferSize &&
            WRCOUNT <= INT32_MAX - 8) {
            for (int32_t K = 0; K < N; ++K)
                pending[pendingLen + size_t(K)] = X[K];
            pendingLen += size_t(N);
            WRCOUNT += N;
            return;
        }
        writeBytesChecked(X, N);
    }
    void WRITEINT(int32_t X)
    {
        uint8_t B[4];
        putLE32(B, uint32_t(X));
        WRITEBYTES(B, 4);
    }
    void WRITEINT16(int32_t X)
    {
        uint8_t B[2];
        putLE16(B, uint32_t(X));  // bits 16-31 are dropped
        WRITEBYTES(B, 2);
    }
    void WRITECHARS(const char *X, int32_t N);
    void WRITEANSISTRING(const std::string &S, int32_t maxLen);
    void BEGINBLOCK(uint8_t T);
    void ENDBLOCK();
    void WRITEEND();

private:
    // The tests read an open block's bytes before ENDBLOCK hands them over.
    friend struct TestAccess;
    static constexpr size_t bufferSize = size_t(1) << 16;
    MapSink &sink;
    std::string path_;
    Report &report_;
    size_t pendingLen = 0;
    // The open block's bytes not yet handed to the sink: a map is millions
    // of small fields, and one sink call per field cost more than
    // everything else the writer does. Held in the object, so that the
    // compiler knows a byte stored here changes no counter.
    uint8_t pending[bufferSize];

    uint32_t recordsOfKind[4] = {0, 0, 0, 0};
    void keepOrigin(RecordOrigin::Kind kind);
    void writeBytesChecked(const uint8_t *X, int32_t N);
    int32_t position();
    void put(const uint8_t *X, size_t N);
    void flushPending();
    [[noreturn]] void tooLarge();
};

int32_t BOOLTOINT(bool X);

}  // namespace zarn2vokk
