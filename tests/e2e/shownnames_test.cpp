// Names that come from a level or a map reach the terminal through every
// program's messages: their control bytes are shown as \xNN, never sent raw,
// while tab and UTF-8 print as they always did. In vokkrender's SVG any
// name makes well-formed UTF-8 XML.
#include <gtest/gtest.h>

#include <expat.h>
#include <string>
#include <vector>

#include "support/run.h"

namespace {

const std::string BIN = Z2V_BIN;
const std::string DUMP = Z2V_DUMP;
const std::string RENDER = Z2V_RENDER;
const std::string ZARNCHECK = Z2V_ZARNCHECK;

// A terminal title sequence (ESC ] ... BEL), the C1 controls CSI and OSC
// in UTF-8 (U+009B, U+009D), and a name of tab and UTF-8, U+00A0 (just past
// the C1 controls) included.
const std::string HOSTILE = "esc\x1b]0;title\x07\xc2\x9b"
                            "2J\xc2\x9d.png";
const std::string HOSTILESHOWN = "esc\\x1b]0;title\\x07\\xc2\\x9b2J\\xc2\\x9d.png";
const std::string PLAIN = "w\xc3\xa4ll\t\xe2\x82\xac\xc2\xa0.png";

// Two missing textures, each on a wall, so that every program names both.
std::string level()
{
    return "Names\nd\n640\n480\n\n\n3\n" + HOSTILE + "\n" + PLAIN +
           "\n0\n1\n0\n0\n"
           "0\n2\n16\n0\n";
}

bool holdsControlByte(const std::string &s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F)
            return true;
        if (c == 0xC2 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0x80)
            return true;  // a C1 control in UTF-8
    }
    return false;
}

TEST(ShownNames, ControlBytesAreEscapedByEveryProgram)
{
    const WorkFolder t;
    writeFile(t.path("names.qmt"), level());

    const RunResult conv = runProgram(BIN, {"names.qmt", "names.map"}, {t.dir});
    ASSERT_EQ(conv.status, 0) << conv.err;
    EXPECT_EQ(conv.out, "warning: texture " + HOSTILESHOWN + " not loaded: Couldn't open " +
                            HOSTILESHOWN + "\n" + "warning: texture " + PLAIN +
                            " not loaded: Couldn't open " + PLAIN + "\n" +
                            "magic...\nheader...\ntextures...\npanels...\n");
    const RunResult list = runProgram(BIN, {"-l", "names.qmt"}, {t.dir});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, HOSTILESHOWN + "\n" + PLAIN + "\n");

    const RunResult check = runProgram(ZARNCHECK, {"names.qmt"}, {t.dir});
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_FALSE(holdsControlByte(check.out)) << check.out;
    EXPECT_NE(check.out.find("names.qmt:8: warning: texture \"" + HOSTILESHOWN +
                             "\" not loaded: Couldn't open " + HOSTILESHOWN + ";"),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("Couldn't open " + PLAIN + ";"), std::string::npos) << check.out;
    // A C1 control alone in a name, with no C0 control beside it, is shown too.
    writeFile(t.path("c1.qmt"), "C1\n\n640\n480\n\n\n2\ncsi\xc2\x9b.png\n0\n1\n0\n0\n");
    const RunResult c1 = runProgram(ZARNCHECK, {"c1.qmt"}, {t.dir});
    EXPECT_FALSE(holdsControlByte(c1.out)) << c1.out;
    EXPECT_NE(c1.out.find("Couldn't open csi\\xc2\\x9b.png;"), std::string::npos) << c1.out;

    // vokkrender shows a name's bytes as vokkdump does; the reason names the file as it is.
    const RunResult render = runProgram(RENDER, {"names.map", "names.png"}, {t.dir});
    EXPECT_EQ(render.status, 0) << render.err;
    EXPECT_EQ(render.err,
              "vokkrender: names.map: texture 0 " + HOSTILESHOWN + " not loaded: Couldn't open " +
                  HOSTILESHOWN + "\n" +
                  "vokkrender: names.map: texture 1 w\\xc3\\xa4ll\\x09\\xe2\\x82\\xac\\xc2\\xa0.png"
                  " not loaded: Couldn't open " +
                  PLAIN + "\n");

    if (!DUMP.empty()) {
        const RunResult dump = runProgram(DUMP, {"names.map"}, {t.dir});
        EXPECT_EQ(dump.status, 0) << dump.err;
        EXPECT_FALSE(holdsControlByte(dump.out));
        EXPECT_NE(dump.out.find("  texture 0 NAME=\":" + HOSTILESHOWN + "\" ANIM=0\n"),
                  std::string::npos)
            << dump.out;
    }
}

