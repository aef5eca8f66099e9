// The frame the companions share: the same answer from each of them to a
// wrong option, a missing operand, --help, --version and a standard output
// that cannot be written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run.h"
#include "version.h"

namespace {

struct Companion {
    std::string name, program;
    std::string missing;  // the usage error with no operand
};

const std::vector<Companion> &companions()
{
    static const std::vector<Companion> all = {
        {"vokkdump", Z2V_DUMP, "give a map"},
        {"vokkrender", Z2V_RENDER, "give a map and an output file"},
        {"zarncheck", Z2V_ZARNCHECK, "give a level"},
        {"zarnport", Z2V_PORT, "give MODDIR and OUTDIR"},
    };
    return all;
}

// The usage text that NAME's manual page quotes under -h, --help, as the
// page shows it.
std::string quotedUsage(const std::string &name)
{
    const std::string page = readFile(std::string(Z2V_MAN) + "/" + name + ".1.in");
    const size_t start = page.find(".EX\nUsage: " + name + " ");
    if (start == std::string::npos)
        return {};
    const size_t from = start + 4, to = page.find(".EE\n", from);
    std::string text;
    for (size_t i = from; i < to; ++i) {
        if (page[i] == '\\' && i + 1 < to && (page[i + 1] == '-' || page[i + 1] == 'e')) {
            text += page[i + 1] == '-' ? '-' : '\\';
            ++i;
        } else {
            text += page[i];
        }
    }
    return text;
}

TEST(Frame, EveryCompanionAnswersAlike)
{
    for (const Companion &c : companions()) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.program, "");
        const std::string tryHelp = "Try '" + c.name + " --help' for more information.\n";
        const std::string full = c.name + ": standard output: No space left on device\n";
        const std::string usage = quotedUsage(c.name);
        ASSERT_NE(usage, "");
        const struct {
            std::vector<std::string> args;
            bool full;  // standard output on /dev/full
            int status;
            std::string out, err;
        } cases[] = {
            {{"--bogus", "a", "b"}, false, 2, "", c.name + ": unknown option --bogus\n" + tryHelp},
            {{}, false, 2, "", c.name + ": " + c.missing + "\n" + tryHelp},
            {{"--help"}, false, 0, usage, ""},
            // Read in order: help as soon as it is met, an error met before it.
            {{"-h", "--bogus"}, false, 0, usage, ""},
            {{"", "--help"}, false, 0, usage, ""},
            {{"--bogus", "--help"}, false, 2, "", c.name + ": unknown option --bogus\n" + tryHelp},
            {{"--version"}, false, 0, c.name + " " Z2V_VERSION "\n", ""},
            {{"-v"}, false, 0, c.name + " " Z2V_VERSION "\n", ""},
            {{"--help"}, true, 2, "", full},
            {{"--version"}, true, 2, "", full},
        };
        for (const auto &k : cases) {
            SCOPED_TRACE(testing::PrintToString(k.args) + (k.full ? " >/dev/full" : ""));
            std::vector<std::string> args = k.args;
            RunResult r;
            if (k.full) {
                args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" >/dev/full", c.program});
                r = runProgram("/bin/sh", args);
            } else {
                r = runProgram(c.program, args);
            }
            EXPECT_EQ(r.status, k.status);
            EXPECT_EQ(r.out, k.out);
            EXPECT_EQ(r.err, k.err);
        }
    }
}

}  // namespace
