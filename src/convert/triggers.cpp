#include "convert/triggers.h"

#include <cmath>
#include <optional>
#include <vector>

#include "analysis/warnings.h"
#include "convert/tables.h"
#include "common/failure.h"
#include "level/level.h"
#include "level/doorwalls.h"
#include "mapwriter/binary.h"
#include "format/format.h"
#include "mapwriter/triggers.h"

namespace zarn2vokk {

int32_t unitsToPixels(float V)
{
    const double D = std::nearbyint(double(V) * 16.0);  // ties to even
    if (!(D >= -2147483648.0))
        return INT32_MIN;
    if (D > 2147483647.0)
        return INT32_MAX;
    return int32_t(D);
}

namespace {

constexpr int32_t cellWidth = 32;  // width of a switch cell and of a timer column

// What one run of writeTriggers works with, built when the pass starts and
// gone when it ends, so that every conversion starts from nothing.
struct TriggerPass {
    const Level &L;
    MapWriter &M;
    // The tiles the pass works through, found in one walk over the level:
    // the triggers and the switch walls.
    std::vector<uint32_t> triggers, switchWalls;
    DoorWalls doorWalls;
    // Every tile by its target rectangle, built on the first damage trigger
    // that needs it.
    std::optional<TargetIndex> targets;
    // The door walls of the trigger being converted; each door case fills it
    // and walks it, and nothing inside that walk queries again.
    std::vector<uint32_t> doorHits;
    int32_t WRX = 0;  // left X of the next free timer column

