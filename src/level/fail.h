// How a run that cannot go on is stopped: the message travels up to main,
// which prints it on standard error and exits non-zero. Unwinding (rather than
// exit()) lets the map writer remove its temporary file on the way out.
#pragma once
#include <stdexcept>
#include <string>

struct RunError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws RunError with MESSAGE; main prints "zarn2vokk: " MESSAGE.
[[noreturn]] void stopRun(const std::string &message);

// Calling-code invariant, active in every build type: a broken one stops the
// run instead of letting a corrupt record reach the map.
#define Z2V_CHECK(COND, WHAT)                                                                      \
    do {                                                                                           \
        if (!(COND))                                                                               \
            stopRun(std::string("internal error: ") + (WHAT) + " (" + __FILE__ + ":" +           \
                    std::to_string(__LINE__) + ")");                                               \
    } while (0)
