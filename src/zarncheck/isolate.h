// Runs a piece of work in a child process: each level is checked in one,
// so that a level the image decoders cannot cope with (a crash in a
// decoder, an image that exhausts memory) cannot take the other levels down
// with it, and --root's change of folder stays the child's. Everything in a
// level's check runs in that one child; nothing else is forked.
#pragma once
#include <functional>

namespace zarn2vokk {

// The work's result (0..255), or outputFailedStatus, or 128 + N when it was killed by signal N, or
// -1 when no child could be started. Standard output is flushed before the
// child starts and by the child before it ends.
// The child's status when its standard output failed (it has said so on
// standard error).
constexpr int outputFailedStatus = 3;

int runIsolated(const std::function<int()> &work);

}  // namespace zarn2vokk
