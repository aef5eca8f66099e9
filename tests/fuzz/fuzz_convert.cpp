// libFuzzer target for the whole conversion: the input is one level file.
// Each input is read with READMAP (a rejected level is fine), listed with
// PRINTTEXTURELIST, analysed and written with WRITEMAP into a private folder
// through the converter's own map file.
// A finding is anything that a user could see go wrong:
//   - a sanitizer report, a crash, an "internal error" stop;
//   - a written map that breaks the format's framing (signature, block order,
//     sizes, record multiples, end block last) or references (texture and
//     panel ids), or that disagrees with the level it came from;
//   - door marks, trigger record counts or warning lines that differ from a
//     plain re-computation that tests every tile against every trigger;
//   - a failed run that left a temporary file or changed an older map.
// Every finding prints "fuzz: ..." on standard error and aborts.
//
// Texture images are not decoded: the texture sizer below takes the size
// from the name ("img/wall32x16.png" is 32 by 16), so that inputs choose
// wall sizes and the run touches no image files.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "analysis/doors.h"
#include "analysis/textures.h"
#include "analysis/warnings.h"
#include "common/failure.h"
#include "convert/tables.h"
#include "convert/writemap.h"
#include "core/entry.h"
#include "files/levelfile.h"
#include "files/mapfile.h"
#include "format/format.h"
#include "level/level.h"
#include "level/reader.h"
#include "mapwriter/binary.h"
#include "scratch.h"

using namespace zarn2vokk;

