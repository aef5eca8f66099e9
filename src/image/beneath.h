// Opening a file beneath a folder, enforced by the kernel: no symbolic link,
// "..", race or path length can lead the open out of the folder.
#pragma once
#include <string>

namespace zarn2vokk {

// How openBeneath resolves NAME.
enum class BeneathWay {
    best,  // openat2 with RESOLVE_BENEATH where the kernel has it, else walk
    walk,  // the component-by-component walk only (for its tests)
};

// Opens NAME (relative) beneath the folder open as FOLDER with FLAGS
// (O_NOFOLLOW is added on the way, O_CLOEXEC always). A symbolic link on the
// way is followed when its target is relative and stays within the folder;
// one whose target is absolute or climbs out of the folder through ".." fails
// with EXDEV, as does a NAME that does. Returns the descriptor, or -1 with
// errno set.
int openBeneath(int folder, const std::string &name, int flags, BeneathWay way = BeneathWay::best);

}  // namespace zarn2vokk
