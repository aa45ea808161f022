// The sequencer: when lines are read, pattern breaks and the order list, and the effects, seen in the
// chip writes of each tick.
#include "music_fixture.h"

namespace {

using musictest::Cell, musictest::Line, musictest::ModuleBuilder, musictest::note, musictest::OplWrite,
    musictest::pitch, musictest::keyOff;

// The low bits of the flags give the speed in ticks per line, 6 by default. The lines all go into
// pattern 0, but their cells may name other channels too.
ModuleBuilder oneChannel(std::vector<Line> lines, std::uint8_t flags = 0x06) {
    ModuleBuilder b;
    b.flags = flags;
    b.patterns[0] = std::move(lines);
    return b;
}

// Patterns 0 to 6 each start a note of their own on line 0, at one tick a line.
ModuleBuilder sevenPatternsThenJumpTo4() {
    ModuleBuilder b;
    b.flags = 0x01;
    // Bit 7 marks an entry as a jump and the remaining bits are the position to go on from, so 84h
    // leads to position 4.
    b.order = {0, 1, 2, 3, 4, 5, 6, 0x84};
    for (int p = 0; p <= 6; ++p) b.patterns[p] = {{0, {{0, note(p + 1, 4)}}}};
    return b;
}

// Ticks are counted from 1, so at speed s line n of the first pattern starts on tick 1 + n * s.
// The onset list must match completely: a note too many within the ticks played fails the case
// just as a missing or late one does.
TEST_F(SequencerTest, LinesBreaksAndTheOrderListPlayOnTime) {
    struct Case {
        const char* what;
        ModuleBuilder module;
        int ticks;
        std::vector<Onset> expected;
    };
    const int n1 = pitch(1, 4), n2 = pitch(2, 4), n3 = pitch(3, 4), n4 = pitch(4, 4), n6 = pitch(6, 4),
              n7 = pitch(7, 4);
    ModuleBuilder twoPatterns;
    twoPatterns.order = {0, 1};
    std::vector<Case> cases;
    {
        cases.push_back({"speed 6: line 0 on the first tick, line 1 on the seventh",
                         oneChannel({{0, {{0, note(1, 4)}}}, {1, {{0, note(2, 4)}}}}),
                         8,
                         {{1, 0, n1}, {7, 0, n2}}});
    }
    {
        ModuleBuilder b = twoPatterns;
        b.patterns[0] = {{0, {{0, note(1, 4)}}}, {10, {{0, note(2, 4)}}}};
        b.patterns[1] = {{0, {{0, note(3, 4)}}}};
        cases.push_back({"lines after the last stored one are silent up to 63",
                         b,
                         386,
                         {{1, 0, n1}, {61, 0, n2}, {385, 0, n3}}});
    }
    {
        ModuleBuilder b = twoPatterns;
        // A line with a break lasts one tick more than the speed. It starts on 1 + 29 * 6 = 175,
        // and the next pattern follows 7 ticks later, on 182.
        b.patterns[0] = {{0, {{0, note(1, 4)}}}, {29, {{0, note(2, 4), 0, 0xD, 0}, {1, note(5, 4)}}}};
        b.patterns[1] = {{0, {{0, note(3, 4)}}}};
        cases.push_back({"a break on line 29 lasts 7 ticks; the entries after it are not played",
                         b,
                         190,
                         {{1, 0, n1}, {175, 0, n2}, {182, 0, n3}}});
    }
    {
        ModuleBuilder b = twoPatterns;
        b.patterns[0] = {{0, {{0, note(1, 4), 0, 0xD, 5}}}};
        b.patterns[1] = {{0, {{0, note(2, 4)}}}, {3, {{0, note(3, 4)}}}, {8, {{0, note(4, 4)}}}};
        cases.push_back({"a break to line 5 skips stored lines 0 and 3; line 8 plays on time",
                         b,
                         40,
                         {{1, 0, n1}, {26, 0, n4}}});
    }
    {
        ModuleBuilder b = twoPatterns;
        b.order = {0, 1, 2};
        b.patterns[0] = {{0, {{0, note(1, 4), 0, 0xD, 20}}}};
        b.patterns[1] = {{0, {{0, note(2, 4)}}}, {10, {{0, note(3, 4)}}}};
        b.patterns[2] = {{0, {{0, note(4, 4)}}}};
        cases.push_back({"a break past the last stored line leaves the pattern silent",
                         b,
                         280,
                         {{1, 0, n1}, {272, 0, n4}}});
    }
    cases.push_back({"D 64 and above does nothing, and the line's other entries play",
                     oneChannel({{0, {{0, 0, 0, 0xD, 64}, {1, note(2, 4)}}}, {1, {{0, note(3, 4)}}}}),
                     8,
                     {{1, 1, n2}, {7, 0, n3}}});
    {
        std::vector<Onset> expected;
        const int patternOrder[] = {0, 1, 2, 3, 4, 5, 6, 4, 5, 6, 4};
        // Each pattern lasts 64 ticks here, so the eleventh onset falls on tick 641, the last one
        // played.
        for (int k = 0; k < 11; ++k) expected.push_back({1 + 64 * k, 0, pitch(patternOrder[k] + 1, 4)});
        cases.push_back({"a jump entry 84h sends playback from pattern 6 back to position 4",
                         sevenPatternsThenJumpTo4(), 64 * 10 + 1, expected});
    }
    cases.push_back({"an order list of one entry plays its pattern over and over",
                     oneChannel({{0, {{0, note(6, 4)}}}}, 0x01),
                     129,
                     {{1, 0, n6}, {65, 0, n6}, {129, 0, n6}}});
    {
        ModuleBuilder b = oneChannel({{0, {{0, note(7, 4)}}}}, 0x01);
        // The missing pattern 5 still takes its 64 ticks, which puts the note of pattern 0 on tick
        // 65.
        b.order = {5, 0};
        cases.push_back({"a pattern that is not stored plays 64 empty lines", b, 65, {{65, 0, n7}}});
    }
    cases.push_back({"speed 0: a line lasts 256 ticks",
                     oneChannel({{0, {{0, note(1, 4)}}}, {1, {{0, note(2, 4)}}}}, 0x00),
                     258,
                     {{1, 0, n1}, {257, 0, n2}}});
    {
        // The extra tick of a break line is added to the 0 itself, not to 256: the line lasts 1
        // tick and the next pattern starts on tick 2.
        ModuleBuilder b = twoPatterns;
        b.flags = 0x00;
        b.patterns[0] = {{0, {{0, note(1, 4), 0, 0xD, 0}}}};
        b.patterns[1] = {{0, {{0, note(2, 4)}}}};
        cases.push_back({"speed 0: a line with a break lasts one tick", b, 3, {{1, 0, n1}, {2, 0, n2}}});
    }
    cases.push_back(
        {"F sets the speed that the line it stands in already uses",
         oneChannel({{0, {{0, note(1, 4), 0, 0xF, 3}}}, {1, {{0, note(2, 4)}}}, {2, {{0, note(3, 4)}}}}),
         8,
         {{1, 0, n1}, {4, 0, n2}, {7, 0, n3}}});
    cases.push_back({"F 00: the next lines last 256 ticks",
                     oneChannel({{0, {{0, note(1, 4), 0, 0xF, 0}}}, {1, {{0, note(2, 4)}}}}),
                     258,
                     {{1, 0, n1}, {257, 0, n2}}});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is set up again for each case, since the loop runs within one test and the
        // player's state would otherwise carry over.
        SetUp();
        start(c.module);
        EXPECT_EQ(onsets(ticks(c.ticks)), c.expected);
    }
}

