#include "mapwriter/triggers.h"

#include "level/fail.h"
#include "level/level.h"
#include "mapwriter/binary.h"
#include "mapwriter/format.h"

int32_t WRTAG = 0;

namespace {

// The data writer that serves WRTAG must be the one being called.
void expectLayout(const Layout &L, const char *WRITER)
{
    Z2V_CHECK(triggerDataLayout(WRTAG) == &L,
              std::string(WRITER) + " called for trigger type " + std::to_string(WRTAG));
}

// Little-endian encodings into a record being assembled, the bytes that
// WRITEINT and WRITEINT16 write.
uint8_t *put32(uint8_t *P, int32_t X)
{
    const uint32_t U = static_cast<uint32_t>(X);
    P[0] = uint8_t(U);
    P[1] = uint8_t(U >> 8);
    P[2] = uint8_t(U >> 16);
    P[3] = uint8_t(U >> 24);
    return P + 4;
}

uint8_t *put16(uint8_t *P, int32_t X)
{
    const uint32_t U = static_cast<uint32_t>(X);
    P[0] = uint8_t(U);
    P[1] = uint8_t(U >> 8);
    return P + 2;
}

} // namespace

void BEGINTRIGGER(std::FILE *F, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t ENABLED,
                  int32_t TEXPAN, int32_t TYP, int32_t ACT, int32_t KEYS)
{
    Z2V_CHECK(TYP >= 1 && TYP <= TRIGGER_MAX, "trigger type " + std::to_string(TYP));
    Z2V_CHECK(WRTAG == 0, "a trigger record is already open");
    // The header's fields, encoded as WRITEINT and WRITEINT16 would, in one write.
    uint8_t B[TRIGGER_HEAD_SIZE];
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
    WRITEBYTES(F, B, int32_t(P - B));
    WRTAG = TYP;
}

void EXITTRIGGER(std::FILE *F, const std::string &MAP)
{
    expectLayout(EXIT_DATA_LAYOUT, "EXITTRIGGER");
    WRITEANSISTRING(F, MAP, EXIT_MAP_LEN);
    WRTAG = 0;
}

void TELEPORTTRIGGER(std::FILE *F, int32_t X, int32_t Y, bool KELT, bool SILENT, int32_t DIR)
{
    expectLayout(TELEPORT_DATA_LAYOUT, "TELEPORTTRIGGER");
    WRITEINT(F, X);
    WRITEINT(F, Y);
    const uint8_t B[3] = {uint8_t(BOOLTOINT(KELT)), uint8_t(BOOLTOINT(SILENT)),
                          uint8_t(uint32_t(DIR))};
    WRITEBYTES(F, B, 3);
    WRTAG = 0;
}

void DOORTRIGGER(std::FILE *F, int32_t PANELID, bool NOSOUND, bool KELT)
{
    expectLayout(DOOR_DATA_LAYOUT, "DOORTRIGGER");
    WRITEINT(F, PANELID);
    const uint8_t B[2] = {uint8_t(BOOLTOINT(NOSOUND)), uint8_t(BOOLTOINT(KELT))};
    WRITEBYTES(F, B, 2);
    WRTAG = 0;
}

void SWITCHTRIGGER(std::FILE *F, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t WAIT,
                   int32_t COUNT, int32_t MONSTERID, bool RANDOM)
{
    expectLayout(SWITCH_DATA_LAYOUT, "SWITCHTRIGGER");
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
    WRITEBYTES(F, B, int32_t(P - B));
    WRTAG = 0;
}

void DAMAGETRIGGER(std::FILE *F, int32_t DAMAGE, int32_t INTERVAL, int32_t TYP)
{
    expectLayout(DAMAGE_DATA_LAYOUT, "DAMAGETRIGGER");
    WRITEINT16(F, DAMAGE);
    WRITEINT16(F, INTERVAL);
    const uint8_t K = uint8_t(uint32_t(TYP));
    WRITEBYTES(F, &K, 1);
    WRTAG = 0;
}

void ENDTRIGGER(std::FILE *F)
{
    const int32_t K = int32_t(uint32_t(WRCOUNT) % uint32_t(TRIGGER_RECORD_SIZE));
    Z2V_CHECK(K >= TRIGGER_HEAD_SIZE, "ENDTRIGGER without a trigger header");
    Z2V_CHECK(WRTAG == 0 || triggerDataLayout(WRTAG) == nullptr,
              "trigger type " + std::to_string(WRTAG) + " ended without its data");
    static const uint8_t ZEROS[TRIGGER_RECORD_SIZE] = {};
    WRITEBYTES(F, ZEROS, TRIGGER_RECORD_SIZE - K);
    Z2V_CHECK(uint32_t(WRCOUNT) % uint32_t(TRIGGER_RECORD_SIZE) == 0,
              "trigger block is not a whole number of records");
    WRTAG = 0;
}

int32_t SECTOTICK(int32_t SEC) { return MUL32(SEC, 1000) / 28; }
