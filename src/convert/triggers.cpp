#include "convert/triggers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "convert/tables.h"
#include "level/fail.h"
#include "level/level.h"
#include "level/rectindex.h"
#include "mapwriter/binary.h"
#include "mapwriter/format.h"
#include "mapwriter/triggers.h"

int32_t WRX = 0;

int32_t UNITSTOPIXELS(float V)
{
    const double D = std::nearbyint(double(V) * 16.0);  // ties to even
    if (!(D >= -2147483648.0))
        return INT32_MIN;
    if (D > 2147483647.0)
        return INT32_MAX;
    return int32_t(D);
}

namespace {

constexpr int32_t CELL = 32;  // width of a switch cell and of a timer column

struct Rect {
    int32_t X, Y, W, H;
};

Rect target(const Tile &T) { return {T.X0(), T.Y0(), SUB32(T.X1(), T.X0()), SUB32(T.Y1(), T.Y0())}; }

bool zeroTarget(const Tile &J)
{
    const TriggerFields &G = J.fields();
    return G.X0 == 0 && G.Y0 == 0 && G.X1 == 0 && G.Y1 == 0;
}

// What one run of WRITETRIGGERS looks up, built when the pass starts and
// gone when it ends, so that every conversion starts from nothing.
struct TriggerPass {
    std::FILE *F;
    // The tiles the pass works through, found in one walk over the level:
    // the triggers, the switch walls and the door walls.
    std::vector<uint32_t> triggers, switchWalls, doorWallTiles;
    // Door walls by their wall rectangles.
    RectIndex doorWalls;
    // Every tile by its target rectangle, built on the first damage trigger
    // that needs it.
    RectIndex targets;
    bool haveTargets = false;
    // Tiles whose target rectangle is (0, 0, 0, 0), as every wall, item and
    // area point has: counted rather than indexed, since all of them match alike.
    size_t zeroTargets = 0;
    // The door walls of the trigger being converted; each door case fills it
    // and walks it, and nothing inside that walk queries again.
    std::vector<uint32_t> doorHits;
};

void gatherTiles(TriggerPass &P)
{
    Z2V_CHECK(TILES.size() < UINT32_MAX, "too many tiles to index");
    for (size_t I = 0; I < TILES.size(); ++I) {
        const Tile &J = TILES[I];
        if (ISTRIGGERKIND(J.T))
            P.triggers.push_back(uint32_t(I));
        if (J.SWITCH)
            P.switchWalls.push_back(uint32_t(I));
        if (J.DOOR)
            P.doorWallTiles.push_back(uint32_t(I));
    }
    P.doorWalls.reserve(P.doorWallTiles.size());
    for (const uint32_t I : P.doorWallTiles) {
        const Tile &J = TILES[I];
        const Texture &TX = WALLTEXTURE(J);
        P.doorWalls.add(I, J.X, J.Y, TX.W, TX.H);
    }
    P.doorWalls.seal();
}

const RectIndex &targetIndex(TriggerPass &P)
{
    if (!P.haveTargets) {
        // Only tiles with trigger fields can have a target rectangle other
        // than (0, 0, 0, 0).
        std::vector<uint32_t> withFields;
        for (size_t I = 0; I < TILES.size(); ++I)
            if (TILES[I].trig != 0)
                withFields.push_back(uint32_t(I));
        P.zeroTargets = TILES.size() - withFields.size();
        P.targets.reserve(withFields.size());
        for (const uint32_t I : withFields) {
            const Tile &J = TILES[I];
            if (zeroTarget(J)) {
                ++P.zeroTargets;
            } else {
                const Rect R = target(J);
                P.targets.add(I, R.X, R.Y, R.W, R.H);
            }
        }
        P.targets.seal();
        P.haveTargets = true;
    }
    return P.targets;
}

// The door walls that R overlaps, in tile order.
const std::vector<uint32_t> &doorWallsIn(TriggerPass &P, const Rect &R)
{
    P.doorWalls.query(R.X, R.Y, R.W, R.H, P.doorHits);
    return P.doorHits;
}

// Records of this converter all carry no texture panel and need no keys.
void head(std::FILE *F, const Rect &A, int32_t ENABLED, int32_t TYP, int32_t ACT)
{
    BEGINTRIGGER(F, A.X, A.Y, A.W, A.H, ENABLED, -1, TYP, ACT, 0);
}

void pressData(std::FILE *F, const Rect &T, int32_t WAIT, bool RANDOM = false)
{
    SWITCHTRIGGER(F, T.X, T.Y, T.W, T.H, WAIT, 1, 0, RANDOM);
    ENDTRIGGER(F);
}

// An auxiliary record: enabled, no activation, switch data.
void aux(std::FILE *F, const Rect &A, int32_t TYP, const Rect &T, int32_t WAIT)
{
    head(F, A, 1, TYP, 0);
    pressData(F, T, WAIT);
}

int32_t cellX(int32_t D) { return MUL32(CELL, D); }

void doorCase(TriggerPass &P, const Tile &T, const Rect &AREA, int32_t ACT)
{
    std::FILE *F = P.F;
    for (const uint32_t I : doorWallsIn(P, target(T))) {
        const Tile &J = TILES[I];
        Z2V_CHECK(J.ID >= 0 && (!J.SWITCH || J.DID >= 0), "door wall without its panel id");
        head(F, AREA, 1, J.SWITCH ? TRIGGER_PRESS : ZARN2VOKK_TRIG[T.S], ACT);
        if (!J.SWITCH) {
            DOORTRIGGER(F, J.ID, false, false);
            ENDTRIGGER(F);
        } else {
            // The switch cell's close row (-16) or open row (-32).
            const int32_t D = cellX(J.DID);
            pressData(F, {D, T.S == ZARN_CLOSEDOOR ? -16 : -32, CELL, 16}, 0);
        }
    }
}

void timedDoor(TriggerPass &P, const Tile &T, const Rect &AREA, int32_t ACT)
{
    std::FILE *F = P.F;
    const int32_t N = T.S == ZARN_DOOR ? 0 : T.S - 100;
    const int32_t C = WRX, C16 = ADD32(WRX, 16);
    const Rect ENTRY = {C, -80, 16, 16};
    head(F, AREA, 1, TRIGGER_PRESS, ACT);
    pressData(F, {C, -80, CELL, 16}, 0);
    aux(F, ENTRY, TRIGGER_PRESS, {C, -64, CELL, 32}, 0);  // entry press
    aux(F, {C16, -80, 16, 16}, TRIGGER_OFF, ENTRY, 0);    // lock
    for (const uint32_t I : doorWallsIn(P, target(T)))
        if (const Tile &J = TILES[I]; J.SWITCH)
            aux(F, {C, -64, 16, 16}, TRIGGER_PRESS, {cellX(J.DID), -32, CELL, 32}, 0);
    aux(F, {C, -48, 16, 16}, TRIGGER_PRESS, {C, -64, CELL, 16}, SECTOTICK(N));  // delayed press
    aux(F, {C16, -48, 16, 16}, TRIGGER_ON, ENTRY, SECTOTICK(N));            // unlock
    WRX = ADD32(WRX, CELL);
}

// The products are compared exactly, before the area is rounded.
bool ownArea(const Tile &T)
{
    const Rect R = target(T);
    return T.X == T.X0() && T.Y == T.Y0() && double(T.SX()) * 16.0 == double(R.W) &&
           double(T.SY()) * 16.0 == double(R.H);
}

// The other tiles whose target rectangle the press of a damage trigger with
// a separate zone takes in. The tile itself is among those the index and
// the zero rectangles give exactly when the press takes in its own target
// rectangle, whether that one is indexed or counted as a zero rectangle.
size_t pressOverlaps(TriggerPass &P, const Tile &T)
{
    const Rect R = target(T);
    size_t lines = targetIndex(P).count(T.X0(), T.Y0(), 16, 16);
    if (ISCOLLIDE(T.X0(), T.Y0(), 16, 16, 0, 0, 0, 0))
        lines += P.zeroTargets;
    if (ISCOLLIDE(T.X0(), T.Y0(), 16, 16, R.X, R.Y, R.W, R.H))
        --lines;
    return lines;
}

void damageCase(TriggerPass &P, const Tile &T, const Rect &AREA, int32_t ACT)
{
    std::FILE *F = P.F;
    const Rect R = target(T);
    if (ownArea(T)) {
        head(F, {T.X, T.Y, R.W, R.H}, 1, TRIGGER_DAMAGE, ACT);
        DAMAGETRIGGER(F, 666, 0, 0);
        ENDTRIGGER(F);
        return;
    }
    head(F, AREA, 1, TRIGGER_PRESS, ACT);
    pressData(F, {T.X0(), T.Y0(), 16, 16}, 0);
    head(F, R, 1, TRIGGER_DAMAGE, 0);
    DAMAGETRIGGER(F, 999, 0, 0);
    ENDTRIGGER(F);
    // One line per other tile whose target rectangle the press takes in; the
    // lines are all alike, so only their number matters.
    const size_t lines = pressOverlaps(P, T);
    for (size_t I = 0; I < lines; ++I)
        // "waring: " is how this message has always been spelled; scripts match it.
        std::printf("waring: trigger damage may activate triggers at %dx%d\n", int(T.X0()),
                    int(T.Y0()));
}

void convertTrigger(TriggerPass &P, const Tile &T)
{
    std::FILE *F = P.F;
    const Rect AREA = {T.X, T.Y, UNITSTOPIXELS(T.SX()), UNITSTOPIXELS(T.SY())};
    const int32_t ACT = ZARN2VOKK_ACT[T.T];
    const int32_t S = T.S;
    if (!ISKNOWNTRIGGER(S)) {
        std::printf("warning: unknown ZARN trigger %d\n", int(S));
    } else if (S == ZARN_EXIT) {
        head(F, AREA, 1, TRIGGER_EXIT, ACT);
        EXITTRIGGER(F, "");
        ENDTRIGGER(F);
    } else if (S == ZARN_TELEPORT) {
        head(F, AREA, 1, TRIGGER_TELEPORT, ACT);
        TELEPORTTRIGGER(F, T.X0(), ADD32(T.Y0(), 32), true, false, 0);
        ENDTRIGGER(F);
    } else if (S == ZARN_CLOSEDOOR || S == ZARN_OPENDOOR) {
        doorCase(P, T, AREA, ACT);
    } else if (ISTIMEDDOOR(S)) {
        timedDoor(P, T, AREA, ACT);
    } else if (S == ZARN_RANDOM || S == ZARN_EXTENDER || S == ZARN_SWITCH ||
               ISDELAYEDEXTENDER(S)) {
        const bool DELAYED = ISDELAYEDEXTENDER(S);
        head(F, AREA, 1, DELAYED ? TRIGGER_PRESS : ZARN2VOKK_TRIG[S], ACT);
        pressData(F, target(T), SECTOTICK(DELAYED ? S - 500 : 0), S == ZARN_RANDOM);
    } else {
        damageCase(P, T, AREA, ACT);
    }
}

} // namespace

