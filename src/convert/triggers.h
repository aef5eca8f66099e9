// Conversion of the ZARN triggers into VOKK trigger records, with the
// auxiliary switch cells and timer columns that timed doors need.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern int32_t WRX;  // left X of the next free timer column

// Writes the trigger block (and its progress line) when the level has triggers.
void WRITETRIGGERS(std::FILE *F);

// A size in units of 16 pixels as whole pixels: rounded half to even, and
// held to the int32 range.
int32_t UNITSTOPIXELS(float V);

// What the trigger conversion warns about, asked without writing anything
// (for checking tools). The subtypes it converts; any other one is reported
// as an unknown trigger and left out.
bool ISKNOWNTRIGGER(int32_t S);
// A damage trigger that damages its own area needs no press.
struct Tile;
bool DAMAGESOWNAREA(const Tile &T);
// How many "waring: trigger damage ..." lines the damage trigger tile I gives:
// the other tiles whose target rectangle its press takes in. Needs the
// analysed level.
size_t DAMAGEPRESSWARNINGS(size_t I);
