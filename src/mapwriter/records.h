// Writers of the header, texture, panel, item and area records.
#pragma once
#include <cstdint>
#include <string>

namespace zarn2vokk {

class MapWriter;

void WRITEHEADER(MapWriter &M, const std::string &NAME, const std::string &AUTHOR,
                 const std::string &DESC, const std::string &MUS, const std::string &SKY, int32_t W,
                 int32_t H);
void WRITETEXTURE(MapWriter &M, const std::string &NAME, uint8_t ANIM);
// Warns and writes texture id 0 when TEX is not below textureCount, the number
// of the level's texture entries.
void WRITEPANEL(MapWriter &M, size_t textureCount, int32_t X, int32_t Y, int32_t W, int32_t H,
                int32_t TEX, int32_t TYP, int32_t ALPHA, int32_t FLAGS);
void WRITEITEM(MapWriter &M, int32_t X, int32_t Y, uint8_t TYP, uint8_t FLAGS);
void WRITEAREA(MapWriter &M, int32_t X, int32_t Y, uint8_t TYP, uint8_t DIR);

}  // namespace zarn2vokk