// The file names that the user gives are shown the same way.
TEST(ShownNames, CommandLineNamesAreEscaped)
{
    const WorkFolder t;
    const std::string name = "no\x1b[2Jsuch.qmt";
    const RunResult conv = runProgram(BIN, {name, "x.map"}, {t.dir});
    EXPECT_EQ(conv.status, 1);
    EXPECT_EQ(conv.err, "zarn2vokk: no\\x1b[2Jsuch.qmt: No such file or directory\n");
    const RunResult render = runProgram(RENDER, {name, "x.png"}, {t.dir});
    EXPECT_EQ(render.status, 2);
    EXPECT_EQ(render.err, "vokkrender: no\\x1b[2Jsuch.qmt: No such file or directory\n");
    if (!DUMP.empty()) {
        const RunResult dump = runProgram(DUMP, {name}, {t.dir});
        EXPECT_EQ(dump.status, 2);
        EXPECT_EQ(dump.err, "vokkdump: no\\x1b[2Jsuch.qmt: No such file or directory\n");
    }
    const RunResult check = runProgram(ZARNCHECK, {name}, {t.dir});
    EXPECT_EQ(check.status, 2);
    EXPECT_EQ(check.err, "zarncheck: no\\x1b[2Jsuch.qmt: No such file or directory\n");
    // A level that exists: its problems and its summary name it shown too.
    writeFile(t.path("lev\x1b.qmt"), "L\n\n640\n480\n\n\n1\n");
    const RunResult found = runProgram(ZARNCHECK, {"lev\x1b.qmt"}, {t.dir});
    EXPECT_EQ(found.status, 1);
    EXPECT_FALSE(holdsControlByte(found.out)) << found.out;
    EXPECT_NE(found.out.find("lev\\x1b.qmt: 0 errors, 1 warnings;"), std::string::npos)
        << found.out;
}

// Empty when TEXT is well-formed XML to expat, else its reason.
std::string xmlError(const std::string &text)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    const bool ok = XML_Parse(parser, text.data(), int(text.size()), 1) == XML_STATUS_OK;
    const std::string why = ok ? ""
                               : std::string(XML_ErrorString(XML_GetErrorCode(parser))) +
                                     " at line " + std::to_string(XML_GetCurrentLineNumber(parser));
    XML_ParserFree(parser);
    return why;
}

TEST(ShownNames, SvgOfAnyNameIsWellFormedXml)
{
    const WorkFolder t;
    // Not UTF-8 (a stray byte, an overlong form, a surrogate, a cut sequence),
    // control bytes and markup, and a name of valid UTF-8 kept as it is.
    const std::vector<std::string> names = {"\xff\xfe bad.png",
                                            "over\xc0\xaflong.png",
                                            "sur\xed\xa0\x80.png",
                                            "cut\xe2\x82.png",
                                            "ctl\x01\x1b\x7f.png",
                                            "<&\">.png",
                                            "caf\xc3\xa9 \xf0\x9f\x99\x82.png"};
    std::string level = "Bytes\n\n640\n480\n\n\n" + std::to_string(names.size() + 1) + "\n";
    for (const std::string &n : names)
        level += n + "\n";
    for (size_t i = 1; i <= names.size(); ++i)
        level += "0\n" + std::to_string(i) + "\n" + std::to_string(i * 16) + "\n0\n";
    writeFile(t.path("bytes.qmt"), level);
    ASSERT_EQ(runProgram(BIN, {"bytes.qmt", "bytes.map"}, {t.dir}).status, 0);
    const RunResult r = runProgram(RENDER, {"bytes.map", "bytes.svg"}, {t.dir});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string svg = readFile(t.path("bytes.svg"));
    EXPECT_EQ(xmlError(svg), "");
    for (const char *shown :
         {"no image: \\xff\\xfe bad.png not loaded", "no image: over\\xc0\\xaflong.png not loaded",
          "no image: sur\\xed\\xa0\\x80.png not loaded", "no image: cut\\xe2\\x82.png not loaded",
          "no image: ctl\\x01\\x1b\\x7f.png not loaded",
          "no image: &lt;&amp;&quot;&gt;.png not loaded",
          "no image: caf\xc3\xa9 \xf0\x9f\x99\x82.png not loaded"})
        EXPECT_NE(svg.find(shown), std::string::npos) << shown;
}

}  // namespace
