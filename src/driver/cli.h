// Command line and usage text.
#pragma once
#include <string>
#include <vector>

namespace zarn2vokk {

// Thrown when the command line decides the run's outcome before any file is
// opened (-h, or an argument error); its line(s) are already printed on
// standard output, and main returns the status.
struct ExitRequest {
    int status;
};

// What the command line asks for.
struct CommandLine {
    std::string INPUTFILE;
    std::string OUTPUTFILE = "MAP01";  // unless the command line names one
    bool LISTTEXTURES = false;
};

// The values of args (the arguments after the program name); on an error or
// -h / -? it prints its line(s) on standard output and throws ExitRequest.
CommandLine PARSEARGS(const std::vector<std::string> &args);
// Prints the usage text and throws ExitRequest with status 0.
[[noreturn]] void HELP();

}  // namespace zarn2vokk
