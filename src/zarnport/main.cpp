// zarnport: checks and converts every level of a mod in one run.
#include <csignal>

#include "zarnport/options.h"
#include "zarnport/run.h"

using namespace zarn2vokk;

int main(int argc, char **argv)
{
    // A file-size limit must show up as a failed write, not kill the run midway.
    std::signal(SIGXFSZ, SIG_IGN);
    return runProgram(zarnportProgram, argc, argv,
                      [](const CommandLine &line) { return portMod(portOptions(line)); });
}
