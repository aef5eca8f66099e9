// Tile records read again from the level's lines (levelbytes.h), for the
// checks that try other readings of them, and how two readings differ.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "level/level.h"
#include "zarncheck/levelbytes.h"

namespace zarn2vokk {

// A tile record as the reader reads it.
struct Record {
    Tile tile;
    TriggerFields fields;
    int64_t line = 0;   // its first line
    int32_t lines = 0;  // how many it takes
};

// How many lines a record of kind T and subtype S takes.
int32_t recordLength(int32_t T, int32_t S);

// Reads one record at CUR; false when one of its lines is no number of the
// kind it needs (or the text ends inside it).
bool readRecord(LineCursor &cur, Record &out);

// A record that does not look like one written on purpose, the mark of
// lines read out of step: a kind that is none, a trigger subtype that is
// none, a wall's texture index past the list, an activation area far larger
// than the level.
bool looksOutOfStep(const Level &L, const Tile &t, const TriggerFields &g);
// How odd a record looks: strongOddness for one that looks out of step,
// else one for each of what levels do have now and then but lines read out
// of step give often: a wall on the built-in entry 0, a position outside
// the level, a trigger larger than the level or with an empty target.
constexpr int strongOddness = 3;
int oddness(const Level &L, const Tile &t, const TriggerFields &g);

// Tiles that differ between two readings of the same lines.
struct ReadingChange {
    size_t lost = 0;                          // in the other reading, not in this one
    size_t invented = 0;                      // in this one, not in the other
    size_t exits = 0, doors = 0, spawns = 0;  // among the lost
};
ReadingChange compareReadings(std::vector<Record> asRead, std::vector<Record> meant);

// ", an exit, 2 door triggers and a spawn point among them" or "".
std::string notableAmong(size_t exits, size_t doors, size_t spawns, const char *among);

// The record as a tile's record, for comparing readings.
Record recordOf(const Level &L, size_t tile);

}  // namespace zarn2vokk
