// The one place a check's findings and summary become text: the lines
// zarncheck prints, and its JSON document.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "zarncheck/checklevel.h"

namespace zarn2vokk {

// "LEVEL:LINE: severity: message", without the line break.
std::string findingLine(const std::string &level, const Finding &f);
// The summary line, without the line break.
std::string summaryLine(const std::string &level, const CheckSummary &s);

// The finding lines, then the summary line unless QUIET.
void printText(const std::string &level, const CheckOutcome &out, bool quiet, std::FILE *to);

// The JSON document is {"levels": [LEVEL, ...]}; main writes its frame, and
// each level's check writes its object.
extern const char jsonStart[], jsonBetween[], jsonEnd[];
void printJson(const std::string &level, const CheckOutcome &out, std::FILE *to);

// BYTES as the contents of a JSON string (without the quotes): shown as the
// text output shows them (control bytes as \xNN), and every byte that is
// not part of valid UTF-8 as \xNN too, so that the document is valid
// whatever the level holds.
void appendJsonText(std::string &out, std::string_view bytes);

}  // namespace zarn2vokk
