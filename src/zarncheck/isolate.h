// Runs a piece of work in a child process. The level model is module-level
// state made for one level per run, so each level (and each trial reading of
// one) gets a fresh copy of it this way; a level that the code cannot cope
// with also cannot take the other levels down with it.
#pragma once
#include <functional>

// The work's result (0..255), or outputFailedStatus, or 128 + N when it was killed by signal N, or
// -1 when no child could be started. Standard output is flushed before the
// child starts and by the child before it ends.
// The child's status when its standard output failed (it has said so on
// standard error).
constexpr int outputFailedStatus = 3;

int runIsolated(const std::function<int()> &work);
