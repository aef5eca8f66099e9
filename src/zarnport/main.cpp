// zarnport: checks and converts every level of a mod in one run.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "common/quote.h"
#include "common/stdoutput.h"
#include "version.h"
#include "zarnport/options.h"
#include "zarnport/run.h"

namespace {

// The usage text or the version, checked as every other output is.
int finishOutput(std::string &reason)
{
    if (flushStandardOutput(reason, "write error"))
        return 0;
    std::fprintf(stderr, "zarnport: standard output: %s\n", reason.c_str());
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // A file-size limit must show up as a failed write, not kill the run midway.
    std::signal(SIGXFSZ, SIG_IGN);
    const PortCommandLine cmd =
        parsePortCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    std::string reason;
    switch (cmd.action) {
    case PortCommandLine::Action::help:
        std::fputs(zarnportUsage, stdout);
        return finishOutput(reason);
    case PortCommandLine::Action::version:
        std::puts("zarnport " Z2V_VERSION);
        return finishOutput(reason);
    case PortCommandLine::Action::usageError:
        std::fprintf(stderr, "zarnport: %s\nTry 'zarnport --help' for more information.\n",
                     shownBytes(cmd.error).c_str());
        return 2;
    case PortCommandLine::Action::port:
        break;
    }
    return portMod(cmd.options);
}
