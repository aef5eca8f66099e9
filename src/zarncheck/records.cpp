/*
 * Reads tile records straight from a level's lines, judges how plausible each looks, and counts
 * how two readings of the same lines differ. readRecord and recordOf produce the same Record type,
 * one from a line cursor and one from a loaded Level, so compareReadings can match them against
 * each other. oddness builds on looksOutOfStep and adds milder signs. notableAmong turns the
 * counts of lost tiles into words for a message.
 */
#include "zarncheck/records.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "convert/triggers.h"
#include "level/reader.h"

namespace zarn2vokk {

int32_t recordLength(int32_t T, int32_t S) { return recordLineCount(T, S); }

// Returns false at the end of the text without touching OUT; a failure further in leaves OUT
// partly filled and its line count unset, so OUT counts only when this returns true.
bool readRecord(LineCursor &cur, Record &out)
{
    if (cur.atEnd())
        return false;
    out = Record{};
    out.line = cur.line();
    Tile &t = out.tile;
    TriggerFields &g = out.fields;
    auto integer = [&cur](int32_t &v) { return cur.nextInt(v); };
    auto real = [&cur](float &v) { return cur.nextReal(v); };
    if (!integer(t.T) || !integer(t.S) || !integer(t.X) || !integer(t.Y))
        return false;
    if (isTriggerKind(t.T)) {
        if (!real(g.SX) || !real(g.SY))
            return false;
        // The subtype decides how many lines follow the size: an exit has none, a teleport has X0
        // and Y0, the others have X0, Y0, X1 and Y1. Fields not read keep the values that Record{}
        // gave them.
        if (t.S != ZARN_EXIT && (!integer(g.X0) || !integer(g.Y0)))
            return false;
        if (t.S != ZARN_EXIT && t.S != ZARN_TELEPORT && (!integer(g.X1) || !integer(g.Y1)))
            return false;
    }
    out.lines = recordLength(t.T, t.S);
    return true;
}

bool looksOutOfStep(const Level &L, const Tile &t, const TriggerFields &g)
{
    if (t.T < 0 || t.T > ZARN_SUIT)
        return true;
    // For these kinds S is a texture index: with 5 entries 0 to 4 pass, and 5 or -1 is out of
    // step.
    if (t.T <= ZARN_ACID2)
        return t.S < 0 || size_t(t.S) >= L.TEXTURES.size();
    if (!isTriggerKind(t.T))
        return false;
    if (!isKnownTrigger(t.S))
        return true;
    // Four times the level's larger side, and never less than 64 units.
    const double most = 4.0 * double(std::max({L.WIDTH, L.HEIGHT, int32_t(1024)})) / 16.0;
    // A 512x512 level counts as 1024, so the limit is 4 * 1024 / 16 = 256. The negated comparison
    // also catches NaN, which fails v >= 0.
    auto absurd = [most](float v) { return !(v >= 0.0f) || double(v) > most; };
    return absurd(g.SX) || absurd(g.SY);
}

int oddness(const Level &L, const Tile &t, const TriggerFields &g)
{
    if (looksOutOfStep(L, t, g))
        return strongOddness;
    int n = 0;
    if (t.T <= ZARN_ACID2 && t.S == 0)
        ++n;
    // A size of 0 or less would put each position outside, so the test needs both sides positive.
    // In a level 640 wide, X = 639 is inside and X = 640 is not.
    if (L.WIDTH > 0 && L.HEIGHT > 0 && (t.X < 0 || t.Y < 0 || t.X >= L.WIDTH || t.Y >= L.HEIGHT))
        ++n;
    if (isTriggerKind(t.T)) {
        if (double(g.SX) * 16 > double(L.WIDTH) || double(g.SY) * 16 > double(L.HEIGHT))
            ++n;
        // Teleports and exits have no X1 and Y1 of their own, so their target cannot be judged
        // this way.
        if (t.S != ZARN_TELEPORT && t.S != ZARN_EXIT &&
            (int64_t(g.X1) <= int64_t(g.X0) || int64_t(g.Y1) <= int64_t(g.Y0)))
            ++n;
    }
    return n;
}

namespace {

// The sizes are compared by their bits, since a NaN compared as a float would break the strict
// order std::sort needs. The line numbers stay out of the key, so a tile found at another line
// still counts as the same.
auto keyOf(const Record &r)
{
    const Tile &t = r.tile;
    const TriggerFields &g = r.fields;
    uint32_t sx = 0, sy = 0;
    std::memcpy(&sx, &g.SX, sizeof sx);
    std::memcpy(&sy, &g.SY, sizeof sy);
    return std::make_tuple(t.T, t.S, t.X, t.Y, sx, sy, g.X0, g.Y0, g.X1, g.Y1);
}

bool byKey(const Record &a, const Record &b) { return keyOf(a) < keyOf(b); }

}  // namespace

// Sorts its own copies and walks them side by side, pairing equal records one to one, so
// duplicates count. With A, A, B read and A, B, C meant, the second A is invented and C is lost.
ReadingChange compareReadings(std::vector<Record> asRead, std::vector<Record> meant)
{
    std::sort(asRead.begin(), asRead.end(), byKey);
    std::sort(meant.begin(), meant.end(), byKey);
    ReadingChange c;
    size_t i = 0, j = 0;
    auto lose = [&c](const Record &r) {
        ++c.lost;
        const Tile &t = r.tile;
        if (isTriggerKind(t.T) && t.S == ZARN_EXIT)
            ++c.exits;
        else if (isTriggerKind(t.T) &&
                 (t.S == ZARN_CLOSEDOOR || t.S == ZARN_OPENDOOR || isTimedDoor(t.S)))
            ++c.doors;
        else if (t.T >= ZARN_DMPOINT && t.T <= ZARN_BLUETEAMPOINT)
            ++c.spawns;
    };
    while (i < asRead.size() || j < meant.size()) {
        // The end tests come before the comparisons, so neither list is indexed past its end once
        // the other still has records.
        if (j == meant.size() || (i < asRead.size() && byKey(asRead[i], meant[j]))) {
            ++c.invented;
            ++i;
        } else if (i == asRead.size() || byKey(meant[j], asRead[i])) {
            lose(meant[j++]);
        } else {
            ++i;
            ++j;
        }
    }
    return c;
}

std::string notableAmong(size_t exits, size_t doors, size_t spawns, const char *among)
{
    std::vector<std::string> parts;
    auto add = [&parts](size_t n, const char *one, const char *many) {
        if (n == 1)
            parts.push_back(one);
        else if (n > 1)
            parts.push_back(std::to_string(n) + " " + many);
    };
    add(exits, "an exit", "exits");
    add(doors, "a door trigger", "door triggers");
    add(spawns, "a spawn point", "spawn points");
    if (parts.empty())
        return {};
    std::string s = ", ";
    // The last of several parts is joined by "and", the others by commas; a lone part gets
    // neither, as in ", 3 door triggers among them".
    for (size_t k = 0; k < parts.size(); ++k)
        s += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + parts[k];
    return s + " " + among;
}

// TILE must be a valid index into L.TILES. The members cleared here are ones that readRecord does
// not take from the lines.
Record recordOf(const Level &L, size_t tile)
{
    Record r;
    r.tile = L.TILES[tile];
    r.fields = L.fields(r.tile);
    r.tile.trig = 0;
    r.tile.ID = r.tile.DID = 0;
    r.tile.DOOR = r.tile.SWITCH = false;
    r.line = L.tileLine(tile);
    r.lines = recordLength(r.tile.T, r.tile.S);
    return r;
}

}  // namespace zarn2vokk
