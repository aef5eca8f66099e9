// Command line, usage text and texture listing.
#pragma once
#include <string>
#include <vector>

// Thrown when the command line decides the run's outcome before any file is
// opened (-h, or an argument error); its line(s) are already printed on
// standard output, and main returns the status.
struct ExitRequest {
    int status;
};

// Sets INPUTFILE, OUTPUTFILE and LISTTEXTURES from ARGS (the arguments after
// the program name); on an error or -h / -? it prints its line(s) on standard
// output and throws ExitRequest.
void PARSEARGS(const std::vector<std::string> &ARGS);
// Prints the usage text and throws ExitRequest with status 0.
[[noreturn]] void HELP();
// Prints the name of every texture but entry 0, backslashes as forward slashes.
void PRINTTEXTURELIST();
// Flushes standard output. When anything printed there was lost, says so on
// standard error and returns false: a listing or usage text that did not reach
// its reader is no success.
bool flushOutput();
