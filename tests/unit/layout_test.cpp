// The writer and vokkdump share one description of every record: here each
// record writer's bytes are decoded through those layout tables, field by
// field, so that a writer drifting from its layout fails at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <variant>

#include "analysis/warnings.h"
#include "level/level.h"
#include "mapwriter/binary.h"
#include "format/format.h"
#include "mapwriter/records.h"
#include "mapwriter/triggers.h"
#include "support/access.h"

using namespace zarn2vokk;

namespace {

using Value = std::variant<int64_t, std::string>;
using Fields = std::map<std::string, Value>;

// The bytes that WRITE writes through a fresh writer.
template <class Write> std::string bytesOf(Write write)
{
    MemorySink sink;
    SilentReport report;
    MapWriter W(sink, "MAP", report);
    write(W);
    // The record may still sit in the writer's buffer, so it has to be flushed before the sink's
    // bytes are read.
    TestAccess::flush(W);
    return sink.bytes();
}

// AT is where the record starts and FD.offset counts from there. A field at offset 4 of size 4 in
// a record at 0 needs byte 7 to exist; if it doesn't, at() throws and the test fails instead of
// reading past the end.
Value decode(const std::string &B, size_t AT, const Field &FD)
{
    (void)B.at(AT + FD.offset + FD.size - 1);  // the field lies inside what was written
    if (FD.encoding != Encoding::String)
        return fieldValue(reinterpret_cast<const uint8_t *>(B.data()) + AT, FD);
    // Text ends at its first zero byte. Text that fills the field has none, find then returns
    // npos, and substr keeps the whole field.
    std::string S = B.substr(AT + FD.offset, FD.size);
    return S.substr(0, S.find('\0'));
}

// Every field of L, read at AT, has the value WANT gives it (and WANT names no other).
void expectRecord(const std::string &B, size_t AT, const Layout &L, const Fields &WANT,
                  const char *WHAT)
{
    // A fatal assertion leaves only this function, so the calling test goes on to its next record.
    ASSERT_GE(B.size(), AT + size_t(L.size)) << WHAT;
    // The loop below looks up layout fields in WANT, so it can't notice a name that only WANT has;
    // comparing the counts catches that.
    EXPECT_EQ(L.count, WANT.size()) << WHAT << ": fields to check";
    for (size_t I = 0; I < L.count; ++I) {
        const Field &FD = L.fields[I];
        const auto IT = WANT.find(std::string(FD.name));
        if (IT == WANT.end()) {
            ADD_FAILURE() << WHAT << ": no expected value for " << FD.name;
            continue;
        }
        // Variants are equal only if they hold the same alternative, so a number where text is
        // expected fails too.
        EXPECT_EQ(decode(B, AT, FD), IT->second) << WHAT << "." << FD.name;
    }
}

TEST(Layout, HeaderTextureAndPanelRecords)
{
    const std::string H = bytesOf(
        [](MapWriter &W) { WRITEHEADER(W, "name", "author", "desc", "music", "sky", 640, -3); });
    // Nothing but the block head and the header record may be written, so the second record is
    // read right after the first, at BLOCK_HEADER_SIZE.
    ASSERT_EQ(H.size(), size_t(BLOCK_HEADER_SIZE + HEADER_RECORD_SIZE));
    expectRecord(H, 0, BLOCK_HEAD_LAYOUT,
                 {{"TYPE", int64_t(BLOCK_HEADER)}, {"RESERVED", 0}, {"SIZE", 452}}, "block");
    expectRecord(H, BLOCK_HEADER_SIZE, HEADER_LAYOUT,
                 {{"NAME", "name"},
                  {"AUTHOR", "author"},
                  {"DESC", "desc"},
                  {"MUSIC", "music"},
                  {"SKY", "sky"},
                  {"WIDTH", 640},
                  {"HEIGHT", -3}},
                 "header");

    expectRecord(bytesOf([](MapWriter &W) { WRITETEXTURE(W, ":walls\\a", 7); }), 0, TEXTURE_LAYOUT,
                 {{"NAME", ":walls\\a"}, {"ANIM", 7}}, "texture");

    // The values differ from one another so that two swapped fields show up. The leading 3 is an
    // argument that no field of the record is expected to hold.
    expectRecord(bytesOf([](MapWriter &W) {
                     WRITEPANEL(W, 3, -5, 100000, 17, 33, 2, PANEL_CLOSEDOOR, 9, 6);
                 }),
                 0, PANEL_LAYOUT,
                 {{"X", -5},
                  {"Y", 100000},
                  {"W", 17},
                  {"H", 33},
                  {"TEX", 2},
                  {"TYP", PANEL_CLOSEDOOR},
                  {"ALPHA", 9},
                  {"FLAGS", 6}},
                 "panel");
    expectRecord(bytesOf([](MapWriter &W) { WRITEITEM(W, 11, -12, 13, 2); }), 0, ITEM_LAYOUT,
                 {{"X", 11}, {"Y", -12}, {"TYP", 13}, {"OPTIONS", 2}}, "item");
    expectRecord(bytesOf([](MapWriter &W) { WRITEAREA(W, 21, 22, 5, 1); }), 0, AREA_LAYOUT,
                 {{"X", 21}, {"Y", 22}, {"TYP", 5}, {"DIR", 1}}, "area");
}

// One trigger type, the call that writes its data, and the data fields expected back. DATA is a
// plain function pointer, so the lambdas in the table can't capture anything.
struct TriggerCase {
    int32_t TYP;
    void (*DATA)(MapWriter &);
    Fields WANT;
};

TEST(Layout, TriggerRecords)
{
    // Flags are read back as 1 or 0. Where a case has two of them, one is true and the other
    // false, so exchanging them is noticed.
    const TriggerCase CASES[] = {
        {TRIGGER_EXIT, [](MapWriter &W) { EXITTRIGGER(W, "next"); }, {{"MAP", "next"}}},
        {TRIGGER_TELEPORT,
         [](MapWriter &W) { TELEPORTTRIGGER(W, 64, -160, true, false, 3); },
         {{"X", 64}, {"Y", -160}, {"KELT", 1}, {"SILENT", 0}, {"DIR", 3}}},
        {TRIGGER_CLOSETRAP,
         [](MapWriter &W) { DOORTRIGGER(W, 9, false, true); },
         {{"PANELID", 9}, {"NOSOUND", 0}, {"KELT", 1}}},
        {TRIGGER_PRESS,
         [](MapWriter &W) { SWITCHTRIGGER(W, 32, -80, 16, 48, 178, 1, 5, true); },
         {{"X", 32},
          {"Y", -80},
          {"W", 16},
          {"H", 48},
          {"WAIT", 178},
          {"COUNT", 1},
          {"MONSTERID", 5},
          {"RANDOM", 1}}},
        {TRIGGER_DAMAGE,
         [](MapWriter &W) { DAMAGETRIGGER(W, 999, 3, 2); },
         {{"DAMAGE", 999}, {"INTERVAL", 3}, {"KIND", 2}}},
    };
    for (const TriggerCase &C : CASES) {
        // The data part has a different layout for each type. The pointer is dereferenced below,
        // so a type without a layout must stop the test here.
        const Layout *DATA = triggerDataLayout(C.TYP);
        ASSERT_NE(DATA, nullptr);
        // The order matters: the head comes first, then the data of the type, and ENDTRIGGER
        // completes the record.
        const std::string B = bytesOf([&](MapWriter &W) {
            BEGINTRIGGER(W, 1, 2, 3, 4, 1, -7, C.TYP, ACTIVATE_PLAYERPRESS, KEY_BLUE);
            C.DATA(W);
            ENDTRIGGER(W);
        });
        // The record has the same size for every type, however short its data is.
        ASSERT_EQ(B.size(), size_t(TRIGGER_RECORD_SIZE));
        expectRecord(B, 0, TRIGGER_HEAD_LAYOUT,
                     {{"X", 1},
                      {"Y", 2},
                      {"W", 3},
                      {"H", 4},
                      {"ENABLED", 1},
                      {"TEXPAN", -7},
                      {"TYP", C.TYP},
                      {"ACT", ACTIVATE_PLAYERPRESS},
                      {"KEYS", KEY_BLUE}},
                     "trigger head");
        expectRecord(B, TRIGGER_HEAD_SIZE, *DATA, C.WANT, nameOf(ValueNames::TriggerType, C.TYP));
        // The search starts just past the type's own data, so npos means that the rest of the
        // record is zero or that nothing is left.
        EXPECT_EQ(B.find_first_not_of('\0', size_t(TRIGGER_HEAD_SIZE + DATA->size)),
                  std::string::npos)
            << "zero after the data of " << nameOf(ValueNames::TriggerType, C.TYP);
    }
}

}  // namespace
