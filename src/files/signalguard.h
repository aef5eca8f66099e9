// The temporary file that becomes the output, and the signals that would
// leave it behind. Where the file system allows it the file has no name at
// all until it is put in place (O_TMPFILE), so that nothing, not even
// SIGKILL, can leave it behind. Otherwise it is a named file, and every
// signal whose default action ends the process first removes it and then
// takes that action. A signal that the caller chose to ignore (nohup, a job
// started with &) stays ignored.
#pragma once
#include <string>

namespace zarn2vokk {

// How the file is made: unnamed where possible, else named; or named in any
// case (to exercise the fallback).
enum class GuardedName { unnamedWherePossible, named };

// Creates a fresh file in PATTERN's folder, PATTERN ending in XXXXXX as for
// mkostemp: unnamed, or named from PATTERN with no moment in which a signal
// could leave it behind. Returns its descriptor (close-on-exec, open for
// reading and writing), or -1 with errno set; at most one file is guarded at
// a time. The caller may close the descriptor before renameGuardedFile.
int createGuardedFile(const std::string &pattern,
                      GuardedName how = GuardedName::unnamedWherePossible);
// Puts the guarded file in place as TARGET, replacing what is there by a
// rename. Returns 0, after which the file is no longer guarded and the
// signals act as before, or the errno of the failure, the file still
// guarded and TARGET as it was.
int renameGuardedFile(const std::string &target);
// Removes the guarded file, if any, and lets the signals act as before.
void removeGuardedFile();

}  // namespace zarn2vokk
