#include "convert/triggers.h"

#include <cmath>
#include <cstdio>

#include "convert/tables.h"
#include "level/level.h"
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

bool OVERLAPSWALL(const RECT &R, const Tile &J)
{
    const Texture &TX = WALLTEXTURE(J);
    return ISCOLLIDE(R.X, R.Y, R.W, R.H, J.X, J.Y, TX.W, TX.H);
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
    for (const Tile &J : TILES) {
        if (!J.DOOR || !OVERLAPSWALL(R, J))
            continue;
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
    for (const Tile &J : TILES)
        if (J.SWITCH && OVERLAPSWALL(R, J))
            AUX(F, {C, -64, 16, 16}, TRIGGER_PRESS, {CELLX(J.DID), -32, CELL, 32}, 0);
    AUX(F, {C, -48, 16, 16}, TRIGGER_PRESS, {C, -64, CELL, 16}, SECTOTICK(N));  // delayed press
    AUX(F, {C16, -48, 16, 16}, TRIGGER_ON, ENTRY, SECTOTICK(N));            // unlock
    WRX = ADD32(WRX, CELL);
}

void DAMAGECASE(std::FILE *F, const Tile &T, size_t SELF, const RECT &AREA, int32_t ACT)
{
    const RECT R = TARGET(T);
    // The products are compared exactly, before the area is rounded.
    const bool OWNAREA = T.X == T.X0 && T.Y == T.Y0 && double(T.SX) * 16.0 == double(R.W) &&
                         double(T.SY) * 16.0 == double(R.H);
    if (OWNAREA) {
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
    for (size_t J = 0; J < TILES.size(); ++J) {
        if (J == SELF)
            continue;
        const Tile &O = TILES[J];
        if (ISCOLLIDE(T.X0, T.Y0, 16, 16, O.X0, O.Y0, SUB32(O.X1, O.X0), SUB32(O.Y1, O.Y0)))
            // "waring: " is how this message has always been spelled; scripts match it.
            std::printf("waring: trigger damage may activate triggers at %dx%d\n", int(T.X0),
                        int(T.Y0));
    }
}

void CONVERTTRIGGER(std::FILE *F, const Tile &T, size_t SELF)
{
    const RECT AREA = {T.X, T.Y, UNITSTOPIXELS(T.SX), UNITSTOPIXELS(T.SY)};
    const int32_t ACT = ZARN2VOKK_ACT[T.T];
    const int32_t S = T.S;
    if (S == ZARN_EXIT) {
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
    } else if (S == ZARN_DAMAGE) {
        DAMAGECASE(F, T, SELF, AREA, ACT);
    } else {
        std::printf("warning: unknown ZARN trigger %d\n", int(S));
    }
}

} // namespace

void WRITETRIGGERS(std::FILE *F)
{
    if (!HAVETRIGGERS)
        return;
    std::printf("triggers...\n");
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