bool ISKNOWNTRIGGER(int32_t S)
{
    return (S >= ZARN_CLOSEDOOR && S <= ZARN_EXIT) || ISTIMEDDOOR(S) || ISDELAYEDEXTENDER(S);
}

std::vector<size_t> DAMAGEPRESSWARNINGS()
{
    std::vector<size_t> lines(TILES.size(), 0);
    TriggerPass P{nullptr, {}, {}, {}, {}, {}, false, 0, {}};
    for (size_t I = 0; I < TILES.size(); ++I) {
        const Tile &T = TILES[I];
        if (ISTRIGGERKIND(T.T) && T.S == ZARN_DAMAGE && !ownArea(T))
            lines[I] = pressOverlaps(P, T);
    }
    return lines;
}

void WRITETRIGGERS(std::FILE *F)
{
    // Timer columns are laid out afresh for every map.
    WRX = 0;
    if (!HAVETRIGGERS)
        return;
    std::printf("triggers...\n");
    TriggerPass P{F, {}, {}, {}, {}, {}, false, 0, {}};
    gatherTiles(P);
    BEGINBLOCK(F, BLOCK_TRIGGERS);
    for (const uint32_t I : P.triggers)
        convertTrigger(P, TILES[I]);
    for (const uint32_t I : P.switchWalls) {
        const Tile &J = TILES[I];
        const int32_t D = cellX(J.DID), D16 = ADD32(D, 16);
        aux(F, {D16, -32, 16, 32}, TRIGGER_ONOFF, {D, -32, 16, 32}, 0);  // toggle
        head(F, {D, -32, 16, 16}, 1, TRIGGER_OPENDOOR, 0);                // open spot
        DOORTRIGGER(F, J.ID, false, false);
        ENDTRIGGER(F);
        // Cells start closed, like their door panels: the close spot waits disabled.
        head(F, {D, -16, 16, 16}, 0, TRIGGER_CLOSETRAP, 0);
        DOORTRIGGER(F, J.ID, false, false);
        ENDTRIGGER(F);
    }
    ENDBLOCK(F);
}
