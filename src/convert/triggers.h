// Conversion of the ZARN triggers into VOKK trigger records, with the
// auxiliary switch cells and timer columns that timed doors need.
#pragma once
#include <cstdint>
#include <cstdio>

// Left X of the next free timer column; WRITETRIGGERS starts it at 0.
extern int32_t WRX;

// Writes the trigger block (and its progress line) when the level has triggers.
void WRITETRIGGERS(std::FILE *F);

// A size in units of 16 pixels as whole pixels: rounded half to even, and
// held to the int32 range.
int32_t UNITSTOPIXELS(float V);
