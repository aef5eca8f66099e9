// How a run that cannot go on is stopped. A failure carries its kind and the
// values its message needs; failureText makes every message from them, so a
// program that reports failures in its own words (zarncheck) tells them
// apart by kind instead of by reading texts. The failure travels up to main
// (or to the library entry, which returns it): unwinding rather than exit()
// lets the map's output remove its temporary file on the way out.
#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace zarn2vokk {

struct Failure {
    enum class Kind {
        system,        // a call on PATH failed with ERROR: "PATH: strerror"
        levelLine,     // the level cannot be read at LINE: "PATH:LINE: DETAIL"
        mapTooLarge,   // the map would pass the 2 GiB the format addresses: "PATH: ..."
        refused,       // PATH may not be written or read: "PATH: DETAIL"
        internal,      // a broken invariant of the calling code: "internal error: DETAIL"
        outOfMemory,   // "out of memory"
        damagedGif,    // a GIF image the image library must not decode: "damaged GIF image: DETAIL"
        damagedImage,  // an image the image library crashed or looped on: "damaged image: DETAIL"
        other,         // anything else that went wrong: DETAIL
    };
    Kind kind = Kind::system;
    std::string path;    // the file, as the user named it
    int error = 0;       // system: the errno
    int64_t line = 0;    // levelLine: the line of the level file
    std::string detail;  // levelLine, refused, internal, damagedGif, damagedImage: what is wrong
};

// The failure's message, without the program's name in front; its control
// bytes shown as \xNN.
std::string failureText(const Failure &failure);
// The same without the file and line it names, when it names one.
std::string failureReason(const Failure &failure);

struct RunError : std::exception {
    explicit RunError(Failure f) : failure(std::move(f)), text(failureText(failure)) {}
    const char *what() const noexcept override { return text.c_str(); }
    Failure failure;
    std::string text;
};

[[noreturn]] void stopRun(Failure failure);
[[noreturn]] void stopOnSystemError(const std::string &path, int error);

// Calling-code invariant, active in every build type: a broken one stops the
// run instead of letting a corrupt record reach the map.
#define Z2V_CHECK(COND, WHAT)                                                                      \
    do {                                                                                           \
        if (!(COND))                                                                               \
            stopRun({Failure::Kind::internal,                                                      \
                     {},                                                                           \
                     0,                                                                            \
                     0,                                                                            \
                     std::string(WHAT) + " (" + __FILE__ + ":" + std::to_string(__LINE__) + ")"}); \
    } while (0)

}  // namespace zarn2vokk
