// Reader of the ZARN level text format into the level model.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Reads the whole level file FNAME into the level model. Stops the run with
// "FILE:LINE: ..." on the first line it cannot use.
void READMAP(const std::string &FNAME);

// Read the next line of the open level file as an integer / a real line and
// store its value in I. WHAT names the value in the error message.
void READINT(int32_t &I, const char *WHAT);
void READFLOAT(float &I, const char *WHAT);

// Most textures a map can hold: texture ids are 16-bit, plus the built-in entry.
constexpr int32_t MAXTEXTURECOUNT = 65537;

// Pure line grammars, shared with the tests. PARSEINTLINE returns false on an
// invalid line; PARSEREALLINE returns 0 for a valid line, 1 for an invalid one,
// 2 for a value beyond the float32 range.
bool PARSEINTLINE(std::string_view L, int32_t &V);
int PARSEREALLINE(std::string_view L, float &V);
