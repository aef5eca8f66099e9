// vokkdump: lists a VOKK map as text, one line per block and per record, and
// reports on standard error every way in which the map departs from what the
// map writer produces. The reading and the checks live in src/mapread, which
// vokkrender shares; this file prints what they find.
#include "vokkdump/dump.h"
#include "program/program.h"

using namespace zarn2vokk;

int main(int argc, char **argv) { return runProgram(vokkdumpProgram, argc, argv, dumpMap); }
