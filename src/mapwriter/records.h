// Writers of the header, texture, panel, item and area records.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

extern int32_t WRPANELS;  // panel records written so far: the id of the next panel

void WRITEHEADER(std::FILE *F, const std::string &NAME, const std::string &AUTHOR,
                 const std::string &DESC, const std::string &MUS, const std::string &SKY,
                 int32_t W, int32_t H);
void WRITETEXTURE(std::FILE *F, const std::string &NAME, uint8_t ANIM);
// Warns on stdout and writes texture id 0 when TEX is not an index of TEXTURES.
void WRITEPANEL(std::FILE *F, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t TEX,
                int32_t TYP, int32_t ALPHA, int32_t FLAGS);
void WRITEITEM(std::FILE *F, int32_t X, int32_t Y, uint8_t TYP, uint8_t FLAGS);
void WRITEAREA(std::FILE *F, int32_t X, int32_t Y, uint8_t TYP, uint8_t DIR);
