// The map file of a run. A regular file is written under a temporary name
// beside it (convert/signalguard.h) and renamed over it only once complete, so
// that a failed run leaves no partial map and an older map of that name
// untouched. A device or a FIFO is written through a spool (convert/spool.h).
// The level being read and an existing file that is not a map are never
// replaced.
#pragma once
#include <cstdio>
#include <string>

// Creates the stream for the map PATH, held with an exclusive lock. Fails
// with "PATH: reason" when the map cannot or may not be created; nothing is
// left behind.
std::FILE *openMap(const std::string &path);
// Flushes, syncs and closes the stream and puts the map in place; on failure
// it cleans up as abortMap does before it stops the run.
void commitMap(std::FILE *stream);
// Closes the stream and removes the temporary file; never fails.
void abortMap(std::FILE *stream);
