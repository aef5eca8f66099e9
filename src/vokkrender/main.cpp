// vokkrender: draws a VOKK map as a PNG, or as an SVG for the browser.
#include <csignal>

#include "vokkrender/command.h"

using namespace zarn2vokk;

int main(int argc, char **argv)
{
    // A file-size limit must show up as a failed write that removes the
    // temporary file, not kill the run and leave it behind.
    std::signal(SIGXFSZ, SIG_IGN);
    return runProgram(vokkrenderProgram, argc, argv, renderMap);
}
