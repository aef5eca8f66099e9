// The frame every companion runs in: its name before each message, its
// command line (program/commandline.h) with -h/--help and -v/--version,
// a usage error said as "PROG: MESSAGE" and "Try 'PROG --help' for more
// information." (exit 2), failures made into text in one place, and
// standard output checked to the end: what did not reach its reader is a
// failed run, "PROG: standard output: REASON".
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "program/commandline.h"

namespace zarn2vokk {

struct Program {
    const char *name;   // "vokkdump"
    const char *usage;  // the --help text
    std::span<const OptionSpec> options;
};

// Standard output, with the reason of its first failed write kept for the
// message at the end. Writes made with stdio directly are checked too, at
// finish(), with the reason the flush gives.
class StandardOutput {
public:
    explicit StandardOutput(const char *program) : program_(program) {}
    void write(std::string_view text);
    void line(std::string_view text);
    // Keeps the two streams in step before a line on standard error.
    void sync();
    // Flushes; a failed write, now or earlier, is said with its reason.
    // False when output was lost.
    bool finish();

private:
    void note(bool ok);
    const char *program_;
    int error_ = 0;
};

// "PROG: TEXT" on standard error, after what standard output holds so far;
// TEXT's control bytes shown as \xNN.
void say(const char *program, std::string_view text);

// The companion's run: its command line read against P, help and version
// printed, then BODY's exit status. A UsageFailure (from the reading or
// thrown by BODY), a RunError, running out of memory and any other
// exception end the run here with their message and status 2.
int runProgram(const Program &p, int argc, char **argv,
               const std::function<int(const CommandLine &)> &body);

}  // namespace zarn2vokk