// The order matters: the old note is released before its instrument changes, the new note starts
// with the instrument complete, and the volume comes last because loading the instrument has just
// set the carrier's level.
TEST_F(SequencerTest, OneCellWritesKeyOffInstrumentNoteThenVolume) {
    ModuleBuilder b;
    b.instruments = {{3, musictest::markedInstrument(3)}, {17, musictest::markedInstrument(17)}};
    b.patterns[0] = {{0, {{2, note(5, 3), 3, 0xC, 40}, {4, note(12, 6), 17}}}};
    start(b);
    // The channel counts as sounding: 35h has the key-on bit 20h set. The first write must clear
    // that bit alone, giving 15h, so that the released note keeps its pitch.
    music::shadowB0[2] = 0x35;
    // With the key already off, the key-off write is still made, as 00h.
    music::shadowB0[4] = 0x00;
    const auto r = musictest::markedInstrument(3), s = musictest::markedInstrument(17);
    const std::uint16_t f5 = music::noteFnum[5], f12 = music::noteFnum[12];
    // A starting note writes the A0h group before the B0h group, so the low F-number byte is in
    // place when the key goes on; pitch changes of a sounding note go the other way round.
    // Register 45h appears twice, first with the instrument's own level, then with 63 - 40 = 23
    // under the same key-scale bits. Channel 4 has no volume effect and so ends with its note.
    const std::vector<OplWrite> expected = {
        // channel 2: modulator 0x22, carrier 0x25
        {0xB2, 0x15},
        {0x22, r[1]},
        {0x25, r[0]},
        {0x42, r[3]},
        {0x45, r[2]},
        {0x62, r[5]},
        {0x65, r[4]},
        {0x82, r[7]},
        {0x85, r[6]},
        {0xE2, r[10]},
        {0xE5, r[9]},
        {0xC2, r[8]},
        {0xA2, std::uint8_t(f5)},
        {0xB2, std::uint8_t(0x20 | 3 << 2 | f5 >> 8)},
        {0x45, std::uint8_t((r[2] & 0xC0) | (63 - 40))},
        // channel 4: instrument 17 has its bit 4 in the note byte; modulator 0x29, carrier 0x2C
        {0xB4, 0x00},
        {0x29, s[1]},
        {0x2C, s[0]},
        {0x49, s[3]},
        {0x4C, s[2]},
        {0x69, s[5]},
        {0x6C, s[4]},
        {0x89, s[7]},
        {0x8C, s[6]},
        {0xE9, s[10]},
        {0xEC, s[9]},
        {0xC4, s[8]},
        {0xA4, std::uint8_t(f12)},
        {0xB4, std::uint8_t(0x20 | 6 << 2 | f12 >> 8)},
    };
    EXPECT_EQ(ticks(1)[0], expected);
    EXPECT_EQ(music::shadowLevel[2], (r[2] & 0xC0) | 23);
}

