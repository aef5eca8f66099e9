// Writes a scene as a standalone SVG: one element per record with its
// vokkdump line as tooltip, textures embedded as PNG, and a few lines of
// script that highlight what a trigger targets while the pointer is on it.
#pragma once
#include <cstdio>

#include "vokkrender/scene.h"

// Writes to f; false when a write failed (errno tells why).
bool writeSvg(std::FILE *f, const Scene &scene);
