/*
 * Writes a converted level out as one map, part after part in a fixed order, through a single
 * MapWriter. The panel pass runs before the trigger pass because it stores in each wall tile the
 * panel id that door triggers later put in their records. Before a panel, item or area record goes
 * out, originTile is set to its tile's index, so that the record can be traced back to that tile.
 */
#include "convert/writemap.h"

#include "analysis/warnings.h"
#include "convert/tables.h"
#include "convert/triggers.h"
#include "format/format.h"
#include "level/level.h"
#include "mapwriter/binary.h"
#include "mapwriter/records.h"

namespace zarn2vokk {

namespace {

void progress(MapWriter &W, const char *line) { W.report().line(line); }

void writePanels(Level &L, MapWriter &W)
{
    progress(W, "panels...");
    W.BEGINBLOCK(BLOCK_PANELS);
    const size_t N = L.TEXTURES.size();
    for (Tile &T : L.TILES) {
        if (!isWallKind(T.T))
            continue;
        // Read before WRITEPANEL, so that the counter still stands for this panel; writeTriggers
        // copies the id into the door records.
        T.ID = W.WRPANELS;
        // The subtraction gives the tile's index only because T is a reference into TILES; a
        // copied loop variable would break it.
        W.originTile = uint32_t(&T - L.TILES.data());
        if (T.DOOR) {
            const Texture &tex = L.wallTexture(T);
            WRITEPANEL(W, N, T.X, T.Y, tex.W, tex.H, tex.ID, PANEL_CLOSEDOOR, 0, tex.FLAGS);
        } else if (T.T >= ZARN_LIFTUP && T.T <= ZARN_LIFTRIGHT) {
            // A lift does not depend on its texture at all.
            WRITEPANEL(W, N, T.X, T.Y, 16, 16, 0, ZARN2VOKK_WALL[T.T], 0, PANEL_FLAG_HIDE);
        } else if (T.T >= ZARN_WATER && T.T <= ZARN_ACID2) {
            const Texture &tex = L.wallTexture(T);
            WRITEPANEL(W, N, T.X, T.Y, tex.W, tex.H, tex.ID, ZARN2VOKK_WALL[T.T], 0,
                       tex.FLAGS | PANEL_FLAG_WATERTEXTURES);
        } else {
            const Texture &tex = L.wallTexture(T);
            WRITEPANEL(W, N, T.X, T.Y, tex.W, tex.H, tex.ID, ZARN2VOKK_WALL[T.T], 0, tex.FLAGS);
        }
    }
    W.ENDBLOCK();
}

}  // namespace

void WRITEMAP(Level &L, MapWriter &W)
{
    progress(W, "magic...");
    W.WRITEBYTES(MAP_SIGNATURE, 4);

    progress(W, "header...");
    WRITEHEADER(W, L.NAME, "", L.DESC, L.MUSIC, L.SKY, L.WIDTH, L.HEIGHT);

    // Entry 0 is the built-in one and gets no record, so a list of size 1 writes no block.
    if (L.TEXTURES.size() > 1) {
        progress(W, "textures...");
        W.BEGINBLOCK(BLOCK_TEXTURES);
        for (size_t I = 1; I < L.TEXTURES.size(); ++I)
            WRITETEXTURE(W, ":" + L.TEXTURES[I].NAME, 0);
        W.ENDBLOCK();
    }

    if (L.HAVEPANELS)
        writePanels(L, W);

    if (L.HAVEITEMS) {
        progress(W, "items...");
        W.BEGINBLOCK(BLOCK_ITEMS);
        for (const Tile &T : L.TILES)
            if (isItemKind(T.T)) {
                W.originTile = uint32_t(&T - L.TILES.data());
                WRITEITEM(W, T.X, T.Y, ZARN2VOKK_ITEM[T.T], 0);
            }
        W.ENDBLOCK();
    }

    if (L.HAVEAREAS) {
        progress(W, "areas...");
        W.BEGINBLOCK(BLOCK_AREAS);
        for (const Tile &T : L.TILES) {
            W.originTile = uint32_t(&T - L.TILES.data());
            // Areas are shifted from the tile's position: at tile (32, 48) a point is written at
            // (32, 60) and a flag at (40, 44).
            if (T.T >= ZARN_DMPOINT && T.T <= ZARN_BLUETEAMPOINT)
                WRITEAREA(W, T.X, add32(T.Y, 12), ZARN2VOKK_AREA[T.T], 0);
            else if (T.T == ZARN_REDFLAG || T.T == ZARN_BLUEFLAG)
                WRITEAREA(W, add32(T.X, 8), sub32(T.Y, 4), ZARN2VOKK_AREA[T.T], 1);
        }
        W.ENDBLOCK();
    }

    writeTriggers(L, W);
    W.WRITEEND();
}

}  // namespace zarn2vokk
