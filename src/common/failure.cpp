/*
 * Turns a Failure into its message and throws it as a RunError. failureReason gives the bare
 * reason, plainText puts the path and line in front for the kinds that name a file, and
 * failureText escapes the result. RunError's constructor calls failureText, so the message is
 * complete before the throw.
 */
#include "common/failure.h"

#include <cstring>

#include "common/quote.h"

namespace zarn2vokk {

std::string failureReason(const Failure &f)
{
    switch (f.kind) {
    case Failure::Kind::system: return std::strerror(f.error);
    case Failure::Kind::levelLine:
    case Failure::Kind::refused:
    case Failure::Kind::other: return f.detail;
    case Failure::Kind::mapTooLarge:
        return "the map would be larger than 2 GiB, the most the format can address";
    case Failure::Kind::internal: return "internal error: " + f.detail;
    case Failure::Kind::damagedGif: return "damaged GIF image: " + f.detail;
    case Failure::Kind::damagedImage: return "damaged image: " + f.detail;
    case Failure::Kind::outOfMemory: break;
    }
    return "out of memory";
}

namespace {

std::string plainText(const Failure &f)
{
    switch (f.kind) {
    case Failure::Kind::system:
    case Failure::Kind::mapTooLarge:
    case Failure::Kind::refused: return f.path + ": " + failureReason(f);
    case Failure::Kind::levelLine:
        return f.path + ":" + std::to_string(f.line) + ": " + failureReason(f);
    default: return failureReason(f);
    }
}

}  // namespace

std::string failureText(const Failure &f)
{
    // A file name or a reason may hold control bytes: shown, never sent to
    // the terminal.
    return shownBytes(plainText(f));
}

void stopRun(Failure failure) { throw RunError(std::move(failure)); }

void stopOnSystemError(const std::string &path, int error)
{
    // The error comes as an argument, so later calls that change errno cannot alter it.
    stopRun({Failure::Kind::system, path, error, 0, {}});
}

}  // namespace zarn2vokk
