// The map for a device or a FIFO. A rename would replace the node itself, and
// it may not seek, so the map is built in an unnamed temporary file, the
// spool, and copied to the device whole once complete.
#pragma once
#include <cstdio>
#include <string>

namespace zarn2vokk {

// Opens the device or FIFO PATH for writing (a FIFO waits for its reader).
// Returns the descriptor, or -1 with errno set.
int openSpoolTarget(const std::string &path);
// The folder the spool is made in: $TMPDIR, or /tmp when that is unset or empty.
std::string spoolFolder();
// Makes an unnamed file in FOLDER, open for reading and writing: nothing is
// left to clean up whatever happens later. Returns the descriptor, or -1 with
// errno set.
int makeSpoolFile(const std::string &folder);
// Copies the whole of SPOOL to the descriptor TARGET. Returns 0 or the errno
// of the failed read or write; a reader that leaves is a failed write (EPIPE).
int copySpool(std::FILE *spool, int target);

}  // namespace zarn2vokk
