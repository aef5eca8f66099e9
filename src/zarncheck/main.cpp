// zarncheck: tells what is wrong with ZARN levels before they are converted.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "common/quote.h"
#include "common/stdoutput.h"
#include "version.h"
#include "zarncheck/checklevel.h"
#include "zarncheck/isolate.h"
#include "zarncheck/options.h"
#include "zarncheck/report.h"

namespace {

// Standard output flushed, and checked as every other output is: the usage
// text, the version, the JSON document.
int finishInfo()
{
    std::string reason;
    if (flushStandardOutput(reason, "write error"))
        return 0;
    std::fprintf(stderr, "zarncheck: standard output: %s\n", reason.c_str());
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const ParsedCommandLine cmd =
        parseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    switch (cmd.action) {
    case ParsedCommandLine::Action::help:
        std::fputs(zarncheckUsage, stdout);
        return finishInfo();
    case ParsedCommandLine::Action::version:
        std::puts("zarncheck " Z2V_VERSION);
        return finishInfo();
    case ParsedCommandLine::Action::usageError:
        std::fprintf(stderr, "zarncheck: %s\nTry 'zarncheck --help' for more information.\n",
                     shownBytes(cmd.error).c_str());
        return 2;
    case ParsedCommandLine::Action::check:
        break;
    }
    const std::string &root = cmd.options.root;
    if (!root.empty()) {
        struct stat st;
        const char *why = ::stat(root.c_str(), &st) != 0 ? std::strerror(errno)
                          : !S_ISDIR(st.st_mode)          ? "not a folder"
                                                          : nullptr;
        if (why != nullptr) {
            std::fprintf(stderr, "zarncheck: %s: %s\n", shownBytes(root).c_str(), why);
            return 2;
        }
    }
    const bool json = cmd.options.format == CheckOptions::Format::json;
    if (json)
        std::fputs(jsonStart, stdout);
    int status = 0;
    for (const std::string &level : cmd.options.levels) {
        if (json && &level != &cmd.options.levels.front())
            std::fputs(jsonBetween, stdout);
        const int result = runIsolated([&] { return checkLevel(level, cmd.options); });
        if (result == 128 + SIGPIPE) {
            // The reader of our output has gone: end as any filter would.
            std::signal(SIGPIPE, SIG_DFL);
            std::raise(SIGPIPE);
            return 2;
        }
        // Said once: the levels after it could not be reported either.
        if (result == outputFailedStatus)
            return 2;
        if (result < 0 || result > 2) {
            const std::string why = shownBytes(level) + ": the check failed (status " +
                                    std::to_string(result) + ")";
            std::fprintf(stderr, "zarncheck: %s\n", why.c_str());
            // The level's check left nothing in the document: its place is kept.
            if (json) {
                CheckOutcome failed;
                failed.failures.push_back(why);
                printJson(level, failed, stdout);
            }
            status = 2;
        } else {
            status = std::max(status, result);
        }
    }
    if (json)
        std::fputs(jsonEnd, stdout);
    if (json && finishInfo() != 0)
        return 2;
    return status;
}
