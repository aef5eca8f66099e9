// Texture measurement: the first half of ANALYSE.
#pragma once

// Completes the level model for conversion: measures the textures, then
// classifies the tiles and marks the doors.
void ANALYSE();

// Blanks the sky and music placeholders, completes the built-in entry 0
// (creating it for a level whose texture count is 0) and gives every other
// texture its image size, or 16 by 16 with a warning on standard output.
void MEASURETEXTURES();
