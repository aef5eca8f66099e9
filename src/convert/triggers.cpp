#include "convert/triggers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

struct RECT {
    int32_t X, Y, W, H;
};

RECT TARGET(const Tile &T) { return {T.X0, T.Y0, SUB32(T.X1, T.X0), SUB32(T.Y1, T.Y0)}; }

// Door walls by their wall rectangles, and every tile by its target
// rectangle: built once per run, so that looking up what a trigger's
// rectangle takes in does not test every tile.
RECTINDEX DOORWALLS, TARGETS;
bool HAVETARGETS = false;
// Tiles whose target rectangle is (0, 0, 0, 0), as every wall, item and
// area point has: counted rather than indexed, since all of them match alike.
size_t ZEROTARGETS = 0;

bool ZEROTARGET(const Tile &J) { return J.X0 == 0 && J.Y0 == 0 && J.X1 == 0 && J.Y1 == 0; }
std::vector<uint32_t> HITS;

void INDEXDOORWALLS()
{
    Z2V_CHECK(TILES.size() < UINT32_MAX, "too many tiles to index");
    for (size_t I = 0; I < TILES.size(); ++I) {
        const Tile &J = TILES[I];
        if (!J.DOOR)
            continue;
        const Texture &TX = WALLTEXTURE(J);
        ADDTOINDEX(DOORWALLS, uint32_t(I), J.X, J.Y, TX.W, TX.H);
    }
    SEALINDEX(DOORWALLS);
}

const RECTINDEX &TARGETINDEX()
{
    if (!HAVETARGETS) {
        for (size_t I = 0; I < TILES.size(); ++I) {
            const Tile &J = TILES[I];
            if (ZEROTARGET(J)) {
                ++ZEROTARGETS;
            } else {
                const RECT R = TARGET(J);
                ADDTOINDEX(TARGETS, uint32_t(I), R.X, R.Y, R.W, R.H);
            }
        }
        SEALINDEX(TARGETS);
        HAVETARGETS = true;
    }
    return TARGETS;
}

// The door walls that R overlaps, in tile order.
const std::vector<uint32_t> &DOORWALLSIN(const RECT &R)
{
    QUERYINDEX(DOORWALLS, R.X, R.Y, R.W, R.H, HITS);
    return HITS;
}

// Records of this converter all carry no texture panel and need no keys.
void HEAD(std::FILE *F, const RECT &A, int32_t ENABLED, int32_t TYP, int32_t ACT)
{
    BEGINTRIGGER(F, A.X, A.Y, A.W, A.H, ENABLED, -1, TYP, ACT, 0);
}

void PRESSDATA(std::FILE *F, const RECT &T, int32_t WAIT, bool RANDOM = false)
{
    SWITCHTRIGGER(F, T.X, T.Y, T.W, T.H, WAIT, 1, 0, RANDOM);
    ENDTRIGGER(F);
}

// An auxiliary record: enabled, no activation, switch data.
void AUX(std::FILE *F, const RECT &A, int32_t TYP, const RECT &T, int32_t WAIT)
{
    HEAD(F, A, 1, TYP, 0);
    PRESSDATA(F, T, WAIT);
}

int32_t CELLX(int32_t D) { return MUL32(CELL, D); }

void DOORCASE(std::FILE *F, const Tile &T, const RECT &AREA, int32_t ACT)
{
    const RECT R = TARGET(T);
    for (const uint32_t I : DOORWALLSIN(R)) {
        const Tile &J = TILES[I];
        Z2V_CHECK(J.ID >= 0 && (!J.SWITCH || J.DID >= 0), "door wall without its panel id");
        HEAD(F, AREA, 1, J.SWITCH ? TRIGGER_PRESS : ZARN2VOKK_TRIG[T.S], ACT);
        if (!J.SWITCH) {
            DOORTRIGGER(F, J.ID, false, false);
            ENDTRIGGER(F);
        } else {
            // The switch cell's close row (-16) or open row (-32).
            const int32_t D = CELLX(J.DID);
            PRESSDATA(F, {D, T.S == ZARN_CLOSEDOOR ? -16 : -32, CELL, 16}, 0);
        }
    }
}

void TIMEDDOOR(std::FILE *F, const Tile &T, const RECT &AREA, int32_t ACT)
{
    const int32_t N = T.S == ZARN_DOOR ? 0 : T.S - 100;
    const int32_t C = WRX, C16 = ADD32(WRX, 16);
    const RECT ENTRY = {C, -80, 16, 16};
    HEAD(F, AREA, 1, TRIGGER_PRESS, ACT);
    PRESSDATA(F, {C, -80, CELL, 16}, 0);
    AUX(F, ENTRY, TRIGGER_PRESS, {C, -64, CELL, 32}, 0);  // entry press
    AUX(F, {C16, -80, 16, 16}, TRIGGER_OFF, ENTRY, 0);    // lock
    const RECT R = TARGET(T);
    for (const uint32_t I : DOORWALLSIN(R))
        if (const Tile &J = TILES[I]; J.SWITCH)
            AUX(F, {C, -64, 16, 16}, TRIGGER_PRESS, {CELLX(J.DID), -32, CELL, 32}, 0);
    AUX(F, {C, -48, 16, 16}, TRIGGER_PRESS, {C, -64, CELL, 16}, SECTOTICK(N));  // delayed press
    AUX(F, {C16, -48, 16, 16}, TRIGGER_ON, ENTRY, SECTOTICK(N));            // unlock
    WRX = ADD32(WRX, CELL);
}

} // namespace

