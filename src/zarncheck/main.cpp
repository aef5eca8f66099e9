// zarncheck: tells what is wrong with ZARN levels before they are converted.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "version.h"
#include "zarncheck/checklevel.h"
#include "zarncheck/isolate.h"
#include "zarncheck/options.h"

int main(int argc, char **argv)
{
    const ParsedCommandLine cmd =
        parseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    switch (cmd.action) {
    case ParsedCommandLine::Action::help:
        std::fputs(zarncheckUsage, stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
    case ParsedCommandLine::Action::version:
        std::puts("zarncheck " Z2V_VERSION);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
    case ParsedCommandLine::Action::usageError:
        std::fprintf(stderr, "zarncheck: %s\nTry 'zarncheck --help' for more information.\n",
                     cmd.error.c_str());
        return 2;
    case ParsedCommandLine::Action::check:
        break;
    }
    int status = 0;
    for (const std::string &level : cmd.options.levels) {
        const int result = runIsolated([&] { return checkLevel(level, cmd.options); });
        if (result < 0 || result > 2) {
            std::fprintf(stderr, "zarncheck: %s: the check failed (status %d)\n", level.c_str(),
                         result);
            status = 2;
        } else {
            status = std::max(status, result);
        }
    }
    return status;
}