    TriggerPass(const Level &level, MapWriter &writer)
        : L(level), M(writer), doorWalls(level, false)
    {
        for (size_t I = 0; I < L.TILES.size(); ++I) {
            const Tile &J = L.TILES[I];
            if (isTriggerKind(J.T))
                triggers.push_back(uint32_t(I));
            if (J.SWITCH)
                switchWalls.push_back(uint32_t(I));
        }
    }
};

const TargetIndex &targetIndex(const Level &L, std::optional<TargetIndex> &targets)
{
    if (!targets)
        targets.emplace(L);
    return *targets;
}

// The door walls that R overlaps, in tile order.
const std::vector<uint32_t> &doorWallsIn(TriggerPass &P, const Rect &R)
{
    P.doorWalls.query(R, P.doorHits);
    return P.doorHits;
}

// Records of this converter all carry no texture panel and need no keys.
void head(MapWriter &M, const Rect &A, int32_t ENABLED, int32_t TYP, int32_t act)
{
    BEGINTRIGGER(M, A.X, A.Y, A.W, A.H, ENABLED, -1, TYP, act, 0);
}

void pressData(MapWriter &M, const Rect &T, int32_t WAIT, bool RANDOM = false)
{
    SWITCHTRIGGER(M, T.X, T.Y, T.W, T.H, WAIT, 1, 0, RANDOM);
    ENDTRIGGER(M);
}

// An auxiliary record: enabled, no activation, switch data.
void aux(MapWriter &M, const Rect &A, int32_t TYP, const Rect &T, int32_t WAIT)
{
    head(M, A, 1, TYP, 0);
    pressData(M, T, WAIT);
}

int32_t cellX(int32_t D) { return mul32(cellWidth, D); }

void doorCase(TriggerPass &P, const Tile &T, const Rect &area, int32_t act)
{
    MapWriter &M = P.M;
    const Level &L = P.L;
    for (const uint32_t I : doorWallsIn(P, L.targetOf(T))) {
        const Tile &J = L.TILES[I];
        Z2V_CHECK(J.ID >= 0 && (!J.SWITCH || J.DID >= 0), "door wall without its panel id");
        head(M, area, 1, J.SWITCH ? TRIGGER_PRESS : ZARN2VOKK_TRIG[T.S], act);
        if (!J.SWITCH) {
            DOORTRIGGER(M, J.ID, false, false);
            ENDTRIGGER(M);
        } else {
            // The switch cell's close row (-16) or open row (-32).
            const int32_t D = cellX(J.DID);
            pressData(M, {D, T.S == ZARN_CLOSEDOOR ? -16 : -32, cellWidth, 16}, 0);
        }
    }
}

void timedDoor(TriggerPass &P, const Tile &T, const Rect &area, int32_t act)
{
    MapWriter &M = P.M;
    const Level &L = P.L;
    const int32_t N = T.S == ZARN_DOOR ? 0 : T.S - 100;
    const int32_t C = P.WRX, c16 = add32(P.WRX, 16);
    const Rect entry = {C, -80, 16, 16};
    head(M, area, 1, TRIGGER_PRESS, act);
    pressData(M, {C, -80, cellWidth, 16}, 0);
    // The rest is the door's timer, in its own column.
    M.originAuxiliary = true;
    aux(M, entry, TRIGGER_PRESS, {C, -64, cellWidth, 32}, 0);  // entry press
    aux(M, {c16, -80, 16, 16}, TRIGGER_OFF, entry, 0);         // lock
    for (const uint32_t I : doorWallsIn(P, L.targetOf(T)))
        if (const Tile &J = L.TILES[I]; J.SWITCH)
            aux(M, {C, -64, 16, 16}, TRIGGER_PRESS, {cellX(J.DID), -32, cellWidth, 32}, 0);
    aux(M, {C, -48, 16, 16}, TRIGGER_PRESS, {C, -64, cellWidth, 16},
        SECTOTICK(N));                                            // delayed press
    aux(M, {c16, -48, 16, 16}, TRIGGER_ON, entry, SECTOTICK(N));  // unlock
    M.originAuxiliary = false;
    P.WRX = add32(P.WRX, cellWidth);
}

// The products are compared exactly, before the area is rounded.
bool ownArea(const Level &L, const Tile &T)
{
    const TriggerFields &G = L.fields(T);
    const Rect R = L.targetOf(T);
    return T.X == G.X0 && T.Y == G.Y0 && double(G.SX) * 16.0 == double(R.W) &&
           double(G.SY) * 16.0 == double(R.H);
}

// The other tiles whose target rectangle the press of a damage trigger with
// a separate zone takes in. The tile itself is among those the index and
// the zero rectangles give exactly when the press takes in its own target
// rectangle, whether that one is indexed or counted as a zero rectangle.
size_t pressOverlaps(const Level &L, std::optional<TargetIndex> &targets, const Tile &T)
{
    const TriggerFields &G = L.fields(T);
    const Rect press = {G.X0, G.Y0, 16, 16};
    size_t lines = targetIndex(L, targets).count(press);
    if (ISCOLLIDE(press, L.targetOf(T)))
        --lines;
    return lines;
}

void damageCase(TriggerPass &P, const Tile &T, const Rect &area, int32_t act)
{
    MapWriter &M = P.M;
    const Level &L = P.L;
    const Rect R = L.targetOf(T);
    const TriggerFields &G = L.fields(T);
    if (ownArea(L, T)) {
        head(M, {T.X, T.Y, R.W, R.H}, 1, TRIGGER_DAMAGE, act);
        DAMAGETRIGGER(M, 666, 0, 0);
        ENDTRIGGER(M);
        return;
    }
    head(M, area, 1, TRIGGER_PRESS, act);
    pressData(M, {G.X0, G.Y0, 16, 16}, 0);
    head(M, R, 1, TRIGGER_DAMAGE, 0);
    DAMAGETRIGGER(M, 999, 0, 0);
    ENDTRIGGER(M);
    // One line per other tile whose target rectangle the press takes in; the
    // lines are all alike, so only their number matters.
    const size_t lines = pressOverlaps(L, P.targets, T);
    if (lines == 0)
        return;
    Warning w = tileWarning(L, Warning::Kind::damagePress, size_t(&T - L.TILES.data()));
    w.x = G.X0;
    w.y = G.Y0;
    for (size_t I = 0; I < lines; ++I)
        M.report().warn(w);
}

void convertTrigger(TriggerPass &P, const Tile &T)
{
    MapWriter &M = P.M;
    const Level &L = P.L;
    const TriggerFields &G = L.fields(T);
    const Rect area = {T.X, T.Y, unitsToPixels(G.SX), unitsToPixels(G.SY)};
    const int32_t act = ZARN2VOKK_ACT[T.T];
    const int32_t S = T.S;
    if (!isKnownTrigger(S)) {
        M.report().warn(
            tileWarning(L, Warning::Kind::unknownTrigger, size_t(&T - L.TILES.data()), S));
    } else if (S == ZARN_EXIT) {
        head(M, area, 1, TRIGGER_EXIT, act);
        EXITTRIGGER(M, "");
        ENDTRIGGER(M);
    } else if (S == ZARN_TELEPORT) {
        head(M, area, 1, TRIGGER_TELEPORT, act);
        TELEPORTTRIGGER(M, G.X0, add32(G.Y0, 32), true, false, 0);
        ENDTRIGGER(M);
    } else if (S == ZARN_CLOSEDOOR || S == ZARN_OPENDOOR) {
        doorCase(P, T, area, act);
    } else if (isTimedDoor(S)) {
        timedDoor(P, T, area, act);
    } else if (S == ZARN_RANDOM || S == ZARN_EXTENDER || S == ZARN_SWITCH || isDelayedExtender(S)) {
        const bool delayed = isDelayedExtender(S);
        head(M, area, 1, delayed ? TRIGGER_PRESS : ZARN2VOKK_TRIG[S], act);
        pressData(M, L.targetOf(T), SECTOTICK(delayed ? S - 500 : 0), S == ZARN_RANDOM);
    } else {
        damageCase(P, T, area, act);
    }
}

}  // namespace

bool isKnownTrigger(int32_t S)
{
    return (S >= ZARN_CLOSEDOOR && S <= ZARN_EXIT) || isTimedDoor(S) || isDelayedExtender(S);
}

std::vector<DamagePressLines> damagePressWarnings(const Level &L)
{
    std::vector<DamagePressLines> lines;
    std::optional<TargetIndex> targets;
    for (size_t I = 0; I < L.TILES.size(); ++I) {
        const Tile &T = L.TILES[I];
        if (isTriggerKind(T.T) && T.S == ZARN_DAMAGE && !ownArea(L, T))
            if (const size_t N = pressOverlaps(L, targets, T); N > 0)
                lines.push_back({uint32_t(I), N});
    }
    return lines;
}

void writeTriggers(const Level &L, MapWriter &M)
{
    if (!L.HAVETRIGGERS)
        return;
    M.report().line("triggers...");
    // Timer columns are laid out afresh for every map.
    TriggerPass P(L, M);
    M.BEGINBLOCK(BLOCK_TRIGGERS);
    for (const uint32_t I : P.triggers) {
        M.originTile = I;
        convertTrigger(P, L.TILES[I]);
    }
    // A switch wall's cell: its machinery, the wall's.
    M.originAuxiliary = true;
    for (const uint32_t I : P.switchWalls) {
        M.originTile = I;
        const Tile &J = L.TILES[I];
        const int32_t D = cellX(J.DID), d16 = add32(D, 16);
        aux(M, {d16, -32, 16, 32}, TRIGGER_ONOFF, {D, -32, 16, 32}, 0);  // toggle
        head(M, {D, -32, 16, 16}, 1, TRIGGER_OPENDOOR, 0);               // open spot
        DOORTRIGGER(M, J.ID, false, false);
        ENDTRIGGER(M);
        // Cells start closed, like their door panels: the close spot waits disabled.
        head(M, {D, -16, 16, 16}, 0, TRIGGER_CLOSETRAP, 0);
        DOORTRIGGER(M, J.ID, false, false);
        ENDTRIGGER(M);
    }
    M.originAuxiliary = false;
    M.ENDBLOCK();
}

}  // namespace zarn2vokk