// An instrument whose carrier starts at `volume`.
musictest::Instrument atVolume(int volume) {
    // Byte 2 is the carrier's level. Volume 40 gives 40h + 23 = 57h, where the 40h is a key-scale
    // bit that must survive later volume changes. Everything else stays 0.
    musictest::Instrument record{};
    record[2] = std::uint8_t(0x40 | (63 - volume));
    return record;
}

TEST_F(SequencerTest, VolumeSlidesActOnEveryTickOfTheirLineOnly) {
    struct Case {
        int volume;
        std::uint8_t parameter;
        std::vector<int> perTick; // the first 6 ticks, then held
    };
    // A parameter below 50 lowers the volume by that much per tick; from 50 on, it raises it by
    // the parameter less 50. So 30 takes 63 to 33, 3 and then 0, while 60 adds 10 and stops at 63.
    // At 50 the step is 0. The first step falls on the tick that starts the note.
    const Case cases[] = {
        {63, 30, {33, 3, 0, 0, 0, 0}},
        {58, 60, {63, 63, 63, 63, 63, 63}},
        {20, 55, {25, 30, 35, 40, 45, 50}},
        {20, 50, {20, 20, 20, 20, 20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "A " << int(c.parameter) << " at volume " << c.volume);
        SetUp();
        ModuleBuilder b = oneChannel({{0, {{0, note(1, 4), 1, 0xA, c.parameter}}}});
        b.instruments = {{1, atVolume(c.volume)}};
        start(b);
        std::vector<int> seen;
        for (int t = 0; t < 8; ++t) {
            ticks(1);
            seen.push_back(chipVolume(0));
        }
        std::vector<int> expected = c.perTick;
        expected.push_back(c.perTick.back()); // lines 1 and on store nothing: the slide is over
        expected.push_back(c.perTick.back());
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(pc::opl2Port().registerValue(0x43) & 0xC0, 0x40); // key-scale level kept
    }
}

// Effect 1 raises and effect 2 lowers the linear pitch by the parameter on each tick, the note's
// own tick included.
TEST_F(SequencerTest, PitchSlidesMoveEveryTickOfTheirLine) {
    for (std::uint8_t effect : {0x1, 0x2}) {
        SCOPED_TRACE(int(effect));
        SetUp();
        start(oneChannel({{0, {{0, note(1, 4), 0, effect, 10}}}}));
        const int direction = effect == 0x1 ? 1 : -1;
        for (int t = 1; t <= 8; ++t) {
            ticks(1);
            // Six steps of 10 fit in the line, so the pitch stays 60 away from the note on ticks 7
            // and 8.
            EXPECT_EQ(chipPitch(0), pitch(1, 4) + direction * 10 * std::min(t, 6)) << t;
            EXPECT_TRUE(keyedOn(0));
        }
    }
}

TEST_F(SequencerTest, TonePortamentoWithAndWithoutANote) {
    struct Case {
        const char* what;
        int from, to; // notes in octave 4
        std::vector<int> perTick;
    };
    const int up = pitch(5, 4), down = pitch(1, 4);
    const Case cases[] = {
        {"upwards",
         1,
         5,
         {down, down, down + 20, down + 40, down + 40, down + 40, down + 60, down + 80, up, up}},
        {"downwards", 5, 1, {up, up, up - 20, up - 40, up - 40, up - 40, up - 60, up - 80, down, down}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // Speed 2: line 1 sets the target with a note, line 2 stores nothing (the portamento rests), lines 3
        // and 4 go on without a note, at the step and towards the target that line 1 set.
        ModuleBuilder b = oneChannel({{0, {{0, note(c.from, 4), 1}}},
                                      {1, {{0, note(c.to, 4), 0, 0x3, 20}}},
                                      {3, {{0, 0, 0, 0x3, 0}}},
                                      {4, {{0, 0, 0, 0x3, 0}}}},
                                     0x02);
        b.instruments = {{1, atVolume(50)}};
        start(b);
        const auto perTick = ticks(10);
        // The chip's pitch after every tick, from the writes.
        std::vector<int> seen;
        // These live across ticks because a tick without writes leaves the chip at its last pitch.
        std::uint8_t a0 = 0, b0 = 0;
        for (const auto& writes : perTick) {
            for (const auto& w : writes) {
                if (w.reg == 0xA0) a0 = w.value;
                if (w.reg == 0xB0) b0 = w.value;
            }
            seen.push_back(musictest::pitchOf(a0, b0));
        }
        EXPECT_EQ(seen, c.perTick);
        EXPECT_EQ(onsets(perTick).size(), 1u); // only line 0 starts a note
        for (int t = 2; t < 10; ++t)
            for (const auto& w : perTick[t]) {
                EXPECT_TRUE(w.reg == 0xA0 || w.reg == 0xB0) << "tick " << t + 1; // no instrument, no level
                if (w.reg == 0xB0) {
                    EXPECT_TRUE(w.value & 0x20) << "tick " << t + 1; // never keyed off
                }
            }
        EXPECT_TRUE(perTick[4].empty() && perTick[5].empty()); // line 2 cleared the portamento
        EXPECT_TRUE(perTick[9].empty());                       // the target was reached on tick 9
    }
}

// No step has been set before, so the parameter 0 leaves it at 0 and note 9 is never reached. The
// pitch is written again on each tick, unlike a portamento that has arrived, which stops writing.
TEST_F(SequencerTest, PortamentoOfStepZeroRewritesTheSamePitchUntilTheLineEnds) {
    start(oneChannel({{0, {{0, note(3, 4)}}}, {1, {{0, note(9, 4), 0, 0x3, 0}}}}));
    ticks(6);
    const auto perTick = ticks(7);
    const std::uint8_t a0 = std::uint8_t(music::noteFnum[3]), b0 = std::uint8_t(0x20 | 4 << 2 | 1);
    for (int t = 0; t < 6; ++t) EXPECT_EQ(perTick[t], (std::vector<OplWrite>{{0xB0, b0}, {0xA0, a0}})) << t;
    EXPECT_TRUE(perTick[6].empty());
}

// A key-off cannot serve as a target, and under effect 3 it does not release the note either: the
// line's first tick writes nothing and the old note sounds on.
TEST_F(SequencerTest, PortamentoWithAKeyOffNoteDoesNothing) {
    start(oneChannel({{0, {{0, note(3, 4)}}}, {1, {{0, note(keyOff, 4), 0, 0x3, 5}}}}));
    ticks(6);
    EXPECT_TRUE(ticks(1)[0].empty());
    EXPECT_TRUE(keyedOn(0));
}

TEST_F(SequencerTest, PortamentoWithVolumeSlidePlaysItsNoteThenMovesToThePreviousTarget) {
    ModuleBuilder b = oneChannel(
        {{0, {{0, note(1, 4), 1}}}, {1, {{0, note(5, 4), 0, 0x3, 10}}}, {2, {{0, note(9, 4), 0, 0x5, 2}}}});
    b.instruments = {{1, atVolume(40)}};
    start(b);
    ticks(12);
    EXPECT_EQ(chipPitch(0), pitch(1, 4) + 60);
    const auto line2 = ticks(1)[0];
    const std::uint16_t f9 = music::noteFnum[9];
    const std::uint8_t keyOn9 = std::uint8_t(0x20 | 4 << 2 | f9 >> 8);
    // At least the key-off, the two writes of the note and one of the slides; with no instrument
    // in the cell, the note's writes follow the key-off directly.
    ASSERT_GE(line2.size(), 4u);
    EXPECT_EQ(line2[1], (OplWrite{0xA0, std::uint8_t(f9)}));
    EXPECT_EQ(line2[2], (OplWrite{0xB0, keyOn9})); // keyed on at its own pitch
    EXPECT_EQ(onsets({line2}), (std::vector<Onset>{{1, 0, pitch(9, 4)}}));
    EXPECT_EQ(chipPitch(0), pitch(9, 4) - 10); // and on the same tick on its way down to note 5
    // The parameter 2 is below 50, so it lowers the volume: 40 - 2.
    EXPECT_EQ(chipVolume(0), 38);
}

TEST_F(SequencerTest, KeyOffWithAnInstrumentLoadsItSilently) {
    ModuleBuilder b = oneChannel({{0, {{0, note(1, 4), 1}}}, {1, {{0, note(keyOff, 0), 2}}}});
    b.instruments = {{1, atVolume(40)}, {2, musictest::markedInstrument(2)}};
    start(b);
    ticks(6);
    const auto line1 = ticks(1)[0];
    // One key-off write plus the 11 of an instrument. A note would add two more and key the
    // channel on again.
    ASSERT_EQ(line1.size(), 12u); // key-off and the instrument, no note
    EXPECT_EQ(line1[0], (OplWrite{0xB0, std::uint8_t(music::shadowB0[0])}));
    EXPECT_EQ(line1[11], (OplWrite{0xC0, musictest::markedInstrument(2)[8]}));
    EXPECT_FALSE(keyedOn(0));
}

// Modules from outside can be anything: the player must neither hang in the interrupt nor read outside.
TEST_F(SequencerTest, MalformedModulesPlayWithoutReadingPastTheirEnd) {
    // The cases damage one thing each and also fix what still has to play, so a player that
    // refused the whole module would fail as well.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::vector<Onset> expected; // in the first 300 ticks
    };
    std::vector<Case> cases;
    {
        ModuleBuilder b = oneChannel({{0, {{0, note(1, 4)}}}, {1, {{0, note(2, 4)}, {1, note(3, 4)}}}});
        auto bytes = b.build();
        // The line's first entry is complete and must still sound on tick 7; only the cut one is
        // dropped.
        bytes.resize(bytes.size() - 2); // cut inside line 1's second entry
        cases.push_back({"cut off inside a line", bytes, {{1, 0, pitch(1, 4)}, {7, 0, pitch(2, 4)}}});
    }
    {
        ModuleBuilder b = oneChannel({{0, {{0, note(1, 4)}}}}, 0x01);
        // Position 0 jumps to 1 and position 1 back to 0, so no pattern is ever found. Following
        // jumps without a limit would never return from the tick.
        b.order = {0x81, 0x80};
        cases.push_back({"jumps in a cycle", b.build(), {}});
    }
    {
        // Channel 9 is not on the chip; the line's entry after it still plays.
        ModuleBuilder b = oneChannel({{0, {{9, note(1, 4)}, {12, note(2, 4)}, {3, note(3, 4)}}}});
        b.instruments = {{40, musictest::markedInstrument(1)}}; // numbered beyond the table
        cases.push_back({"channels and instruments beyond the tables", b.build(), {{1, 3, pitch(3, 4)}}});
    }
    {
        ModuleBuilder b = oneChannel({{0, {{0, note(1, 4), 0, 0x1, 100}}}});
        // The line stored in pattern 0 is never reached, so neither its note nor its slide may
        // show up.
        b.order = {40}; // beyond the pattern table
        cases.push_back({"a pattern number beyond the table", b.build(), {}});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // The module alone in a block of its own size, so that a read past its end would be seen by the
        // address sanitizer.
        start(c.bytes);
        EXPECT_EQ(onsets(ticks(300)), c.expected);
    }
}

// Six steps of 120 make 720, more than the 344 pitches of a block, so the slide passes the end
// from any note in the outermost block. At the top, a block of 8 shifted into place would be 20h,
// the key-on bit; at the bottom, a 16-bit pitch would wrap to a huge value and must still count as
// below 0.
TEST_F(SequencerTest, SlidesPastEitherEndOfTheScaleStopThere) {
    for (auto [octave, effect, end] : {std::tuple{7, 0x1, 2751}, std::tuple{0, 0x2, 0}}) {
        SCOPED_TRACE(effect);
        SetUp();
        start(oneChannel({{0, {{0, note(10, octave), 0, std::uint8_t(effect), 120}}}}));
        ticks(6);
        EXPECT_EQ(chipPitch(0), end);
        EXPECT_TRUE(keyedOn(0)); // the block's overflow never reached the key-on bit
    }
}

} // namespace
