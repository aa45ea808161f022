// The check of modules from outside: a good module passes, and each kind of defect is refused with the
// byte at which it stands.
#include <functional>
#include <gtest/gtest.h>

#include "module_check.h"
#include "rad_module_builder.h"

namespace {

using radplay::checkModule;
using Bytes = std::vector<std::uint8_t>;

// Two instruments, an order list with a jump back, and two patterns: one that stores a few lines with
// and without parameters and ends on a line marked last, one that ends at line 63 unmarked.
RadModuleBuilder goodModule() {
    RadModuleBuilder m;
    m.description = "A test tune\r\nsecond line";
    m.instruments = {{1, {0x21, 0x21, 0x10, 0x20, 0xF4, 0xF4, 0x33, 0x33, 0x0E, 0, 0}},
                     {31, {1, 1, 0, 0, 0xFF, 0xFF, 0x0F, 0x0F, 0, 0, 0}}};
    m.order = {0, 1, 0x81};
    m.patterns[0] = {0x00, 0x00, 0x41, 0x10, 0x81, 0x45, 0x1C, 0x3C, // line 0: channels 0 and 1 (C 3C)
                     0x85, 0x88, 0x00, 0x0D, 0x00};                  // line 5, last: channel 8, D 00
    m.patterns[1] = {0x3F, 0x80, 0x3F, 0x10};                        // line 63 only, not marked last
    return m;
}

struct Defect {
    const char* name;
    std::function<void(RadModuleBuilder&, Bytes&)> breakIt; // changes the builder, then the bytes
    std::function<std::size_t(const RadModuleBuilder&, const Bytes&)> offset;
    const char* words; // a part of the message
};

const Defect defects[] = {
    {"empty file", [](RadModuleBuilder&, Bytes& b) { b.clear(); }, [](auto&, auto&) { return 0; }, "empty"},
    {"more than 64 KiB", [](RadModuleBuilder&, Bytes& b) { b.resize(65537); },
     [](auto&, auto&) { return 65536; }, "larger than 64 KiB"},
    {"signature", [](RadModuleBuilder&, Bytes& b) { b[3] = 'X'; }, [](auto&, auto&) { return 0; },
     "no RAD signature"},
    {"shorter than a signature", [](RadModuleBuilder&, Bytes& b) { b.resize(3); },
     [](auto&, auto&) { return 0; }, "no RAD signature"},
    {"cut inside the header", [](RadModuleBuilder&, Bytes& b) { b.resize(17); },
     [](auto&, auto&) { return 0; }, "the header runs past the end of the file (17 bytes)"},
    {"version", [](RadModuleBuilder&, Bytes& b) { b[16] = 0x21; }, [](auto&, auto&) { return 16; },
     "version byte 0x21"},
    {"description without its 0 byte",
     [](RadModuleBuilder& m, Bytes& b) { b.resize(m.instrumentsStart() - 1); },
     [](auto&, auto&) { return 18; }, "description has no 0 byte"},
    {"instrument number 32", [](RadModuleBuilder& m, Bytes& b) { b[m.instrumentsStart() + 12] = 32; },
     [](auto& m, auto&) { return m.instrumentsStart() + 12; }, "instrument number 32"},
    {"instrument record cut short",
     [](RadModuleBuilder& m, Bytes& b) { b.resize(m.instrumentsStart() + 12 + 5); },
     [](auto& m, auto&) { return m.instrumentsStart() + 12; }, "instrument 31's record runs past the end"},
    {"instrument list without its end",
     [](RadModuleBuilder& m, Bytes& b) { b.resize(m.instrumentsStart() + 24); },
     [](auto& m, auto&) { return m.instrumentsStart() + 24; }, "the instrument list runs past the end"},
    {"empty order list",
     [](RadModuleBuilder& m, Bytes& b) {
         m.order.clear();
         b = m.bytes();
     },
     [](auto& m, auto&) { return m.orderLengthAt(); }, "the order list is empty"},
    {"order list cut short", [](RadModuleBuilder& m, Bytes& b) { b.resize(m.orderStart() + 2); },
     [](auto& m, auto&) { return m.orderStart(); }, "the order list runs past the end"},
    {"pattern 32 in the order list", [](RadModuleBuilder& m, Bytes& b) { b[m.orderStart() + 1] = 32; },
     [](auto& m, auto&) { return m.orderStart() + 1; }, "order position 1 names pattern 32"},
    {"first order entry a jump", [](RadModuleBuilder& m, Bytes& b) { b[m.orderStart()] = 0x81; },
     [](auto& m, auto&) { return m.orderStart(); }, "the first order entry is a jump"},
    {"jump beyond the list", [](RadModuleBuilder& m, Bytes& b) { b[m.orderStart() + 2] = 0x83; },
     [](auto& m, auto&) { return m.orderStart() + 2; }, "jumps to position 3, beyond the list's 3 entries"},
    {"jump to itself", [](RadModuleBuilder& m, Bytes& b) { b[m.orderStart() + 2] = 0x82; },
     [](auto& m, auto&) { return m.orderStart() + 2; }, "order position 2 go round in a cycle"},
    {"two jumps that lead to each other",
     [](RadModuleBuilder& m, Bytes& b) {
         m.order = {0, 1, 0x83, 0x82};
         b = m.bytes();
     },
     [](auto& m, auto&) { return m.orderStart() + 2; }, "order position 2 go round in a cycle"},
    {"pattern table cut short", [](RadModuleBuilder& m, Bytes& b) { b.resize(m.patternTableStart() + 63); },
     [](auto& m, auto&) { return m.patternTableStart(); }, "the pattern table runs past the end"},
    {"pattern outside the file",
     [](RadModuleBuilder& m, Bytes& b) {
         b[m.patternTableStart() + 2 * 7] = std::uint8_t(b.size());
         b[m.patternTableStart() + 2 * 7 + 1] = std::uint8_t(b.size() >> 8);
     },
     [](auto& m, auto&) { return m.patternTableStart() + 14; }, "pattern 7 starts at byte"},
    {"line 64", [](RadModuleBuilder& m, Bytes& b) { b[m.patternStart(0) + 8] = 0x80 | 64; },
     [](auto& m, auto&) { return m.patternStart(0) + 8; }, "pattern 0 stores line 64, beyond line 63"},
    {"lines out of order", [](RadModuleBuilder& m, Bytes& b) { b[m.patternStart(0) + 8] = 0x80; },
     [](auto& m, auto&) { return m.patternStart(0) + 8; }, "stores line 0 after line 0"},
    {"channel 9", [](RadModuleBuilder& m, Bytes& b) { b[m.patternStart(0) + 9] = 0x89; },
     [](auto& m, auto&) { return m.patternStart(0) + 9; }, "pattern 0, line 5: channel 9, not 0 to 8"},
    {"entry cut before its parameter",
     [](RadModuleBuilder& m, Bytes& b) {
         m.patterns.erase(1);
         b = m.bytes();
         b.pop_back();
     },
     [](auto& m, auto&) { return m.patternStart(0) + 9; }, "pattern 0, line 5: an entry runs past the end"},
    {"last line not marked, and the file ends",
     [](RadModuleBuilder& m, Bytes& b) {
         m.patterns.erase(1);
         m.patterns[0][8] = 0x05;
         b = m.bytes();
     },
     [](auto&, auto& b) { return b.size(); }, "pattern 0's next line runs past the end"},
};

class ModuleDefect : public ::testing::TestWithParam<Defect> {};

TEST(ModuleCheck, GoodModulesPass) {
    RadModuleBuilder m = goodModule();
    EXPECT_FALSE(checkModule(m.bytes())) << "the good module";

    Bytes b = m.bytes();
    for (int i = 4; i < 16; ++i) b[std::size_t(i)] = '?'; // the player compares only "RAD "
    EXPECT_FALSE(checkModule(b)) << "only the first four bytes of the signature";

    b = m.bytes();
    b.resize(65536); // the largest a module can be, whatever lies after its patterns
    EXPECT_FALSE(checkModule(b)) << "64 KiB";

    RadModuleBuilder plain = goodModule();
    plain.description.reset(); // the instrument list then starts at byte 18
    plain.instruments.clear();
    plain.order = {3, 0x82, 0x83, 0x80}; // a chain of jumps that reaches a pattern; pattern 3 not stored
    EXPECT_FALSE(checkModule(plain.bytes())) << "no description, no instruments, a chain of jumps";

    RadModuleBuilder empty = goodModule();
    empty.description = "";
    EXPECT_FALSE(checkModule(empty.bytes())) << "a description of length 0";
}

TEST_P(ModuleDefect, IsRefusedWhereItStands) {
    const Defect& d = GetParam();
    RadModuleBuilder m = goodModule();
    Bytes b = m.bytes();
    ASSERT_FALSE(checkModule(b));
    d.breakIt(m, b);
    auto defect = checkModule(b);
    ASSERT_TRUE(defect) << d.name;
    EXPECT_EQ(defect->offset, d.offset(m, b)) << defect->what;
    EXPECT_NE(defect->what.find(d.words), std::string::npos) << defect->what;
}

INSTANTIATE_TEST_SUITE_P(Table, ModuleDefect, ::testing::ValuesIn(defects), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

} // namespace