bool DAMAGESOWNAREA(const Tile &T)
{
    const RECT R = TARGET(T);
    // The products are compared exactly, before the area is rounded.
    return T.X == T.X0 && T.Y == T.Y0 && double(T.SX) * 16.0 == double(R.W) &&
           double(T.SY) * 16.0 == double(R.H);
}

size_t DAMAGEPRESSWARNINGS(size_t SELF)
{
    const Tile &T = TILES[SELF];
    if (DAMAGESOWNAREA(T))
        return 0;
    // The lines are all alike, so only their number matters.
    const RECTINDEX &IX = TARGETINDEX();
    QUERYINDEX(IX, T.X0, T.Y0, 16, 16, HITS);
    size_t LINES = HITS.size();
    if (std::binary_search(HITS.begin(), HITS.end(), uint32_t(SELF)))
        --LINES;
    if (ISCOLLIDE(T.X0, T.Y0, 16, 16, 0, 0, 0, 0))
        LINES += ZEROTARGETS - (ZEROTARGET(T) ? 1 : 0);
    return LINES;
}

bool ISKNOWNTRIGGER(int32_t S)
{
    return (S >= ZARN_CLOSEDOOR && S <= ZARN_EXIT) || ISTIMEDDOOR(S) || ISDELAYEDEXTENDER(S);
}

namespace {

void DAMAGECASE(std::FILE *F, const Tile &T, size_t SELF, const RECT &AREA, int32_t ACT)
{
    const RECT R = TARGET(T);
    if (DAMAGESOWNAREA(T)) {
        HEAD(F, {T.X, T.Y, R.W, R.H}, 1, TRIGGER_DAMAGE, ACT);
        DAMAGETRIGGER(F, 666, 0, 0);
        ENDTRIGGER(F);
        return;
    }
    HEAD(F, AREA, 1, TRIGGER_PRESS, ACT);
    PRESSDATA(F, {T.X0, T.Y0, 16, 16}, 0);
    HEAD(F, R, 1, TRIGGER_DAMAGE, 0);
    DAMAGETRIGGER(F, 999, 0, 0);
    ENDTRIGGER(F);
    // One line per other tile whose target rectangle the press takes in.
    const size_t LINES = DAMAGEPRESSWARNINGS(SELF);
    for (size_t I = 0; I < LINES; ++I)
        // "waring: " is how this message has always been spelled; scripts match it.
        std::printf("waring: trigger damage may activate triggers at %dx%d\n", int(T.X0),
                    int(T.Y0));
}

void CONVERTTRIGGER(std::FILE *F, const Tile &T, size_t SELF)
{
    const RECT AREA = {T.X, T.Y, UNITSTOPIXELS(T.SX), UNITSTOPIXELS(T.SY)};
    const int32_t ACT = ZARN2VOKK_ACT[T.T];
    const int32_t S = T.S;
    if (!ISKNOWNTRIGGER(S)) {
        std::printf("warning: unknown ZARN trigger %d\n", int(S));
    } else if (S == ZARN_EXIT) {
        HEAD(F, AREA, 1, TRIGGER_EXIT, ACT);
        EXITTRIGGER(F, "");
        ENDTRIGGER(F);
    } else if (S == ZARN_TELEPORT) {
        HEAD(F, AREA, 1, TRIGGER_TELEPORT, ACT);
        TELEPORTTRIGGER(F, T.X0, ADD32(T.Y0, 32), true, false, 0);
        ENDTRIGGER(F);
    } else if (S == ZARN_CLOSEDOOR || S == ZARN_OPENDOOR) {
        DOORCASE(F, T, AREA, ACT);
    } else if (ISTIMEDDOOR(S)) {
        TIMEDDOOR(F, T, AREA, ACT);
    } else if (S == ZARN_RANDOM || S == ZARN_EXTENDER || S == ZARN_SWITCH ||
               ISDELAYEDEXTENDER(S)) {
        const bool DELAYED = ISDELAYEDEXTENDER(S);
        HEAD(F, AREA, 1, DELAYED ? TRIGGER_PRESS : ZARN2VOKK_TRIG[S], ACT);
        PRESSDATA(F, TARGET(T), SECTOTICK(DELAYED ? S - 500 : 0), S == ZARN_RANDOM);
    } else {
        DAMAGECASE(F, T, SELF, AREA, ACT);
    }
}

} // namespace

void WRITETRIGGERS(std::FILE *F)
{
    if (!HAVETRIGGERS)
        return;
    std::printf("triggers...\n");
    INDEXDOORWALLS();
    BEGINBLOCK(F, BLOCK_TRIGGERS);
    for (size_t I = 0; I < TILES.size(); ++I)
        if (ISTRIGGERKIND(TILES[I].T))
            CONVERTTRIGGER(F, TILES[I], I);
    for (const Tile &J : TILES) {
        if (!J.SWITCH)
            continue;
        const int32_t D = CELLX(J.DID), D16 = ADD32(D, 16);
        AUX(F, {D16, -32, 16, 32}, TRIGGER_ONOFF, {D, -32, 16, 32}, 0);  // toggle
        HEAD(F, {D, -32, 16, 16}, 1, TRIGGER_OPENDOOR, 0);                // open spot
        DOORTRIGGER(F, J.ID, false, false);
        ENDTRIGGER(F);
        // Cells start closed, like their door panels: the close spot waits disabled.
        HEAD(F, {D, -16, 16, 16}, 0, TRIGGER_CLOSETRAP, 0);
        DOORTRIGGER(F, J.ID, false, false);
        ENDTRIGGER(F);
    }
    ENDBLOCK(F);
}
