// Texture measurement: the first half of ANALYSE.
#pragma once

struct SDL_Surface;

// Completes the level model for conversion: measures the textures, then
// classifies the tiles and marks the doors.
void ANALYSE();

// Blanks the sky and music placeholders, completes the built-in entry 0
// (creating it for a level whose texture count is 0) and gives every other
// texture its image size, or 16 by 16 with a warning on standard output.
void MEASURETEXTURES();

// Decodes the image file at PATH as IMG_Load would, but hands only a regular
// file to the image library: the path is opened without blocking and checked
// first, and the library reads that same descriptor, so a FIFO, a terminal or
// a device named as a texture (or swapped in for it meanwhile) cannot stall
// the run. Returns the surface, or null with the reason as the image
// library's error text ("not a regular file" for anything else).
SDL_Surface *loadRegularImage(const char *path);

// The loader MEASURETEXTURES uses, loadRegularImage unless replaced: the fuzz
// harness puts a stand-in here that measures images by their names.
extern SDL_Surface *(*textureImageLoader)(const char *path);
