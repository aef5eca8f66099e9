#include "convert/writemap.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "convert/outfile.h"
#include "convert/tables.h"
#include "convert/triggers.h"
#include "level/fail.h"
#include "level/level.h"
#include "mapwriter/binary.h"
#include "mapwriter/format.h"
#include "mapwriter/records.h"

namespace {

void PROGRESS(const char *WORD) { std::printf("%s...\n", WORD); }

void WRITEPANELS(std::FILE *F)
{
    PROGRESS("panels");
    BEGINBLOCK(F, BLOCK_PANELS);
    for (Tile &T : TILES) {
        if (!ISWALLKIND(T.T))
            continue;
        T.ID = WRPANELS;
        if (T.DOOR) {
            const Texture &TX = WALLTEXTURE(T);
            WRITEPANEL(F, T.X, T.Y, TX.W, TX.H, TX.ID, PANEL_CLOSEDOOR, 0, TX.FLAGS);
        } else if (T.T >= ZARN_LIFTUP && T.T <= ZARN_LIFTRIGHT) {
            // A lift does not depend on its texture at all.
            WRITEPANEL(F, T.X, T.Y, 16, 16, 0, ZARN2VOKK_WALL[T.T], 0, PANEL_FLAG_HIDE);
        } else if (T.T >= ZARN_WATER && T.T <= ZARN_ACID2) {
            const Texture &TX = WALLTEXTURE(T);
            WRITEPANEL(F, T.X, T.Y, TX.W, TX.H, TX.ID, ZARN2VOKK_WALL[T.T], 0,
                       TX.FLAGS | PANEL_FLAG_WATERTEXTURES);
        } else {
            const Texture &TX = WALLTEXTURE(T);
            WRITEPANEL(F, T.X, T.Y, TX.W, TX.H, TX.ID, ZARN2VOKK_WALL[T.T], 0, TX.FLAGS);
        }
    }
    ENDBLOCK(F);
}

void WRITECONTENT(std::FILE *F)
{
    PROGRESS("magic");
    WRITEBYTES(F, MAP_SIGNATURE, 4);

    PROGRESS("header");
    WRITEHEADER(F, NAME, "", DESC, MUSIC, SKY, WIDTH, HEIGHT);

    if (TEXTURES.size() > 1) {
        PROGRESS("textures");
        BEGINBLOCK(F, BLOCK_TEXTURES);
        for (size_t I = 1; I < TEXTURES.size(); ++I)
            WRITETEXTURE(F, ":" + TEXTURES[I].NAME, 0);
        ENDBLOCK(F);
    }

    if (HAVEPANELS)
        WRITEPANELS(F);

    if (HAVEITEMS) {
        PROGRESS("items");
        BEGINBLOCK(F, BLOCK_ITEMS);
        for (const Tile &T : TILES)
            if (ISITEMKIND(T.T))
                WRITEITEM(F, T.X, T.Y, ZARN2VOKK_ITEM[T.T], 0);
        ENDBLOCK(F);
    }

    if (HAVEAREAS) {
        PROGRESS("areas");
        BEGINBLOCK(F, BLOCK_AREAS);
        for (const Tile &T : TILES) {
            if (T.T >= ZARN_DMPOINT && T.T <= ZARN_BLUETEAMPOINT)
                WRITEAREA(F, T.X, ADD32(T.Y, 12), ZARN2VOKK_AREA[T.T], 0);
            else if (T.T == ZARN_REDFLAG || T.T == ZARN_BLUEFLAG)
                WRITEAREA(F, ADD32(T.X, 8), SUB32(T.Y, 4), ZARN2VOKK_AREA[T.T], 1);
        }
        ENDBLOCK(F);
    }

    WRITETRIGGERS(F);
    WRITEEND(F);
}

} // namespace

void WRITEMAPSTREAM(std::FILE *F, const std::string &FNAME)
{
    WRPATH = FNAME;
    resetWriter();
    WRITECONTENT(F);
}

void WRITEMAP(const std::string &FNAME)
{
    WRPATH = FNAME;
    resetWriter();
    std::FILE *F = openMap(FNAME);
    try {
        WRITECONTENT(F);
        // Progress that cannot be shown is a failed run, so it must fail
        // before the map replaces an older one.
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            stopRun(std::string("standard output: ") + std::strerror(errno != 0 ? errno : EIO));
    } catch (...) {
        abortMap(F);
        throw;
    }
    commitMap(F);
}
