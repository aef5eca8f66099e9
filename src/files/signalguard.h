// The map's temporary file and the signals that would leave it behind.
// SIGINT, SIGTERM, SIGHUP and SIGPIPE end a run by default; while a guarded
// file exists, each of them first removes it and then takes its default
// action. A signal that the caller chose to ignore (nohup, a job started with
// &) stays ignored.
#pragma once
#include <string>

// Creates a fresh file from PATTERN, which ends in XXXXXX as for mkostemp,
// with no moment in which a signal could leave it behind. Returns its
// descriptor (close-on-exec), or -1 with errno set; at most one file is
// guarded at a time.
int createGuardedFile(const std::string &pattern);
// Renames the guarded file to TARGET. Returns 0, after which the file is no
// longer guarded and the signals act as before, or the errno of the rename,
// the file still guarded.
int renameGuardedFile(const std::string &target);
// Removes the guarded file, if any, and lets the signals act as before.
void removeGuardedFile();
