/*
 * Encodes map fields and frames them in blocks whose size is filled in afterwards. BEGINBLOCK
 * writes a placeholder size and keeps its position in WRFIXUP; while that is non-zero, bytes
 * collect in a buffer, and ENDBLOCK flushes them, seeks back and writes WRCOUNT over the
 * placeholder. There is one WRFIXUP, so blocks cannot nest.
 */
#include "mapwriter/binary.h"

#include <cstring>

#include "common/byteorder.h"
#include "common/failure.h"
#include "common/wrap.h"
#include "format/format.h"

namespace zarn2vokk {

MapWriter::MapWriter(MapSink &out, std::string path, Report &report)
    : sink(out), path_(std::move(path)), report_(report)
{
}

void MapWriter::tooLarge()
{
    const std::string name = sink.name();
    stopRun({Failure::Kind::mapTooLarge, name.empty() ? path_ : name, 0, 0, {}});
}

int32_t MapWriter::position()
{
    const int64_t P = sink.position();
    if (P > INT32_MAX)
        tooLarge();
    return int32_t(P);
}

// Bytes outside a block (the signature, a block's type and reserved field)
// go to the sink at once.
void MapWriter::put(const uint8_t *X, size_t N)
{
    if (N > 0)
        sink.write(X, N);
}

void MapWriter::flushPending()
{
    const size_t N = pendingLen;
    pendingLen = 0;
    put(pending, N);
}

void MapWriter::writeBytesChecked(const uint8_t *X, int32_t N)
{
    Z2V_CHECK(N >= 0, "negative byte count");
    // A block past 2 GiB could not be framed; stop before padding goes wrong.
    if (int64_t(WRCOUNT) + N > INT32_MAX)
        tooLarge();
    const size_t M = size_t(N);
    if (WRFIXUP == 0) {
        put(X, M);
    } else if (pendingLen + M <= bufferSize) {
        if (M > 0)
            std::memcpy(pending + pendingLen, X, M);
        pendingLen += M;
    } else {
        // Pending bytes go first to keep the order. With 65530 pending, 10 more would make 65540,
        // over the 65536 limit, so the buffer is emptied and the 10 start it anew.
        flushPending();
        if (M >= bufferSize) {
            put(X, M);
        } else {
            std::memcpy(pending, X, M);
            pendingLen = M;
        }
    }
    WRCOUNT = add32(WRCOUNT, N);
}

void MapWriter::WRITECHARS(const char *X, int32_t N)
{
    for (int32_t I = 0; I < N; ++I) {
        const uint8_t B = static_cast<uint8_t>(X[I]);
        WRITEBYTES(&B, 1);
    }
}

void MapWriter::WRITEANSISTRING(const std::string &S, int32_t maxLen)
{
    Z2V_CHECK(maxLen >= 0, "negative string field width");
    // A longer string is cut and a shorter one padded with zeros: at width 4, "AB" becomes A, B,
    // 0, 0 and "ABCDE" becomes ABCD, with no closing zero.
    const int32_t len = S.size() < size_t(maxLen) ? int32_t(S.size()) : maxLen;
    for (int32_t I = 0; I < len; ++I)
        WRITECHARS(&S[size_t(I)], 1);
    const char zero = 0;
    for (int32_t I = len; I < maxLen; ++I)
        WRITECHARS(&zero, 1);
}

int32_t BOOLTOINT(bool X) { return X ? 1 : 0; }

void MapWriter::BEGINBLOCK(uint8_t T)
{
    Z2V_CHECK(WRFIXUP == 0, "a block is already open");
    pendingLen = 0;  // nothing can be pending while no block is open
    WRITEBYTES(&T, 1);
    WRITEINT(0);
    // The type and reserved field went straight to the sink because WRFIXUP was still 0, so the
    // sink's position is exactly that of the size field.
    WRFIXUP = position();
    WRITEINT(-1);
    // The placeholder's 4 bytes were counted too; resetting here keeps them out of the block's
    // size.
    WRCOUNT = 0;
}

void MapWriter::ENDBLOCK()
{
    Z2V_CHECK(WRFIXUP != 0, "no block is open");
    // The placeholder itself is still in the buffer or already flushed, so everything must reach
    // the sink before the position is taken and the size patched.
    flushPending();
    const int32_t end = position();
    sink.seek(WRFIXUP);
    uint8_t size[4];
    putLE32(size, uint32_t(WRCOUNT));
    put(size, 4);
    sink.seek(end);
    WRCOUNT = 0;
    WRFIXUP = 0;
}

void MapWriter::WRITEEND()
{
    BEGINBLOCK(BLOCK_END);
    ENDBLOCK();
}

void MapWriter::keepOrigin(RecordOrigin::Kind kind)
{
    // The index advances only while origins is set, so it matches the record's place in the map
    // only if origins was set before the first record.
    origins->push_back({kind, originAuxiliary, recordsOfKind[size_t(kind)]++, originTile});
}

void MemorySink::write(const uint8_t *bytes, size_t n)
{
    if (at_ == bytes_.size()) {
        bytes_.append(reinterpret_cast<const char *>(bytes), n);
    } else {
        if (at_ + n > bytes_.size())
            bytes_.resize(at_ + n);
        std::memcpy(bytes_.data() + at_, bytes, n);
    }
    at_ += n;
}

void MemorySink::seek(int64_t pos)
{
    Z2V_CHECK(pos >= 0 && uint64_t(pos) <= bytes_.size(), "seek past the map's end");
    at_ = size_t(pos);
}

void CountingSink::write(const uint8_t *, size_t n)
{
    at_ += int64_t(n);
    if (at_ > size_)
        size_ = at_;
}

}  // namespace zarn2vokk
