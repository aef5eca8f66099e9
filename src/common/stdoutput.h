// Standard output that did not reach its reader: a listing, a usage text or
// progress lines that were lost make a failed run, reported with a reason.
#pragma once
#include <string>

namespace zarn2vokk {

// Flushes standard output. Returns true when everything written there, now
// or earlier, reached it; otherwise sets REASON to strerror of the failure,
// or to FALLBACK when the failure set no errno.
bool flushStandardOutput(std::string &reason, const char *fallback);

}  // namespace zarn2vokk
