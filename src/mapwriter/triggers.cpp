/*
 * Writes a trigger record in steps that share WRTAG. BEGINTRIGGER writes the head and sets WRTAG
 * to the type, the data writer for that type checks and clears it, and ENDTRIGGER fills the rest
 * of the record with zeros. A type without a data layout goes straight from head to ENDTRIGGER.
 */
#include "mapwriter/triggers.h"

#include "common/byteorder.h"
#include "common/failure.h"
#include "common/wrap.h"
#include "format/format.h"
#include "mapwriter/binary.h"

namespace zarn2vokk {

namespace {

// The data writer that serves WRTAG must be the one being called.
void expectLayout(const MapWriter &M, const Layout &L, const char *WRITER)
{
    // Layouts are compared by address, so types that share a layout object share its writer.
    Z2V_CHECK(triggerDataLayout(M.WRTAG) == &L,
              std::string(WRITER) + " called for trigger type " + std::to_string(M.WRTAG));
}

// A record is assembled in place, in the bytes WRITEINT and WRITEINT16 write.
uint8_t *put32(uint8_t *P, int32_t X) { return putLE32(P, uint32_t(X)); }
uint8_t *put16(uint8_t *P, int32_t X) { return putLE16(P, uint32_t(X)); }

}  // namespace

void BEGINTRIGGER(MapWriter &M, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t ENABLED,
                  int32_t TEXPAN, int32_t TYP, int32_t ACT, int32_t KEYS)
{
    Z2V_CHECK(TYP >= 1 && TYP <= TRIGGER_MAX, "trigger type " + std::to_string(TYP));
    Z2V_CHECK(M.WRTAG == 0, "a trigger record is already open");
    M.noteRecord(RecordOrigin::Kind::trigger);
    // The header's fields, encoded as WRITEINT and WRITEINT16 would, in one write.
    uint8_t B[TRIGGER_HEAD_SIZE];
    // The fields take 4+4+2+2+1+4+1+1+1 = 20 bytes, which B has to hold.
    uint8_t *P = B;
    P = put32(P, X);
    P = put32(P, Y);
    P = put16(P, W);
    P = put16(P, H);
    *P++ = uint8_t(uint32_t(ENABLED));
    P = put32(P, TEXPAN);
    *P++ = uint8_t(uint32_t(TYP));
    *P++ = uint8_t(uint32_t(ACT));
    *P++ = uint8_t(uint32_t(KEYS));
    M.WRITEBYTES(B, int32_t(P - B));
    M.WRTAG = TYP;
}

void EXITTRIGGER(MapWriter &M, const std::string &MAP)
{
    expectLayout(M, EXIT_DATA_LAYOUT, "EXITTRIGGER");
    M.WRITEANSISTRING(MAP, EXIT_MAP_LEN);
    M.WRTAG = 0;
}

void TELEPORTTRIGGER(MapWriter &M, int32_t X, int32_t Y, bool KELT, bool SILENT, int32_t DIR)
{
    expectLayout(M, TELEPORT_DATA_LAYOUT, "TELEPORTTRIGGER");
    M.WRITEINT(X);
    M.WRITEINT(Y);
    const uint8_t B[3] = {uint8_t(BOOLTOINT(KELT)), uint8_t(BOOLTOINT(SILENT)),
                          uint8_t(uint32_t(DIR))};
    M.WRITEBYTES(B, 3);
    M.WRTAG = 0;
}

void DOORTRIGGER(MapWriter &M, int32_t PANELID, bool NOSOUND, bool KELT)
{
    expectLayout(M, DOOR_DATA_LAYOUT, "DOORTRIGGER");
    // The map reader reports an id that is negative or not below the panel count, so this must be
    // the value WRPANELS had just before that panel was written.
    M.WRITEINT(PANELID);
    const uint8_t B[2] = {uint8_t(BOOLTOINT(NOSOUND)), uint8_t(BOOLTOINT(KELT))};
    M.WRITEBYTES(B, 2);
    M.WRTAG = 0;
}

void SWITCHTRIGGER(MapWriter &M, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t WAIT,
                   int32_t COUNT, int32_t MONSTERID, bool RANDOM)
{
    expectLayout(M, SWITCH_DATA_LAYOUT, "SWITCHTRIGGER");
    // 4+4+2+2+2+2+4+1 = 21 bytes; a new field needs a larger array.
    uint8_t B[21];
    uint8_t *P = B;
    P = put32(P, X);
    P = put32(P, Y);
    P = put16(P, W);
    P = put16(P, H);
    P = put16(P, WAIT);
    P = put16(P, COUNT);
    P = put32(P, MONSTERID);
    *P++ = uint8_t(BOOLTOINT(RANDOM));
    M.WRITEBYTES(B, int32_t(P - B));
    M.WRTAG = 0;
}

void DAMAGETRIGGER(MapWriter &M, int32_t DAMAGE, int32_t INTERVAL, int32_t TYP)
{
    expectLayout(M, DAMAGE_DATA_LAYOUT, "DAMAGETRIGGER");
    M.WRITEINT16(DAMAGE);
    M.WRITEINT16(INTERVAL);
    const uint8_t K = uint8_t(uint32_t(TYP));
    M.WRITEBYTES(&K, 1);
    M.WRTAG = 0;
}

void ENDTRIGGER(MapWriter &M)
{
    // WRCOUNT covers the block's content alone, so the remainder is what the current record holds
    // so far: 20 bytes of head plus 6 of door data give 26. This works only if each earlier record
    // in the block was padded to full size.
    const int32_t K = int32_t(uint32_t(M.WRCOUNT) % uint32_t(TRIGGER_RECORD_SIZE));
    Z2V_CHECK(K >= TRIGGER_HEAD_SIZE, "ENDTRIGGER without a trigger header");
    // A type with a layout must have had WRTAG cleared by its data writer; one without still
    // carries its type here, and its data area becomes all zeros.
    Z2V_CHECK(M.WRTAG == 0 || triggerDataLayout(M.WRTAG) == nullptr,
              "trigger type " + std::to_string(M.WRTAG) + " ended without its data");
    static const uint8_t zeros[TRIGGER_RECORD_SIZE] = {};
    M.WRITEBYTES(zeros, TRIGGER_RECORD_SIZE - K);
    Z2V_CHECK(uint32_t(M.WRCOUNT) % uint32_t(TRIGGER_RECORD_SIZE) == 0,
              "trigger block is not a whole number of records");
    M.WRTAG = 0;
}

// Multiplying first keeps the fraction until the end: 10 seconds give 10000 / 28 = 357, where 10 *
// (1000 / 28) would give 350. The product no longer fits 32 bits from 2147484 seconds on.
int32_t SECTOTICK(int32_t SEC) { return mul32(SEC, 1000) / 28; }

}  // namespace zarn2vokk
