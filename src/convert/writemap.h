// Conversion of the analysed level into one VOKK map file.
#pragma once
#include <string>

// Writes the map FNAME: signature, header, then the texture, panel, item,
// area and trigger blocks (each only when the level has something of its
// kind) and the end block, printing a progress line before each part.
void WRITEMAP(const std::string &FNAME);
