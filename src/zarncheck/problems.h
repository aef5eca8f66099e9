// The problems found in one level, and how they are printed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "level/level.h"

// A level can have a problem on most of its million lines: each one is kept
// as 16 bytes plus its text in shared buffers, not as a string of its own.
class ProblemList {
public:
    void error(int64_t line, std::string_view message);
    void warning(int64_t line, std::string_view message);
    // A problem about tile TILE of L, at the line where its record starts.
    void tileWarning(const Level &L, size_t tile, std::string_view message);

    size_t errors() const { return errorCount; }
    size_t warnings() const { return items.size() - errorCount; }

    // Writes "LEVEL:LINE: severity: message" lines to OUT, by line (the
    // whole-level ones last).
    void print(const std::string &level, std::FILE *out);

private:
    struct Item {
        int64_t line;    // 0: the level as a whole
        uint32_t chunk;  // the chunk of texts that holds the text, and errorBit for an error
        uint32_t at;     // where the text starts there; it ends where the next one starts
    };
    static constexpr uint32_t errorBit = uint32_t(1) << 31;
    void add(int64_t line, bool isError, std::string_view prefix, std::string_view message);
    // Each chunk is filled up to its first size and never grows, so the
    // texts are never copied to a larger buffer (which would hold both).
    static constexpr size_t chunkSize = size_t(1) << 20;
    std::string &room(size_t bytes);
    std::vector<Item> items;
    std::vector<std::string> texts;
    size_t errorCount = 0;
};

// "1 error", "2 errors".
std::string counted(size_t n, const char *singular, const char *plural);
