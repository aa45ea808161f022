// The check of modules from outside: a good module passes, and each kind of defect is refused with the
// byte at which it stands.
#include <functional>
#include <gtest/gtest.h>

#include "adintro/tune.h"
#include "appform/tune.h"
#include "module_check.h"
#include "music_fixture.h"

namespace {

using musictest::ModuleBuilder;
using musictest::note;
using radplay::checkModule;
using Bytes = std::vector<std::uint8_t>;

// Two instruments, an order list with a jump back, and two patterns: one that stores lines with and
// without parameters, one that stores only line 63.
ModuleBuilder goodModule() {
    // Most defects below patch this module's bytes at fixed distances, so a change to the
    // description, the instruments, the order list or pattern 0 has to be carried into the table
    // of defects.
    ModuleBuilder m;
    m.flags = 0x86;
    m.description = "A test tune\r\nsecond line";
    // Each record takes 12 bytes, its number and 11 registers, so instrument 31 starts at
    // instrumentsStart() + 12 and the list's closing 0 stands at + 24. 31 is the highest number
    // that passes; a defect below tries 32.
    m.instruments = {{1, {0x21, 0x21, 0x10, 0x20, 0xF4, 0xF4, 0x33, 0x33, 0x0E, 0, 0}},
                     {31, {1, 1, 0, 0, 0xFF, 0xFF, 0x0F, 0x0F, 0, 0, 0}}};
    // 0x81 is a jump, the top bit with the target position 1, so positions 0 and 1 play pattern 0
    // and pattern 1, and position 2 leads back to pattern 1.
    m.order = {0, 1, 0x81};
    m.patterns[0] = {{0, {{0, note(1, 4), 1}, {1, note(5, 4), 1, 0xC, 0x3C}}}, {5, {{8, 0, 0, 0xD, 0}}}};
    m.patterns[1] = {{63, {{0, note(15, 3), 1}}}};
    return m;
}

// Where pattern n's stored lines start, from the table in the bytes.
std::size_t patternStart(const ModuleBuilder& m, const Bytes& b, int n) {
    // The table holds two bytes for each pattern, low byte first, counted from the start of the
    // module.
    const std::size_t entry = m.patternTableStart() + 2 * std::size_t(n);
    return b[entry] | std::size_t(b[entry + 1]) << 8;
}

// One way to spoil goodModule() and the refusal it must bring. `breakIt` runs first and `offset`
// is asked afterwards with the same builder and bytes, so the offset is worked out on the spoilt
// module, such as one that has been rebuilt or cut.
struct Defect {
    const char* name;
    std::function<void(ModuleBuilder&, Bytes&)> breakIt; // changes the builder (and builds) or the bytes
    std::function<std::size_t(const ModuleBuilder&, const Bytes&)> offset;
    const char* words; // a part of the message
};

// A part that runs past the end is expected at the byte where that part starts, not where the file
// was cut: a header cut to 17 bytes is reported at 0, an order list cut after two entries at its
// first entry.
const Defect defects[] = {
    {"empty file", [](ModuleBuilder&, Bytes& b) { b.clear(); }, [](auto&, auto&) { return 0; }, "empty"},
    {"more than 64 KiB", [](ModuleBuilder&, Bytes& b) { b.resize(65537); },
     [](auto&, auto&) { return 65536; }, "larger than 64 KiB"},
    {"signature", [](ModuleBuilder&, Bytes& b) { b[3] = 'X'; }, [](auto&, auto&) { return 0; },
     "no RAD signature"},
    {"shorter than a signature", [](ModuleBuilder&, Bytes& b) { b.resize(3); },
     [](auto&, auto&) { return 0; }, "no RAD signature"},
    {"cut inside the header", [](ModuleBuilder&, Bytes& b) { b.resize(17); }, [](auto&, auto&) { return 0; },
     "the header runs past the end of the file (17 bytes)"},
    {"version", [](ModuleBuilder&, Bytes& b) { b[16] = 0x21; }, [](auto&, auto&) { return 16; },
     "version byte 0x21"},
    {"description without its 0 byte", [](ModuleBuilder& m, Bytes& b) { b.resize(m.instrumentsStart() - 1); },
     [](auto&, auto&) { return 18; }, "description has no 0 byte"},
    {"instrument number 32", [](ModuleBuilder& m, Bytes& b) { b[m.instrumentsStart() + 12] = 32; },
     [](auto& m, auto&) { return m.instrumentsStart() + 12; }, "instrument number 32"},
    {"instrument record cut short",
     [](ModuleBuilder& m, Bytes& b) { b.resize(m.instrumentsStart() + 12 + 5); },
     [](auto& m, auto&) { return m.instrumentsStart() + 12; }, "instrument 31's record runs past the end"},
    {"instrument list without its end",
     [](ModuleBuilder& m, Bytes& b) { b.resize(m.instrumentsStart() + 24); },
     [](auto& m, auto&) { return m.instrumentsStart() + 24; }, "the instrument list runs past the end"},
    {"empty order list",
     [](ModuleBuilder& m, Bytes& b) {
         // Taking entries out moves the pattern table and the patterns, so the module is built
         // again rather than patched. The defect then stands at the length byte, which is 0.
         m.order.clear();
         b = m.build();
     },
     [](auto& m, auto&) { return m.orderLengthAt(); }, "the order list is empty"},
    {"order list cut short", [](ModuleBuilder& m, Bytes& b) { b.resize(m.orderStart() + 2); },
     [](auto& m, auto&) { return m.orderStart(); }, "the order list runs past the end"},
    {"pattern 32 in the order list", [](ModuleBuilder& m, Bytes& b) { b[m.orderStart() + 1] = 32; },
     [](auto& m, auto&) { return m.orderStart() + 1; }, "order position 1 names pattern 32"},
    {"first order entry a jump", [](ModuleBuilder& m, Bytes& b) { b[m.orderStart()] = 0x81; },
     [](auto& m, auto&) { return m.orderStart(); }, "the first order entry is a jump"},
    {"jump beyond the list", [](ModuleBuilder& m, Bytes& b) { b[m.orderStart() + 2] = 0x83; },
     [](auto& m, auto&) { return m.orderStart() + 2; }, "jumps to position 3, beyond the list's 3 entries"},
    {"jump to itself", [](ModuleBuilder& m, Bytes& b) { b[m.orderStart() + 2] = 0x82; },
     [](auto& m, auto&) { return m.orderStart() + 2; }, "order position 2 go round in a cycle"},
    {"two jumps that lead to each other",
     [](ModuleBuilder& m, Bytes& b) {
         // Position 2 jumps to 3 and position 3 back to 2, so no pattern is ever reached; the
         // cycle is reported at the first of the two.
         m.order = {0, 1, 0x83, 0x82};
         b = m.build();
     },
     [](auto& m, auto&) { return m.orderStart() + 2; }, "order position 2 go round in a cycle"},
    {"pattern table cut short", [](ModuleBuilder& m, Bytes& b) { b.resize(m.patternTableStart() + 63); },
     [](auto& m, auto&) { return m.patternTableStart(); }, "the pattern table runs past the end"},
    {"pattern outside the file",
     [](ModuleBuilder& m, Bytes& b) {
         // The good module does not store pattern 7. Its table entry is pointed at the file's
         // size, the first offset that lies outside.
         b[m.patternTableStart() + 2 * 7] = std::uint8_t(b.size());
         b[m.patternTableStart() + 2 * 7 + 1] = std::uint8_t(b.size() >> 8);
     },
     [](auto& m, auto&) { return m.patternTableStart() + 14; }, "pattern 7 starts at byte"},
    {"line 64", [](ModuleBuilder& m, Bytes& b) { b[patternStart(m, b, 0) + 8] = 0x80 | 64; },
     [](auto& m, auto& b) { return patternStart(m, b, 0) + 8; }, "pattern 0 stores line 64, beyond line 63"},
    {"lines out of order", [](ModuleBuilder& m, Bytes& b) { b[patternStart(m, b, 0) + 8] = 0x80; },
     [](auto& m, auto& b) { return patternStart(m, b, 0) + 8; }, "stores line 0 after line 0"},
    {"channel 9", [](ModuleBuilder& m, Bytes& b) { b[patternStart(m, b, 0) + 9] = 0x89; },
     [](auto& m, auto& b) { return patternStart(m, b, 0) + 9; }, "pattern 0, line 5: channel 9, not 0 to 8"},
    {"a channel twice on a line", [](ModuleBuilder& m, Bytes& b) { b[patternStart(m, b, 0) + 4] = 0x80; },
     [](auto& m, auto& b) { return patternStart(m, b, 0) + 4; },
     "pattern 0, line 0: channel 0 a second time, where a line holds one entry for each channel"},
    {"ten entries on a line",
     [](ModuleBuilder& m, Bytes& b) {
         // Nine channels exist, so a tenth entry must repeat one. None of these has an effect, so
         // each is three bytes and the tenth starts after the line byte and 9 × 3 more.
         std::vector<musictest::Cell> cells;
         for (int channel : {0, 1, 2, 3, 4, 5, 6, 7, 8, 4}) cells.push_back({channel, note(1, 4), 1});
         m.patterns[1] = {{2, cells}};
         b = m.build();
     },
     [](auto& m, auto& b) { return patternStart(m, b, 1) + 1 + 9 * 3; },
     "pattern 1, line 2: channel 4 a second time"},
    {"entry cut before its parameter",
     [](ModuleBuilder& m, Bytes& b) {
         // With pattern 1 gone, pattern 0 lies last in the file, and dropping one byte takes just
         // the parameter of its final entry. The order list still names pattern 1, which is no
         // defect: a pattern may be left unstored.
         m.patterns.erase(1);
         b = m.build();
         b.pop_back();
     },
     [](auto& m, auto& b) { return patternStart(m, b, 0) + 9; },
     "pattern 0, line 5: an entry runs past the end"},
    {"last line not marked, and the file ends",
     [](ModuleBuilder& m, Bytes& b) {
         // Pattern 0 has to be the last data here too, or the bytes of pattern 1 would be read as
         // its next line.
         m.patterns.erase(1);
         b = m.build();
         b[patternStart(m, b, 0) + 8] = 0x05; // line 5 no longer the last
     },
     [](auto&, auto& b) { return b.size(); }, "pattern 0's next line runs past the end"},
};

// Shares its name with radplay::ModuleDefect, the type of a refusal, which therefore has to be
// written with its namespace in the test below.
class ModuleDefect : public ::testing::TestWithParam<Defect> {};

TEST(ModuleCheck, GoodModulesPass) {
    ModuleBuilder m = goodModule();
    EXPECT_TRUE(checkModule(m.build())) << "the good module";

    Bytes b = m.build();
    for (int i = 4; i < 16; ++i) b[std::size_t(i)] = '?'; // the player compares only "RAD "
    EXPECT_TRUE(checkModule(b)) << "only the first four bytes of the signature";

    b = m.build();
    // One byte more is refused, as the table's 65,537-byte case shows.
    b.resize(65536); // the largest a module can be, whatever lies after its patterns
    EXPECT_TRUE(checkModule(b)) << "64 KiB";

    b = m.build();
    b[patternStart(m, b, 1)] = 63; // not marked last: after line 63 the sequencer reads nothing more
    EXPECT_TRUE(checkModule(b)) << "line 63 not marked as the pattern's last";

    ModuleBuilder plain = goodModule();
    plain.flags = 0x06; // no description: the instrument list starts at byte 18
    plain.instruments.clear();
    // Position 1 jumps to 2, 2 to 3 and 3 to 0, which names pattern 3: jumps may follow one
    // another as long as they end at a pattern.
    plain.order = {3, 0x82, 0x83, 0x80}; // a chain of jumps that reaches a pattern; pattern 3 not stored
    EXPECT_TRUE(checkModule(plain.build())) << "no description, no instruments, a chain of jumps";

    ModuleBuilder empty = goodModule();
    empty.description = "";
    EXPECT_TRUE(checkModule(empty.build())) << "a description of length 0";
}

TEST(ModuleCheck, TheBuiltInTunesPass) {
    // The casts to span give both pairs the same type, which a braced list in a range-for needs
    // even where the arrays differ in length.
    for (auto [name, tune] : {std::pair{"appformTune", std::span<const std::uint8_t>(appform::appformTune)},
                              std::pair{"introTune", std::span<const std::uint8_t>(adintro::introTune)}}) {
        // The message after << is evaluated only when the expectation fails, so failure() is not
        // asked of a module that passed.
        auto checked = checkModule(tune);
        EXPECT_TRUE(checked) << name << ": byte " << checked.failure().offset << ": "
                             << checked.failure().what;
    }
}

// A module that passes may still lack the rest of the signature after "RAD ", which radplay warns of:
// the first byte that differs.
TEST(ModuleCheck, WhereTheSignatureDiffers) {
    const Bytes good = goodModule().build();
    EXPECT_EQ(radplay::signatureDiffersAt(good), std::nullopt);
    // Bytes 0 to 3 are left alone, since checkModule itself refuses a module without them.
    for (std::size_t at : {std::size_t(4), std::size_t(9), std::size_t(15)}) {
        Bytes b = good;
        b[at] = '?';
        // For 4 and 9 this makes a second difference further on, so the answer must be the first
        // one and not the last.
        b[15] = '?';
        EXPECT_EQ(radplay::signatureDiffersAt(b), at);
    }
}

TEST_P(ModuleDefect, IsRefusedWhereItStands) {
    const Defect& d = GetParam();
    ModuleBuilder m = goodModule();
    Bytes b = m.build();
    // The unspoilt module must pass, or the refusal below could come from something other than the
    // defect under test.
    ASSERT_TRUE(checkModule(b));
    d.breakIt(m, b);
    auto checked = checkModule(b);
    // Stops the test if the module passed, as there is then no failure() to read.
    ASSERT_FALSE(checked) << d.name;
    const radplay::ModuleDefect& defect = checked.failure();
    EXPECT_EQ(defect.offset, d.offset(m, b)) << defect.what;
    EXPECT_NE(defect.what.find(d.words), std::string::npos) << defect.what;
}

INSTANTIATE_TEST_SUITE_P(Table, ModuleDefect, ::testing::ValuesIn(defects), [](const auto& info) {
    std::string name = info.param.name;
    // GoogleTest takes only letters, digits and underscores in these names, so "more than 64 KiB"
    // becomes "more_than_64_KiB". Names must also be unique: two defects that differ only in
    // punctuation would clash.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

} // namespace
