/*
 * Runs a program's body between the reading of its command line and its exit status, and keeps
 * standard output and standard error in order. runProgram wraps run: the inner layer answers help
 * and version and handles usage and run errors, the outer one the standard exceptions.
 * StandardOutput remembers the first write error until finish() reports it.
 */
#include "program/program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "common/failure.h"
#include "common/quote.h"
#include "common/stdoutput.h"
#include "version.h"

namespace zarn2vokk {

// errno is cleared before the call, so that note() cannot store a value left by something earlier.
void StandardOutput::write(std::string_view text)
{
    errno = 0;
    note(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
}

void StandardOutput::line(std::string_view text)
{
    write(text);
    errno = 0;
    note(std::fputc('\n', stdout) != EOF);
}

void StandardOutput::sync()
{
    errno = 0;
    note(std::fflush(stdout) == 0);
}

bool StandardOutput::finish()
{
    std::string reason;
    if (flushStandardOutput(reason, "write error"))
        return true;
    say(program_,
        "standard output: " + (error_ != 0 ? std::string(std::strerror(error_)) : reason));
    return false;
}

// Only the first reason is kept. A failure that leaves errno at 0 stores nothing, and a later one
// can still fill it in.
void StandardOutput::note(bool ok)
{
    if (!ok && error_ == 0)
        error_ = errno;
}

void say(const char *program, std::string_view text)
{
    std::fflush(stdout);
    const std::string line = std::string(program) + ": " + shownBytes(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

namespace {

// Not sent through say(), which would show the line break between the two lines as an escaped
// byte.
int usageError(const char *program, const UsageFailure &failure)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program,
                 usageFailureText(failure).c_str(), program);
    return 2;
}

int run(const Program &p, int argc, char **argv,
        const std::function<int(const CommandLine &)> &body)
{
    try {
        // With argc 0 there is no program name to skip, and the range is empty.
        const CommandLine line = readCommandLine(
            std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), p.options);
        StandardOutput out(p.name);
        switch (line.action) {
        case CommandLine::Action::help: out.write(p.usage); return out.finish() ? 0 : 2;
        case CommandLine::Action::version:
            out.line(std::string(p.name) + " " + Z2V_VERSION);
            return out.finish() ? 0 : 2;
        case CommandLine::Action::run: break;
        }
        // Output is not finished here: a body that prints must call finish() on its own
        // StandardOutput.
        return body(line);
    } catch (const UsageFailure &failure) {
        return usageError(p.name, failure);
    } catch (const RunError &error) {
        say(p.name, failureText(error.failure));
    }
    return 2;
}

}  // namespace

// Also catches what run's own handlers throw, such as running out of memory while wording a
// failure. bad_alloc comes first because it derives from std::exception.
int runProgram(const Program &p, int argc, char **argv,
               const std::function<int(const CommandLine &)> &body)
{
    try {
        return run(p, argc, argv, body);
    } catch (const std::bad_alloc &) {
        say(p.name, "out of memory");
    } catch (const std::exception &e) {
        say(p.name, std::string("internal error: ") + e.what());
    }
    return 2;
}

}  // namespace zarn2vokk
