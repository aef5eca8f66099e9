/*
 * Flushes stdout and words a failure.
 */
#include "common/stdoutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zarn2vokk {

bool flushStandardOutput(std::string &reason, const char *fallback)
{
    // Cleared so that an older call's errno is not taken for the reason.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    const int error = errno;
    reason = error != 0 ? std::strerror(error) : fallback;
    return false;
}

}  // namespace zarn2vokk
