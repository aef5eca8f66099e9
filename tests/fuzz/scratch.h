// Where a fuzz target keeps its scratch files: Z2V_FUZZ_TMP when set, else
// /dev/shm when it may be written (the writer syncs every map: cheap on a
// memory file system), else TMPDIR, else /tmp.
#pragma once
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

inline std::string fuzzScratchBase()
{
    if (const char *base = std::getenv("Z2V_FUZZ_TMP"))
        return base;
    struct stat st;
    if (::stat("/dev/shm", &st) == 0 && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    if (const char *base = std::getenv("TMPDIR"))
        return base;
    return "/tmp";
}