namespace {

// Turns one input into a level file, converts it, then holds the map, the console lines and the
// record origins against the level in memory. LLVMFuzzerInitialize sets these four paths once, and
// the inputs share them one after another. The level lies beside the output folder, not in it, so
// a listing of that folder shows just what the conversion left. The later checks lean on the
// earlier ones: the plain trigger count trusts the DOOR and SWITCH marks, so CHECKDOORMARKS has to
// run before CHECKMAP.
std::string FZROOT;    // private folder of this process
std::string FZLEVEL;   // the input, as a level file
std::string FZOUTDIR;  // holds the map and nothing else
std::string FZMAP;     // the map

const char FZSENTINEL[] = "an older map that a failed run must leave alone\n";

// abort() runs no atexit handler, so CLEANUP is skipped and the private folder stays on disk.
// Standard output is flushed first, or lines still buffered there would be lost.
[[noreturn]] void FINDING(const std::string &WHAT)
{
    std::fflush(stdout);
    std::fprintf(stderr, "fuzz: %s\n", WHAT.c_str());
    std::abort();
}

// A function and not a macro: a side effect in the condition, such as D++ in CHECKDOORMARKS,
// happens once. The message is built even when the check holds, so it must not index or
// dereference anything that the same check guards.
void EXPECT(bool OK, const std::string &WHAT)
{
    if (!OK)
        FINDING(WHAT);
}

// A file that cannot be opened gives an empty string, the same as an empty file. The callers still
// notice: an empty map fails the signature check, and an empty string differs from FZSENTINEL.
std::string SLURP(const std::string &PATH)
{
    std::string S;
    std::FILE *F = std::fopen(PATH.c_str(), "rb");
    if (F == nullptr)
        return S;
    char B[65536];
    size_t N;
    while ((N = std::fread(B, 1, sizeof B, F)) > 0)
        S.append(B, N);
    std::fclose(F);
    return S;
}

void SPIT(const std::string &PATH, const void *D, size_t N)
{
    std::FILE *F = std::fopen(PATH.c_str(), "wb");
    EXPECT(F != nullptr, "cannot create " + PATH);
    // An empty input skips fwrite, so D may then be null.
    EXPECT(N == 0 || std::fwrite(D, 1, N, F) == N, "cannot write " + PATH);
    // Buffered bytes may reach the disk as late as fclose, so its result counts as part of the
    // write.
    EXPECT(std::fclose(F) == 0, "cannot write " + PATH);
}

// Names that start with a dot are kept, so a hidden temporary file shows up too. The order is
// whatever readdir gives; callers either visit all names or look at the first one once the size is
// known to be 1.
std::vector<std::string> LISTDIR(const std::string &PATH)
{
    std::vector<std::string> R;
    DIR *D = ::opendir(PATH.c_str());
    EXPECT(D != nullptr, "cannot list " + PATH);
    while (dirent *E = ::readdir(D))
        if (std::strcmp(E->d_name, ".") != 0 && std::strcmp(E->d_name, "..") != 0)
            R.push_back(E->d_name);
    ::closedir(D);
    return R;
}

// The console lines of the passes.
struct LINES final : Report {
    // A string_view owns no text, so the line is copied to outlive the call.
    void line(std::string_view TEXT) override { ALL.emplace_back(TEXT); }
    std::vector<std::string> ALL;
};

bool STARTS(const std::string &S, const char *P) { return S.rfind(P, 0) == 0; }

// ---- The plain algorithms, every tile against every trigger ---------------

// Inputs with more tiles than this skip the quadratic re-computation.
constexpr size_t PLAINLIMIT = 3000;

struct BOX {
    int32_t X, Y, W, H;
};

BOX TARGETOF(const Level &L, const Tile &T)
{
    const Rect R = L.targetOf(T);
    return {R.X, R.Y, R.W, R.H};
}

// A texture index outside the table falls back to entry 0, so TEXTURES must hold at least that
// entry. With 3 entries, S = 2 takes TEXTURES[2], while S = 5 or S = -1 takes TEXTURES[0].
BOX WALLOF(const Level &L, const Tile &T)
{
    const Texture &TX =
        T.S >= 0 && size_t(T.S) < L.TEXTURES.size() ? L.TEXTURES[size_t(T.S)] : L.TEXTURES[0];
    return {T.X, T.Y, TX.W, TX.H};
}

// The plain algorithms share ISCOLLIDE instead of deriving the overlap anew, so they cannot notice
// a change in that function's own rule.
bool OVERLAP(const BOX &A, const BOX &B)
{
    return ISCOLLIDE(A.X, A.Y, A.W, A.H, B.X, B.Y, B.W, B.H);
}

// Both ends of each range count as known: 101 and 400 are known, 100 and 401 are not. CHECKCONSOLE
// expects one unknown-trigger warning for each trigger tile outside these ranges.
bool KNOWNSUBTYPE(int32_t S)
{
    return (S >= 0 && S <= 8) || (S >= 101 && S <= 400) || (S >= 501 && S <= 800);
}

// True when the area given in the fields is exactly the trigger's own target: same corner, and a
// size in units of 16. SX = 2 and SY = 1 fit a target of 32 by 16. The product is taken in double,
// where it cannot overflow as an integer could. PLAINTRIGGERCOUNT and PLAINDAMAGEWARNINGS both
// branch on the result.
bool OWNDAMAGEAREA(const Level &L, const Tile &T)
{
    const BOX R = TARGETOF(L, T);
    const TriggerFields &G = L.fields(T);
    return T.X == G.X0 && T.Y == G.Y0 && double(G.SX) * 16.0 == double(R.W) &&
           double(G.SY) * 16.0 == double(R.H);
}

// Costs triggers times tiles, so the caller runs it for levels within PLAINLIMIT alone.
void CHECKDOORMARKS(const Level &L)
{
    std::vector<char> DOOR(L.TILES.size(), 0), SWITCH(L.TILES.size(), 0);
    for (const Tile &T : L.TILES) {
        if (!isTriggerKind(T.T))
            continue;
        const bool MOVES = T.S == 0 || T.S == 1 || isTimedDoor(T.S) || isDelayedExtender(T.S);
        if (!MOVES)
            continue;
        for (size_t J = 0; J < L.TILES.size(); ++J)
            if (L.TILES[J].T == ZARN_WALL && OVERLAP(TARGETOF(L, T), WALLOF(L, L.TILES[J]))) {
                DOOR[J] = 1;
                // A timed door marks SWITCH in addition to DOOR, so in this re-computation a
                // switch wall is a door wall as well.
                if (isTimedDoor(T.S))
                    SWITCH[J] = 1;
            }
    }
    int32_t D = 0;
    for (size_t J = 0; J < L.TILES.size(); ++J) {
        const Tile &T = L.TILES[J];
        EXPECT(T.DOOR == bool(DOOR[J]), "tile " + std::to_string(J) + ": DOOR mark differs");
        EXPECT(T.SWITCH == bool(SWITCH[J]), "tile " + std::to_string(J) + ": SWITCH mark differs");
        // Switch walls are numbered from 0 in tile order and other tiles hold -1. If tiles 2 and 5
        // are the switch walls, their DIDs are 0 and 1.
        EXPECT(T.DID == (SWITCH[J] ? D++ : -1), "tile " + std::to_string(J) + ": DID differs");
    }
}

// Counts from the DOOR and SWITCH marks in the level, not from fresh ones. One timed door over two
// switch walls gives 5 + 2 records for the trigger and 3 for each wall, 13 in all. A trigger
// subtype that no branch names adds nothing.
int64_t PLAINTRIGGERCOUNT(const Level &L)
{
    int64_t N = 0;
    for (const Tile &T : L.TILES) {
        if (isTriggerKind(T.T)) {
            const int32_t S = T.S;
            if (S == 7 || S == 8 || S == 3 || S == 4 || S == 5 || isDelayedExtender(S)) {
                N += 1;
            } else if (S == 0 || S == 1) {
                for (const Tile &J : L.TILES)
                    N += J.DOOR && OVERLAP(TARGETOF(L, T), WALLOF(L, J));
            } else if (isTimedDoor(S)) {
                N += 5;
                for (const Tile &J : L.TILES)
                    N += J.SWITCH && OVERLAP(TARGETOF(L, T), WALLOF(L, J));
            } else if (S == 6) {
                // A damage area that matches the trigger's own target takes one record, a
                // different one takes two.
                N += OWNDAMAGEAREA(L, T) ? 1 : 2;
            }
        }
        // Stands outside the trigger branch because the mark sits on the wall tile, whose three
        // records come on top of those of the trigger that reaches it.
        if (T.SWITCH)
            N += 3;
    }
    return N;
}

int64_t PLAINDAMAGEWARNINGS(const Level &L)
{
    int64_t N = 0;
    for (size_t I = 0; I < L.TILES.size(); ++I) {
        const Tile &T = L.TILES[I];
        if (!isTriggerKind(T.T) || T.S != ZARN_DAMAGE || OWNDAMAGEAREA(L, T))
            continue;
        // J runs over tiles of every kind, not just triggers, and leaves out the trigger itself.
        // The square tested is 16 by 16 at X0, Y0, whatever SX and SY say.
        for (size_t J = 0; J < L.TILES.size(); ++J)
            N += J != I &&
                 OVERLAP({L.fields(T).X0, L.fields(T).Y0, 16, 16}, TARGETOF(L, L.TILES[J]));
    }
    return N;
}

// ---- The written map --------------------------------------------------------

int64_t FIELDAT(const uint8_t *R, const Layout &L, const char *NAME, bool UNSIGNED16 = false)
{
    const Field *F = findField(L, NAME);
    EXPECT(F != nullptr, std::string("no field ") + NAME);
    EXPECT(F->encoding != Encoding::String, std::string("field ") + NAME + " is no number");
    const int64_t V = fieldValue(R, *F);
    // A 16-bit field is read as signed, so a stored 40000 comes back as -25536; the mask restores
    // 40000. Fields of other encodings ignore the flag.
    return UNSIGNED16 && F->encoding == Encoding::Int16 ? V & 0xFFFF : V;
}

struct BLOCKSEEN {
    uint8_t TYPE;
    size_t AT;  // offset of the content
    int64_t SIZE;
};

// First walks the blocks and proves the framing, then compares the contents with the level. The
// second half reads records without bounds checks of its own, because the walk has shown that each
// block fits in the file and holds whole records.
void CHECKMAP(const Level &L, const std::string &M)
{
    const uint8_t *B = reinterpret_cast<const uint8_t *>(M.data());
    EXPECT(M.size() >= 4 && std::memcmp(B, MAP_SIGNATURE, 4) == 0, "map signature");
    std::vector<BLOCKSEEN> SEEN;
    size_t POS = 4;
    const BlockKind *LAST = nullptr;
    bool END = false;
    while (POS < M.size()) {
        EXPECT(M.size() - POS >= size_t(BLOCK_HEADER_SIZE), "block header cut short");
        const uint8_t *H = B + POS;
        const int64_t TYPE = FIELDAT(H, BLOCK_HEAD_LAYOUT, "TYPE");
        const int64_t RESERVED = FIELDAT(H, BLOCK_HEAD_LAYOUT, "RESERVED");
        const int64_t SIZE = FIELDAT(H, BLOCK_HEAD_LAYOUT, "SIZE");
        const BlockKind *K = blockKindOf(int32_t(TYPE));
        const std::string WHO = "block type " + std::to_string(TYPE) + " at " + std::to_string(POS);
        EXPECT(K != nullptr, WHO + ": unknown type");
        EXPECT(RESERVED == 0, WHO + ": reserved field not 0");
        // The subtraction cannot wrap, since the check above left room for a header. SIZE is
        // tested for a negative value before the cast, which would turn it into a huge number.
        EXPECT(SIZE >= 0 && uint64_t(SIZE) <= M.size() - POS - BLOCK_HEADER_SIZE,
               WHO + ": size " + std::to_string(SIZE) + " does not fit the file");
        // Table entries are compared by address, so the order of the block table is the order
        // required in the file. The strict comparison also refuses a second block of the same
        // type.
        EXPECT(LAST == nullptr ? K->type == BLOCK_HEADER : K > LAST, WHO + ": out of order");
        LAST = K;
        // A record size of 0 marks a block without content and must not reach the modulo.
        if (K->recordSize > 0)
            EXPECT(SIZE % K->recordSize == 0, WHO + ": not a whole number of records");
        else
            EXPECT(SIZE == 0, WHO + ": an end block with content");
        // A negative record count in the table means that any number is allowed.
        if (K->records >= 0 && K->recordSize > 0)
            EXPECT(SIZE / K->recordSize == K->records, WHO + ": wrong record count");
        SEEN.push_back({K->type, POS + BLOCK_HEADER_SIZE, SIZE});
        POS += size_t(BLOCK_HEADER_SIZE) + size_t(SIZE);
        if (K->type == BLOCK_END) {
            END = true;
            break;
        }
    }
    EXPECT(END, "no end block");
    // The walk stops right behind the end block, so anything that follows leaves POS short of the
    // file size.
    EXPECT(POS == M.size(), "bytes after the end block");

    // The pointers returned stay valid because SEEN no longer grows. Null means that the map has
    // no such block.
    auto FIND = [&](uint8_t T) -> const BLOCKSEEN * {
        for (const BLOCKSEEN &S : SEEN)
            if (S.TYPE == T)
                return &S;
        return nullptr;
    };

    // Header.
    const BLOCKSEEN *HB = FIND(BLOCK_HEADER);
    // HB needs no null test: a map without blocks has failed the end block check, and the first
    // block of any other has to be the header.
    const uint8_t *HR = B + HB->AT;
    // The field keeps the low 16 bits of the level's size, so a width of 70000 is expected as
    // 4464.
    EXPECT(FIELDAT(HR, HEADER_LAYOUT, "WIDTH", true) == (uint32_t(L.WIDTH) & 0xFFFF),
           "header width");
    EXPECT(FIELDAT(HR, HEADER_LAYOUT, "HEIGHT", true) == (uint32_t(L.HEIGHT) & 0xFFFF),
           "header height");
    {
        const Field *F = findField(HEADER_LAYOUT, "NAME");
        const std::string W(reinterpret_cast<const char *>(HR + F->offset), F->size);
        // The name is cut to the field or filled up with zero bytes; one that fills the field has
        // no terminator.
        std::string E = L.NAME.substr(0, F->size);
        E.resize(F->size, '\0');
        EXPECT(W == E, "header name field");
    }

    // What the level holds.
    int64_t WALLS = 0, ITEMS = 0, AREAS = 0;
    for (const Tile &T : L.TILES) {
        WALLS += isWallKind(T.T);
        ITEMS += isItemKind(T.T);
        AREAS += isAreaKind(T.T);
    }

    const BLOCKSEEN *TB = FIND(BLOCK_TEXTURES);
    const int64_t TEXTURECOUNT = TB ? TB->SIZE / TEXTURE_RECORD_SIZE : 0;
    EXPECT((TB != nullptr) == (L.TEXTURES.size() > 1), "texture block presence");
    // Entry 0 of TEXTURES has no record, hence the minus 1, and a level with that entry alone has
    // no texture block.
    EXPECT(TEXTURECOUNT == int64_t(L.TEXTURES.size()) - 1, "texture record count");

    const BLOCKSEEN *PB = FIND(BLOCK_PANELS);
    const int64_t PANELCOUNT = PB ? PB->SIZE / PANEL_RECORD_SIZE : 0;
    EXPECT((PB != nullptr) == (WALLS > 0), "panel block presence");
    EXPECT(PANELCOUNT == WALLS, "panel record count");
    std::vector<int64_t> PANELTYP;
    for (int64_t I = 0; I < PANELCOUNT; ++I) {
        const uint8_t *R = B + PB->AT + size_t(I) * PANEL_RECORD_SIZE;
        const int64_t TEX = FIELDAT(R, PANEL_LAYOUT, "TEX", true);
        // Without texture records the limit is 1, so the one id allowed is 0. The unsigned read
        // rules out negative ids.
        EXPECT(TEX < (TEXTURECOUNT > 0 ? TEXTURECOUNT : 1),
               "panel " + std::to_string(I) + ": texture id " + std::to_string(TEX) +
                   " beyond the texture block");
        PANELTYP.push_back(FIELDAT(R, PANEL_LAYOUT, "TYP", true));
    }
    int64_t P = 0;
    for (const Tile &T : L.TILES) {
        if (!isWallKind(T.T)) {
            EXPECT(T.ID == -1, "a tile that is no wall has a panel id");
            continue;
        }
        EXPECT(T.ID == P, "panel id of a wall differs from its panel's position");
        // P stays inside the block because the panel count was found equal to the number of walls,
        // and any wall at all means that PB is not null.
        const uint8_t *R = B + PB->AT + size_t(P) * PANEL_RECORD_SIZE;
        EXPECT(FIELDAT(R, PANEL_LAYOUT, "X") == T.X && FIELDAT(R, PANEL_LAYOUT, "Y") == T.Y,
               "panel " + std::to_string(P) + " is not at its wall");
        // The door mark overrides the type that the wall's kind would give.
        const int64_t WANT = T.DOOR ? PANEL_CLOSEDOOR : ZARN2VOKK_WALL[T.T];
        EXPECT(PANELTYP[size_t(P)] == WANT, "panel " + std::to_string(P) + " type");
        ++P;
    }

    const BLOCKSEEN *IB = FIND(BLOCK_ITEMS);
    EXPECT((IB != nullptr) == (ITEMS > 0), "item block presence");
    EXPECT((IB ? IB->SIZE / ITEM_RECORD_SIZE : 0) == ITEMS, "item record count");
    const BLOCKSEEN *AB = FIND(BLOCK_AREAS);
    EXPECT((AB != nullptr) == (AREAS > 0), "area block presence");
    EXPECT((AB ? AB->SIZE / AREA_RECORD_SIZE : 0) == AREAS, "area record count");

    const BLOCKSEEN *GB = FIND(BLOCK_TRIGGERS);
    // Presence follows the level's flag and not a count, so a trigger block with no records passes
    // if HAVETRIGGERS is set.
    EXPECT((GB != nullptr) == L.HAVETRIGGERS, "trigger block presence");
    const int64_t TRIGGERS = GB ? GB->SIZE / TRIGGER_RECORD_SIZE : 0;
    for (int64_t I = 0; I < TRIGGERS; ++I) {
        const std::string WHO = "trigger " + std::to_string(I);
        const uint8_t *R = B + GB->AT + size_t(I) * TRIGGER_RECORD_SIZE;
        const int64_t TYP = FIELDAT(R, TRIGGER_HEAD_LAYOUT, "TYP");
        EXPECT(TYP >= 1 && TYP <= TRIGGER_MAX, WHO + ": type " + std::to_string(TYP));
        const uint8_t *D = R + TRIGGER_HEAD_SIZE;
        const Layout *DL = triggerDataLayout(int32_t(TYP));
        // A type without a data layout must leave its whole data area zero; the others must be
        // zero from the end of their layout on.
        for (int32_t J = DL ? DL->size : 0; J < TRIGGER_DATA_SIZE; ++J)
            EXPECT(D[J] == 0, WHO + ": bytes after its data are not zero");
        if (DL == &DOOR_DATA_LAYOUT) {
            const int64_t ID = FIELDAT(D, DOOR_DATA_LAYOUT, "PANELID");
            // The range has to hold before the next check uses ID as an index into PANELTYP.
            EXPECT(ID >= 0 && ID < PANELCOUNT,
                   WHO + ": panel id " + std::to_string(ID) + " beyond the panel block");
            EXPECT(PANELTYP[size_t(ID)] == PANEL_CLOSEDOOR,
                   WHO + ": moves panel " + std::to_string(ID) + ", which is no door");
        }
    }
    if (L.TILES.size() <= PLAINLIMIT)
        EXPECT(TRIGGERS == PLAINTRIGGERCOUNT(L), "trigger record count " +
                                                     std::to_string(TRIGGERS) + ", plainly " +
                                                     std::to_string(PLAINTRIGGERCOUNT(L)));
}

// The console of a successful conversion, line by line.
void CHECKCONSOLE(const Level &LV, const std::vector<std::string> &L, int64_t LOADED)
{
    int64_t TEXWARN = 0, TILEWARN = 0, UNKNOWN = 0, DAMAGE = 0;
    std::vector<std::string> PROGRESS;
    for (const std::string &S : L) {
        // Taken before the current line is sorted, so it tells whether the latest progress line
        // seen so far was the one for triggers.
        const bool INTRIGGERS = !PROGRESS.empty() && PROGRESS.back() == "triggers...";
        // Progress lines are a single word, as in "items...". The test for a space keeps a warning
        // whose text happens to end in three dots from being taken for one.
        if (S.size() > 3 && S.compare(S.size() - 3, 3, "...") == 0 &&
            S.find(' ') == std::string::npos) {
            PROGRESS.push_back(S);
        } else if (STARTS(S, "warning: texture ")) {
            EXPECT(PROGRESS.empty(), "texture warning after the progress lines began");
            ++TEXWARN;
        } else if (STARTS(S, "warning: tile ")) {
            EXPECT(PROGRESS.empty(), "tile warning after the progress lines began");
            ++TILEWARN;
        } else if (STARTS(S, "warning: unknown ZARN trigger ")) {
            EXPECT(INTRIGGERS, "trigger warning outside the trigger block");
            ++UNKNOWN;
        } else if (STARTS(S, "waring: trigger damage may activate triggers at ")) {
            EXPECT(INTRIGGERS, "damage warning outside the trigger block");
            ++DAMAGE;
        } else {
            FINDING("unexpected console line: " + S.substr(0, 200));
        }
    }
    std::vector<std::string> WANT = {"magic...", "header..."};
    if (LV.TEXTURES.size() > 1)
        WANT.push_back("textures...");
    if (LV.HAVEPANELS)
        WANT.push_back("panels...");
    if (LV.HAVEITEMS)
        WANT.push_back("items...");
    if (LV.HAVEAREAS)
        WANT.push_back("areas...");
    if (LV.HAVETRIGGERS)
        WANT.push_back("triggers...");
    EXPECT(PROGRESS == WANT, "progress lines");

    // Entry 0 is not sized, and LOADED counts the sizer's successes. With 5 entries and 3 loaded,
    // 5 - 1 - 3 leaves one warning. The sum holds only if each texture is sized exactly once.
    EXPECT(TEXWARN == int64_t(LV.TEXTURES.size()) - 1 - LOADED, "texture warning count");
    int64_t BADTILES = 0, BADSUBTYPES = 0;
    for (const Tile &T : LV.TILES) {
        // The two conditions exclude each other, so a tile adds at most one. S is checked as a
        // texture index for kinds 0 to 6 and not for kinds 7 to 50.
        BADTILES += (T.T >= 0 && T.T <= 6 && (T.S < 0 || size_t(T.S) >= LV.TEXTURES.size())) ||
                    T.T < 0 || T.T > 50;
        BADSUBTYPES += isTriggerKind(T.T) && !KNOWNSUBTYPE(T.S);
    }
    EXPECT(TILEWARN == BADTILES, "tile warning count");
    EXPECT(UNKNOWN == BADSUBTYPES, "unknown-trigger warning count");
    if (LV.TILES.size() <= PLAINLIMIT)
        EXPECT(DAMAGE == PLAINDAMAGEWARNINGS(LV), "damage warning count " + std::to_string(DAMAGE) +
                                                      ", plainly " +
                                                      std::to_string(PLAINDAMAGEWARNINGS(LV)));
}

void CHECKLISTING(const Level &L)
{
    LINES OUT;
    PRINTTEXTURELIST(L, OUT);
    std::vector<std::string> WANT;
    for (size_t I = 1; I < L.TEXTURES.size(); ++I) {
        std::string N;
        const std::string &NAME = L.TEXTURES[I].NAME;
        const char HEX[] = "0123456789abcdef";
        for (size_t K = 0; K < NAME.size(); ++K) {
            // As a signed char, a byte from 0x80 up would be negative, pass for a control
            // character and index HEX below its start.
            const auto B = static_cast<unsigned char>(NAME[K]);
            // At the end of the name NEXT is 0, which is no C1 byte, so a final 0xC2 is expected
            // unchanged.
            const auto NEXT = K + 1 < NAME.size() ? static_cast<unsigned char>(NAME[K + 1]) : 0;
            if ((B < 0x20 && B != '\t') || B == 0x7F) {  // shown, not sent to the terminal
                // Byte 0x1B, for example, becomes the four characters \x1b.
                N += {'\\', 'x', HEX[B >> 4], HEX[B & 15]};
            } else if (B == 0xC2 && NEXT >= 0x80 && NEXT <= 0x9F) {  // a C1 control, both bytes
                N += {'\\', 'x', 'c', '2', '\\', 'x', HEX[NEXT >> 4], HEX[NEXT & 15]};
                ++K;
            } else {
                // Backslashes of the name turn into slashes, so a backslash in the listing can
                // come from an escape alone.
                N += B == '\\' ? '/' : char(B);
            }
        }
        WANT.push_back(N);
    }
    EXPECT(OUT.ALL == WANT, "texture listing");
}

// How a broken calling-code invariant (Z2V_CHECK) stops the run; the reader's
// messages start with the level's path, so a level line cannot look like it.
bool INTERNAL(const RunError &E) { return STARTS(E.what(), "internal error: "); }

void removeTree(const std::string &P)
{
    // lstat does not follow links, so a symbolic link is removed itself and what it points to is
    // left alone.
    struct stat ST;
    if (::lstat(P.c_str(), &ST) != 0)
        return;
    if (S_ISDIR(ST.st_mode)) {
        // The contents go first because rmdir refuses a folder that is not empty.
        for (const std::string &N : LISTDIR(P))
            removeTree(P + "/" + N);
        ::rmdir(P.c_str());
    } else {
        ::unlink(P.c_str());
    }
}

void CLEANUP() { removeTree(FZROOT); }

// The texture sizer, by name: the last "<digits>x<digits>" in the path is
// the size; a name without one does not load.
TextureSize SIZEBYNAME(const std::string &PATH, int64_t &LOADED)
{
    // Searches from the end of the path: "4x8x16" gives 8 by 16. An x without digits on both sides
    // is passed over and the search goes on to its left.
    const char *P = PATH.c_str();
    const size_t N = PATH.size();
    for (size_t X = N; X-- > 0;) {
        if (P[X] != 'x' || X == 0 || X + 1 >= N)
            continue;
        size_t A = X, Z = X + 1;
        while (A > 0 && P[A - 1] >= '0' && P[A - 1] <= '9')
            --A;
        while (Z < N && P[Z] >= '0' && P[Z] <= '9')
            ++Z;
        if (A == X || Z == X + 1)
            continue;
        auto NUMBER = [](const char *D, const char *E) {
            int64_t V = 0;
            // Clamps at INT32_MAX at each step, so V * 10 plus a digit fits in 64 bits however
            // many digits the name has.
            for (; D < E; ++D)
                V = V * 10 + (*D - '0') > INT32_MAX ? INT32_MAX : V * 10 + (*D - '0');
            return int32_t(V);
        };
        // Counts names that carry a size, even 0x0; CHECKCONSOLE derives the expected texture
        // warnings from this number.
        ++LOADED;
        return {true, NUMBER(P + A, P + X), NUMBER(P + X + 1, P + Z), {}};
    }
    return {false, 0, 0, "no size in the name"};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string base = fuzzScratchBase();
    std::string T = base + "/z2vfuzz.XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and T holds the real name afterwards.
    EXPECT(::mkdtemp(T.data()) != nullptr, "cannot make a folder in " + base);
    FZROOT = T;
    FZLEVEL = FZROOT + "/level.qmt";
    FZOUTDIR = FZROOT + "/out";
    FZMAP = FZOUTDIR + "/MAP01";
    EXPECT(::mkdir(FZOUTDIR.c_str(), 0700) == 0, "cannot make " + FZOUTDIR);
    // Registered after the path strings were constructed, so at exit it runs before they are
    // destroyed.
    std::atexit(CLEANUP);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *DATA, size_t SIZE)
{
    SPIT(FZLEVEL, DATA, SIZE);
    // Half the inputs convert over an older map, half into an empty folder.
    const bool OLDER = (SIZE & 1) != 0;
    // The folder is set up anew for each input, because a successful conversion before this one
    // has left its map at FZMAP.
    if (OLDER)
        SPIT(FZMAP, FZSENTINEL, sizeof FZSENTINEL - 1);
    else
        ::unlink(FZMAP.c_str());
    // Run after each accepted failure: the output folder must be as it was before the conversion,
    // with the older map alone in it or with nothing.
    auto UNTOUCHED = [&](const char *WHEN) {
        const std::vector<std::string> L = LISTDIR(FZOUTDIR);
        if (OLDER)
            EXPECT(L.size() == 1 && L[0] == "MAP01" && SLURP(FZMAP) == FZSENTINEL,
                   std::string("the older map changed or a file was left, ") + WHEN);
        else
            EXPECT(L.empty(), std::string("a file was left, ") + WHEN);
    };

    Level L;
    LINES OUT;
    try {
        LevelFile SOURCE(FZLEVEL);
        READMAP(SOURCE, FZLEVEL, L);
    } catch (const RunError &E) {
        // A RunError is the normal way to refuse a level; one that reports a broken internal
        // invariant is a finding.
        EXPECT(!INTERNAL(E), std::string("reading: ") + E.what());
        UNTOUCHED("after a rejected level");
        return 0;
    }
    CHECKLISTING(L);

    int64_t LOADED = 0;
    const TextureSizer SIZER = [&LOADED](const std::string &PATH) {
        return SIZEBYNAME(PATH, LOADED);
    };
    // Where each record comes from, noted as the library entry notes it.
    std::vector<RecordOrigin> ORIGINS;
    try {
        // As the converter's main does it, through its own map file.
        MapFile MAP(FZMAP, FZLEVEL);
        // Runs before MAP.open(), and through the sizer it fills LOADED.
        ANALYSE(L, SIZER, OUT);
        MapWriter W(MAP, FZMAP, OUT);
        W.origins = &ORIGINS;
        try {
            MAP.open();
            WRITEMAP(L, W);
            MAP.commit();
        } catch (...) {
            // Abandons the output before the error travels on, so that UNTOUCHED finds the folder
            // as it was. An exception other than RunError is caught by neither outer handler and
            // ends the run as a crash.
            MAP.abort();
            throw;
        }
    } catch (const RunError &E) {
        EXPECT(!INTERNAL(E), std::string("converting: ") + E.what());
        UNTOUCHED("after a failed conversion");
        return 0;
    }
    const std::vector<std::string> NAMES = LISTDIR(FZOUTDIR);
    EXPECT(NAMES.size() == 1 && NAMES[0] == "MAP01", "the map folder holds more than the map");
    if (L.TILES.size() <= PLAINLIMIT)
        CHECKDOORMARKS(L);
    CHECKMAP(L, SLURP(FZMAP));
    CHECKCONSOLE(L, OUT.ALL, LOADED);
    // Every record's tile is of its kind; a trigger may be a switch wall's machinery.
    uint32_t SEEN[4] = {0, 0, 0, 0};
    for (const RecordOrigin &O : ORIGINS) {
        EXPECT(O.tile < L.TILES.size(), "a record's origin past the tiles");
        // Each kind has its own counter, so the indices of each must run 0, 1, 2 in the order
        // noted, even where kinds alternate.
        EXPECT(O.index == SEEN[size_t(O.kind)]++, "records of a kind not numbered in order");
        const int32_t T = L.TILES[O.tile].T;
        // Only a trigger record may be auxiliary, and it must be if its origin is a wall.
        const bool FITS = O.kind == RecordOrigin::Kind::panel  ? isWallKind(T) && !O.auxiliary
                          : O.kind == RecordOrigin::Kind::item ? isItemKind(T) && !O.auxiliary
                          : O.kind == RecordOrigin::Kind::area
                              ? isAreaKind(T) && !O.auxiliary
                              : isTriggerKind(T) || (isWallKind(T) && O.auxiliary);
        EXPECT(FITS, "a record whose origin is a tile of another kind");
    }
    return 0;
}
