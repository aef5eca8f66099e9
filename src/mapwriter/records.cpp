#include "mapwriter/records.h"

#include "level/level.h"
#include "mapwriter/binary.h"
#include "mapwriter/format.h"

int32_t WRPANELS = 0;

// The level's NAME, DESC and SKY are in scope here, so the parameters that
// carry the record's own values are named apart from them.
void WRITEHEADER(std::FILE *F, const std::string &MAPNAME, const std::string &AUTHOR,
                 const std::string &MAPDESC, const std::string &MUS, const std::string &MAPSKY,
                 int32_t W, int32_t H)
{
    BEGINBLOCK(F, BLOCK_HEADER);
    WRITEANSISTRING(F, MAPNAME, HEADER_NAME_LEN);
    WRITEANSISTRING(F, AUTHOR, HEADER_AUTHOR_LEN);
    WRITEANSISTRING(F, MAPDESC, HEADER_DESC_LEN);
    WRITEANSISTRING(F, MUS, HEADER_MUSIC_LEN);
    WRITEANSISTRING(F, MAPSKY, HEADER_SKY_LEN);
    WRITEINT16(F, W);
    WRITEINT16(F, H);
    ENDBLOCK(F);
}

void WRITETEXTURE(std::FILE *F, const std::string &TEXNAME, uint8_t ANIM)
{
    WRITEANSISTRING(F, TEXNAME, TEXTURE_NAME_LEN);
    WRITEBYTES(F, &ANIM, 1);
}

void WRITEPANEL(std::FILE *F, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t TEX,
                int32_t TYP, int32_t ALPHA, int32_t FLAGS)
{
    if (TEX < 0 || size_t(TEX) >= TEXTURES.size()) {
        std::printf("warning: panel %d [%dx%d:%dx%d:typ=%d] have invalid texture id %d\n",
                    int(WRPANELS), int(X), int(Y), int(W), int(H), int(TYP), int(TEX));
        TEX = 0;
    }
    WRITEINT(F, X);
    WRITEINT(F, Y);
    WRITEINT16(F, W);
    WRITEINT16(F, H);
    WRITEINT16(F, TEX);
    WRITEINT16(F, TYP);
    const uint8_t lastBytes[2] = {uint8_t(uint32_t(ALPHA)), uint8_t(uint32_t(FLAGS))};
    WRITEBYTES(F, lastBytes, 2);
    WRPANELS = ADD32(WRPANELS, 1);
}

void WRITEITEM(std::FILE *F, int32_t X, int32_t Y, uint8_t TYP, uint8_t FLAGS)
{
    WRITEINT(F, X);
    WRITEINT(F, Y);
    const uint8_t lastBytes[2] = {TYP, FLAGS};
    WRITEBYTES(F, lastBytes, 2);
}

void WRITEAREA(std::FILE *F, int32_t X, int32_t Y, uint8_t TYP, uint8_t DIR)
{
    WRITEINT(F, X);
    WRITEINT(F, Y);
    const uint8_t lastBytes[2] = {TYP, DIR};
    WRITEBYTES(F, lastBytes, 2);
}
