// Writers of the 148-byte trigger records: header, one data writer, ENDTRIGGER.
#pragma once
#include <cstdint>
#include <string>

namespace zarn2vokk {

class MapWriter;

void BEGINTRIGGER(MapWriter &M, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t ENABLED,
                  int32_t TEXPAN, int32_t TYP, int32_t ACT, int32_t KEYS);
void EXITTRIGGER(MapWriter &M, const std::string &MAP);
void TELEPORTTRIGGER(MapWriter &M, int32_t X, int32_t Y, bool KELT, bool SILENT, int32_t DIR);
void DOORTRIGGER(MapWriter &M, int32_t PANELID, bool NOSOUND, bool KELT);
void SWITCHTRIGGER(MapWriter &M, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t WAIT,
                   int32_t COUNT, int32_t MONSTERID, bool RANDOM);
void DAMAGETRIGGER(MapWriter &M, int32_t DAMAGE, int32_t INTERVAL, int32_t TYP);
void ENDTRIGGER(MapWriter &M);

// Game ticks in SEC seconds: SEC * 1000 / 28, truncated toward zero. A product
// beyond 32 bits wraps as two's complement before the division, so any SEC
// gives a defined result (INT32_MIN gives 0).
int32_t SECTOTICK(int32_t SEC);

}  // namespace zarn2vokk
