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

namespace {

// The usage text or the version, checked as every other output is.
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
    int status = 0;
    for (const std::string &level : cmd.options.levels) {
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
            std::fprintf(stderr, "zarncheck: %s: the check failed (status %d)\n",
                         shownBytes(level).c_str(), result);
            status = 2;
        } else {
            status = std::max(status, result);
        }
    }
    return status;
}
