// Conversion of the analysed level into one VOKK map file.
#pragma once
#include <cstdio>
#include <string>

// Writes the map FNAME: signature, header, then the texture, panel, item,
// area and trigger blocks (each only when the level has something of its
// kind) and the end block, printing a progress line before each part.
void WRITEMAP(const std::string &FNAME);

// Writes the same content, progress lines included, to the open stream F,
// with FNAME for messages, and leaves F open: for checking tools that need
// what the writer would do (the map's size, whether it stops) without a file.
void WRITEMAPSTREAM(std::FILE *F, const std::string &FNAME);
