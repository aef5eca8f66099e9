#include "zarncheck/command.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "common/quote.h"
#include "zarncheck/checklevel.h"
#include "zarncheck/isolate.h"
#include "zarncheck/report.h"

namespace zarn2vokk {

namespace {

// False, said, when --root names no folder.
bool rootUsable(const std::string &root)
{
    if (root.empty())
        return true;
    struct stat st;
    const char *why = ::stat(root.c_str(), &st) != 0 ? std::strerror(errno)
                      : !S_ISDIR(st.st_mode)         ? "not a folder"
                                                     : nullptr;
    if (why == nullptr)
        return true;
    say("zarncheck", root + ": " + why);
    return false;
}

// One level checked in its own process; its status (0, 1 or 2), or -1 when
// the output was lost and the run ends.
int checkOne(const std::string &level, const CheckOptions &options)
{
    const int result = runIsolated([&] { return checkLevel(level, options); });
    if (result == 128 + SIGPIPE) {
        // The reader of our output has gone: end as any filter would.
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
        return -1;
    }
    // Said once: the levels after it could not be reported either.
    if (result == outputFailedStatus)
        return -1;
    if (result >= 0 && result <= 2)
        return result;
    const std::string why =
        shownBytes(level) + ": the check failed (status " + std::to_string(result) + ")";
    say("zarncheck", why);
    // The level's check left nothing in the document: its place is kept.
    if (options.format == CheckOptions::Format::json) {
        CheckOutcome failed;
        failed.failures.push_back(why);
        printJson(level, failed, stdout);
    }
    return 2;
}

}  // namespace

int checkLevels(const CommandLine &line)
{
    const CheckOptions options = checkOptions(line);
    if (!rootUsable(options.root))
        return 2;
    const bool json = options.format == CheckOptions::Format::json;
    if (json)
        std::fputs(jsonStart, stdout);
    int status = 0;
    for (const std::string &level : options.levels) {
        if (json && &level != &options.levels.front())
            std::fputs(jsonBetween, stdout);
        const int result = checkOne(level, options);
        if (result < 0)
            return 2;
        status = std::max(status, result);
    }
    if (json) {
        std::fputs(jsonEnd, stdout);
        if (!StandardOutput("zarncheck").finish())
            return 2;
    }
    return status;
}

}  // namespace zarn2vokk
