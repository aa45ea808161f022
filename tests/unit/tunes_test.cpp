// The two built-in tunes as built: RAD version 1 modules with exactly the structure the programs' tunes
// have, read here byte by byte on their own terms, independently of the tune compiler that made them.
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "adintro/tune.h"
#include "appform/tune.h"
#include "rad_walk.h"

namespace {

using radwalk::Entry, radwalk::Line, radwalk::Module, radwalk::Reader;

// What holds for both: speed 6 at 50 ticks a second with a description; a credit text for it; the
// instrument list exactly 1 to `instruments`; sound pattern data (lines ascending below 64, each with an
// entry, notes 1 to 12 or the key-off 15, instruments defined) filling the module to its last byte.
Module readBuiltInTune(const std::uint8_t* bytes, std::size_t size, int instruments) {
    Module m = Reader(bytes, size).read();
    EXPECT_EQ(m.flags, 0x86);
    EXPECT_NE(m.description.find("Veylan Order"), std::string::npos) << m.description;
    for (char c : m.description)
        EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n') << "character " << int(c);
    std::vector<int> expected;
    for (int n = 1; n <= instruments; ++n) expected.push_back(n);
    EXPECT_EQ(m.instruments, expected);
    for (const auto& [number, lines] : m.patterns) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            EXPECT_LT(line.number, 64);
            if (i) {
                EXPECT_GT(line.number, lines[i - 1].number) << "pattern " << number;
            }
            EXPECT_EQ(line.last, i + 1 == lines.size()) << "pattern " << number << " line " << line.number;
            for (const Entry& e : line.entries) {
                if (e.note) {
                    EXPECT_TRUE(e.note <= 12 || e.note == 15) << "pattern " << number;
                }
                if (e.instrument) {
                    EXPECT_LE(e.instrument, instruments) << "pattern " << number;
                }
                if (e.instrument) {
                    EXPECT_NE(e.note, 0) << "an instrument without a note is not loaded";
                }
            }
        }
    }
    EXPECT_EQ(m.end, size) << "the module ends where its last pattern ends";
    return m;
}

std::set<int> patternNumbers(const Module& m) {
    std::set<int> numbers;
    for (const auto& entry : m.patterns) numbers.insert(entry.first);
    return numbers;
}

// Where the order list jumps back, no note may be left sounding on: every channel whose last note in
// the loop's last pattern is held by its instrument (a sustained envelope, which only a key-off ends)
// is struck again or keyed off on the first line the jump leads to.
void expectNothingHangsAtTheLoopPoint(const Module& m) {
    ASSERT_GE(m.order.size(), 2u);
    ASSERT_TRUE(m.order.back() & 0x80);
    const int last = m.order[m.order.size() - 2], first = m.order[m.order.back() & 0x7F];
    std::map<int, Entry> lastNote; // by channel
    for (const Line& line : m.patterns.at(last))
        for (const Entry& e : line.entries)
            if (e.note) lastNote[e.channel] = e;
    std::set<int> struck;
    const Line& opening = m.patterns.at(first).front();
    if (opening.number == 0)
        for (const Entry& e : opening.entries)
            if (e.note) struck.insert(e.channel);
    for (const auto& [channel, e] : lastNote) {
        if (e.note == 15) continue;
        ASSERT_NE(e.instrument, 0) << "channel " << channel << ": its last note names its instrument";
        const std::vector<std::uint8_t>& record = m.instrumentRecords.at(e.instrument);
        const bool additive = record[8] & 1;
        const bool held = (record[0] & 0x20) || (additive && (record[1] & 0x20));
        if (held) {
            EXPECT_TRUE(struck.count(channel)) << "channel " << channel << " hangs on into pattern " << first;
        }
    }
}

TEST(TunesTest, AppformTuneHasItsStructure) {
    static_assert(sizeof appform::appformTune == 1041);
    const Module m = readBuiltInTune(appform::appformTune, sizeof appform::appformTune, 10);
    EXPECT_EQ(m.order, (std::vector<std::uint8_t>{0, 0, 1, 1, 0x80 | 2}));
    EXPECT_EQ(patternNumbers(m), (std::set<int>{0, 1, 2, 3, 4})); // 2 to 4 stored but never reached
    expectNothingHangsAtTheLoopPoint(m);

    for (const auto& [number, lines] : m.patterns) {
        const Line& last = lines.back();
        EXPECT_EQ(last.number, number == 2 ? 31 : 29) << "pattern " << number;
        ASSERT_EQ(last.entries.size(), 1u) << "pattern " << number;
        EXPECT_EQ(last.entries[0].channel, 0) << "pattern " << number;
        EXPECT_EQ(last.entries[0].effect, 0xD) << "pattern " << number;
        EXPECT_EQ(last.entries[0].parameter, 0) << "pattern " << number;
        for (const Line& line : lines)
            for (const Entry& e : line.entries) {
                EXPECT_LE(e.channel, 3) << "pattern " << number << " line " << line.number;
                if (&line != &last) {
                    EXPECT_NE(e.effect, 0xD) << "a break before the last line";
                }
            }
    }
}

TEST(TunesTest, IntroTuneHasItsStructure) {
    static_assert(sizeof adintro::introTune == 4075);
    const Module m = readBuiltInTune(adintro::introTune, sizeof adintro::introTune, 9);
    EXPECT_EQ(m.order, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 0x80 | 4}));
    EXPECT_EQ(patternNumbers(m), (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    expectNothingHangsAtTheLoopPoint(m);

    std::set<int> channels;
    int setVolumes = 0;
    for (const auto& [number, lines] : m.patterns) {
        ASSERT_EQ(lines.size(), 64u) << "pattern " << number << " stores every line";
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(lines[i].number, i) << "pattern " << number;
            for (const Entry& e : lines[i].entries) {
                channels.insert(e.channel);
                if (e.effect == 0) continue;
                EXPECT_EQ(e.effect, 0xC) << "pattern " << number << " line " << i << ": only set volume";
                EXPECT_EQ(e.parameter, 60) << "pattern " << number << " line " << i;
                ++setVolumes;
            }
        }
    }
    EXPECT_EQ(channels, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_GT(setVolumes, 0);
}

} // namespace
