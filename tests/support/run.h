// Runs a built program as a child process and captures what it prints.
#pragma once
#include <string>
#include <vector>

// Z2V_ASAN is defined in a build under AddressSanitizer (gcc's or clang's
// way of saying so), whose memory limits and crash reports differ.
#if defined(__SANITIZE_ADDRESS__)
#define Z2V_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Z2V_ASAN 1
#endif
#endif

struct RunResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;  // standard output
    std::string err;  // standard error
};

struct RunOptions {
    std::string cwd;          // working directory; empty: the current one
    long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes for the child; -1: none
    long memoryLimit = -1;    // RLIMIT_AS in bytes for the child; -1: none
    // Run as user and group nobody when we are root, so that file permissions
    // apply; the child exits with NOPRIVILEGESTATUS when it cannot drop them
    // or cannot reach its folder or program as nobody.
    bool unprivileged = false;
};

constexpr int NOPRIVILEGESTATUS = 125;

RunResult runProgram(const std::string &PROG, const std::vector<std::string> &ARGS,
                     const RunOptions &OPT = {});

std::string readFile(const std::string &PATH, bool *OK = nullptr);
void writeFile(const std::string &PATH, const std::string &DATA);
bool pathExists(const std::string &PATH);
// The lines of S without their line feeds; a last line needs none.
std::vector<std::string> splitLines(const std::string &S);
// The names in directory D, sorted; throws when it cannot be read.
std::vector<std::string> listNames(const std::string &D);
// The system's temporary folder: $TMPDIR, or /tmp when that is unset or empty.
std::string tempFolder();
// A fresh empty directory under the system's temporary folder; throws
// std::runtime_error when none can be made.
std::string makeTempDir();
void removeTree(const std::string &PATH);

// Every signal that ends a process by default and that a process can catch,
// the real-time ones included.
std::vector<int> terminatingSignals();
// Whether wait status WS is that of a run that SIG ended. A sanitized build's
// own handler takes the fault signals (SIGSEGV, SIGBUS, SIGFPE) and exits
// with a failure status instead.
bool endedBy(int WS, int SIG);
// Whether files in folder DIR can be made unnamed (O_TMPFILE) and given a
// name later, as the programs' output files are where they can.
bool holdsUnnamedFiles(const std::string &DIR);

// A fresh working folder for one test, removed with all it holds at the end,
// and the program that the test runs in it.
struct WorkFolder {
    explicit WorkFolder(std::string program = "");
    ~WorkFolder();
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    std::string path(const std::string &fileName) const { return dir + "/" + fileName; }
    // Runs the program with ARGS, this folder as its working directory.
    RunResult run(const std::vector<std::string> &args) const;
    // The names in the folder, sorted.
    std::vector<std::string> list() const;

    const std::string dir;
    const std::string program;
};
