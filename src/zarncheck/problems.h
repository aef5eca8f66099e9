// The problems found in one level, and how they are printed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Problem {
    enum class Severity { error, warning };
    int64_t line;  // 0: the level as a whole
    Severity severity;
    std::string message;
};

class ProblemList {
public:
    void error(int64_t line, std::string message);
    void warning(int64_t line, std::string message);
    // A problem about tile I, at the line where its record starts.
    void tileWarning(size_t tile, const std::string &message);

    size_t errors() const { return errorCount; }
    size_t warnings() const { return items.size() - errorCount; }

    // "LEVEL:LINE: severity: message" lines, by line (the whole-level ones
    // last), as one block of text.
    std::string format(const std::string &level) const;

private:
    std::vector<Problem> items;
    size_t errorCount = 0;
};

// "1 error", "2 errors".
std::string counted(size_t n, const char *singular, const char *plural);
