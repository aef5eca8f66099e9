// zarncheck: tells what is wrong with ZARN levels before they are converted.
#include "zarncheck/command.h"

using namespace zarn2vokk;

int main(int argc, char **argv) { return runProgram(zarncheckProgram, argc, argv, checkLevels); }
