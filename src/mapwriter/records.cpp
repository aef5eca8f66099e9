/*
 * Writes the map's plain records field by field, in the order and widths in which they are stored,
 * so calls cannot be swapped. WRITEHEADER opens and closes its own block, while the others append
 * one record and leave the block to the caller. Panels, items and areas also note their origin.
 */
#include "mapwriter/records.h"

#include <cstdio>

#include "common/report.h"
#include "common/wrap.h"
#include "format/format.h"
#include "mapwriter/binary.h"

namespace zarn2vokk {

void WRITEHEADER(MapWriter &M, const std::string &NAME, const std::string &AUTHOR,
                 const std::string &DESC, const std::string &MUS, const std::string &SKY, int32_t W,
                 int32_t H)
{
    M.BEGINBLOCK(BLOCK_HEADER);
    M.WRITEANSISTRING(NAME, HEADER_NAME_LEN);
    M.WRITEANSISTRING(AUTHOR, HEADER_AUTHOR_LEN);
    M.WRITEANSISTRING(DESC, HEADER_DESC_LEN);
    M.WRITEANSISTRING(MUS, HEADER_MUSIC_LEN);
    M.WRITEANSISTRING(SKY, HEADER_SKY_LEN);
    // Only the low 16 bits are kept, so a width of 70000 would be stored as 4464.
    M.WRITEINT16(W);
    M.WRITEINT16(H);
    M.ENDBLOCK();
}

void WRITETEXTURE(MapWriter &M, const std::string &NAME, uint8_t ANIM)
{
    M.WRITEANSISTRING(NAME, TEXTURE_NAME_LEN);
    M.WRITEBYTES(&ANIM, 1);
}

void WRITEPANEL(MapWriter &M, size_t textureCount, int32_t X, int32_t Y, int32_t W, int32_t H,
                int32_t TEX, int32_t TYP, int32_t ALPHA, int32_t FLAGS)
{
    // With a textureCount of 3, ids 0 to 2 pass; with 0, even id 0 draws the warning.
    if (TEX < 0 || size_t(TEX) >= textureCount) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "warning: panel %d [%dx%d:%dx%d:typ=%d] have invalid texture id %d",
                      int(M.WRPANELS), int(X), int(Y), int(W), int(H), int(TYP), int(TEX));
        M.report().line(line);
        TEX = 0;
    }
    M.noteRecord(RecordOrigin::Kind::panel);
    M.WRITEINT(X);
    M.WRITEINT(Y);
    M.WRITEINT16(W);
    M.WRITEINT16(H);
    M.WRITEINT16(TEX);
    M.WRITEINT16(TYP);
    const uint8_t lastBytes[2] = {uint8_t(uint32_t(ALPHA)), uint8_t(uint32_t(FLAGS))};
    M.WRITEBYTES(lastBytes, 2);
    // Advanced last, so the warning above shows this panel's own id. A caller that needs the id
    // must read WRPANELS before the call.
    M.WRPANELS = add32(M.WRPANELS, 1);
}

void WRITEITEM(MapWriter &M, int32_t X, int32_t Y, uint8_t TYP, uint8_t FLAGS)
{
    M.noteRecord(RecordOrigin::Kind::item);
    M.WRITEINT(X);
    M.WRITEINT(Y);
    const uint8_t lastBytes[2] = {TYP, FLAGS};
    M.WRITEBYTES(lastBytes, 2);
}

void WRITEAREA(MapWriter &M, int32_t X, int32_t Y, uint8_t TYP, uint8_t DIR)
{
    M.noteRecord(RecordOrigin::Kind::area);
    M.WRITEINT(X);
    M.WRITEINT(Y);
    const uint8_t lastBytes[2] = {TYP, DIR};
    M.WRITEBYTES(lastBytes, 2);
}

}  // namespace zarn2vokk
