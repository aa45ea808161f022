// Behaviour of the YM3812 emulation that the reference recordings do not pin down on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/devices/opl2.h"
#include "pc/devices/opl2_script.h"

namespace {

struct Write {
    std::uint8_t reg, value;
};

// Channel 0 as a pure sine: modulator silent, carrier at full level with the given frequency.
std::vector<Write> sineNote(unsigned fnum, unsigned block, std::uint8_t carrierWave = 0) {
    return {{0x01, 0x20},
            {0x20, 0x21},
            {0x40, 0x3F},
            {0x60, 0x00},
            {0x80, 0x0F},
            {0x23, 0x21},
            {0x43, 0x00},
            {0x63, 0xF0},
            {0x83, 0x0F},
            {0xE3, carrierWave},
            {0xC0, 0x00},
            {0xA0, static_cast<std::uint8_t>(fnum & 0xFF)},
            {0xB0, static_cast<std::uint8_t>(0x20 | (block << 2) | (fnum >> 8))}};
}

std::vector<std::int16_t> play(pc::Opl2& chip, const std::vector<Write>& writes, std::size_t samples) {
    for (const auto& w : writes) chip.write(w.reg, w.value);
    std::vector<std::int16_t> out(samples);
    chip.generate(out.data(), out.size());
    return out;
}

std::vector<std::int16_t> play(const std::vector<Write>& writes, std::size_t samples) {
    pc::Opl2 chip;
    return play(chip, writes, samples);
}

// Frequency from rising zero crossings, interpolated between samples, over the whole buffer.
double measuredFrequency(const std::vector<std::int16_t>& s) {
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = (i - 1) + double(-s[i - 1]) / (s[i] - s[i - 1]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0
                         : (crossings - 1) * double(pc::Opl2::masterClockHz) / pc::Opl2::clocksPerSample /
                               (last - first);
}

TEST(Opl2, SineNotesSoundAtTheirFrequency) {
    struct Case {
        unsigned fnum, block;
        double hz;
    };
    for (const Case c :
         {Case{363, 4, 275.37}, Case{686, 4, 520.40}, Case{0x1C0, 2, 84.96}, Case{0x3FF, 7, 6208.42}}) {
        SCOPED_TRACE("F-number " + std::to_string(c.fnum) + " block " + std::to_string(c.block));
        const auto out = play(sineNote(c.fnum, c.block), pc::Opl2::sampleRate);
        EXPECT_NEAR(measuredFrequency(out), c.hz, 0.005 + c.hz * 2e-5);
        // A full-level sine peaks at ±4084 before the DAC format (4080 and −4088 after it).
        EXPECT_EQ(*std::max_element(out.begin(), out.end()), 4080);
        EXPECT_EQ(*std::min_element(out.begin(), out.end()), -4088);
    }
}

TEST(Opl2, ResetStateIsSilentAndResetSilencesANote) {
    pc::Opl2 chip;
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(chip.nextSample(), 0) << "sample " << i;
    const auto sounding = play(chip, sineNote(363, 4), 2000);
    ASSERT_GT(*std::max_element(sounding.begin(), sounding.end()), 4000);
    chip.reset();
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(chip.nextSample(), 0) << "sample " << i << " after reset";
}

TEST(Opl2, StatusReadsIdleTimers) {
    pc::Opl2 chip;
    EXPECT_EQ(chip.status(), 0x06);
    // Timer values, start bits and an IRQ reset are accepted; the status stays that of idle timers
    // and the sound is untouched.
    const auto plain = play(sineNote(363, 4), 3000);
    auto writes = sineNote(363, 4);
    for (const Write w : {Write{0x02, 0xFF}, Write{0x03, 0x80}, Write{0x04, 0x03}, Write{0x04, 0x80}})
        writes.push_back(w);
    const auto withTimers = play(chip, writes, 3000);
    EXPECT_EQ(chip.status(), 0x06);
    EXPECT_EQ(plain, withTimers);
}

TEST(Opl2, RhythmBitIsAcceptedWithoutDisturbingMelodicChannels) {
    auto writes = sineNote(363, 4);
    const auto plain = play(writes, 5000);
    // Rhythm on with every drum keyed, then drum bits toggled: channels 0-5 must sound the same.
    writes.push_back({0xBD, 0x3F});
    writes.push_back({0xBD, 0x20});
    writes.push_back({0xBD, 0x35});
    const auto rhythm = play(writes, 5000);
    EXPECT_EQ(plain, rhythm);
}

TEST(Opl2, UndecodedRegisterNumbersAreIgnored) {
    // The numbers the YM3812 does not decode: 00, 05-07, 09-1F, the unused operator offsets of
    // each group, AC/AD, BC, CC/CD and D0-DF.
    std::vector<std::uint8_t> undecoded = {0x00, 0x05, 0x06, 0x07, 0xAC, 0xAD, 0xBC, 0xCC, 0xCD};
    for (unsigned r = 0x09; r <= 0x1F; ++r) undecoded.push_back(static_cast<std::uint8_t>(r));
    for (unsigned group : {0x20u, 0x40u, 0x60u, 0x80u, 0xE0u})
        for (unsigned offset : {0x06u, 0x07u, 0x0Eu, 0x0Fu, 0x16u, 0x17u, 0x18u, 0x1Du, 0x1Fu})
            undecoded.push_back(static_cast<std::uint8_t>(group + offset));
    for (unsigned r = 0xD0; r <= 0xDF; ++r) undecoded.push_back(static_cast<std::uint8_t>(r));

    const auto note = sineNote(686, 3);
    const auto plain = play(note, 4000);
    pc::Opl2 chip;
    for (const auto reg : undecoded) chip.write(reg, 0xFF); // before the note...
    auto played = play(chip, note, 2000);
    for (const auto reg : undecoded) chip.write(reg, 0x00); // ...and while it sounds
    std::vector<std::int16_t> rest(2000);
    chip.generate(rest.data(), rest.size());
    played.insert(played.end(), rest.begin(), rest.end());
    EXPECT_EQ(plain, played);
}

TEST(Opl2, AliasedChannelNumbersActOnTheirChannels) {
    // The die decodes channel register offsets 9-B as channels 0-2 and E-F as channels 0-1.
    struct Case {
        unsigned channel, offset;
    };
    for (const Case c : {Case{0, 0x9}, Case{1, 0xA}, Case{2, 0xB}, Case{0, 0xE}, Case{1, 0xF}}) {
        SCOPED_TRACE("channel " + std::to_string(c.channel) + " at offset " + std::to_string(c.offset));
        // sineNote() on channel c: its operator offsets moved by c, its channel registers at `offset`.
        const auto noteAt = [&c](unsigned channelOffset) {
            auto writes = sineNote(686, 3);
            for (Write& w : writes) {
                if (w.reg >= 0xA0 && w.reg < 0xD0)
                    w.reg = static_cast<std::uint8_t>(w.reg + channelOffset);
                else if (w.reg >= 0x20)
                    w.reg = static_cast<std::uint8_t>(w.reg + c.channel);
            }
            return writes;
        };
        const auto direct = play(noteAt(c.channel), 3000);
        ASSERT_GT(*std::max_element(direct.begin(), direct.end()), 4000);
        EXPECT_EQ(play(noteAt(c.offset), 3000), direct);
    }
}

TEST(Opl2, WaveformWritesNeedWaveSelectEnable) {
    struct Case {
        bool enable;
        std::uint8_t wave;
        int lowest; // most negative output over a cycle
    };
    // Without WSE the half-sine write is dropped and the sine's negative half stays; with it the
    // half sine is muted (exactly 0) there and the absolute sine never goes below its phase-0 value.
    for (const Case c : {Case{false, 1, -4088}, Case{true, 1, 0}, Case{true, 2, 12}, Case{true, 0, -4088}}) {
        SCOPED_TRACE("WSE " + std::to_string(c.enable) + " wave " + std::to_string(c.wave));
        auto writes = sineNote(363, 4, c.wave);
        writes.front() = {0x01, static_cast<std::uint8_t>(c.enable ? 0x20 : 0x00)};
        const auto out = play(writes, 4000);
        EXPECT_EQ(*std::min_element(out.begin() + 10, out.end()), c.lowest);
    }
}

TEST(Opl2, WaveformsStayWhenWaveSelectIsCleared) {
    auto writes = sineNote(363, 4, 1);
    writes.push_back({0x01, 0x00}); // clear WSE after the waveform was set
    const auto out = play(writes, 4000);
    EXPECT_EQ(*std::min_element(out.begin() + 10, out.end()), 0);
}

TEST(Opl2, SumsBeyondSixteenBitsClampToTheDacRange) {
    // All nine channels additive, both operators at full level and in phase: up to 18 × 4084.
    pc::Opl2 chip;
    for (unsigned ch = 0; ch < 9; ++ch) {
        const unsigned mod = ch % 3 + 8 * (ch / 3);
        for (unsigned op : {mod, mod + 3}) {
            chip.write(static_cast<std::uint8_t>(0x20 + op), 0x21);
            chip.write(static_cast<std::uint8_t>(0x40 + op), 0x00);
            chip.write(static_cast<std::uint8_t>(0x60 + op), 0xF0);
            chip.write(static_cast<std::uint8_t>(0x80 + op), 0x0F);
        }
        chip.write(static_cast<std::uint8_t>(0xC0 + ch), 0x01);
        chip.write(static_cast<std::uint8_t>(0xA0 + ch), 0x6B);
        chip.write(static_cast<std::uint8_t>(0xB0 + ch), 0x31);
    }
    std::vector<std::int16_t> out(4000);
    chip.generate(out.data(), out.size());
    const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
    EXPECT_EQ(*hi, 32704); // the largest DAC code
    EXPECT_EQ(*lo, -32768);
    const auto clipped = std::count(out.begin(), out.end(), std::int16_t{32704});
    EXPECT_GT(clipped, 400); // flat tops, not single peaks
}

TEST(Opl2, OutputIsInTheDacFormat) {
    // Every sample must be a 10-bit mantissa shifted by 0-6: the bits below the shift are zero.
    pc::Opl2 chip;
    auto out = play(chip, sineNote(700, 5), 3000);
    for (const auto s : out) {
        const int magnitude = s < 0 ? ~s : s;
        int shift = 0;
        while ((magnitude >> shift) > 511) ++shift;
        ASSERT_EQ(s % (1 << shift), 0) << s;
    }
}

TEST(Opl2, KeyScaleLevelAttenuatesByOctave) {
    // KSL 3 at block 7, F-number 3FF is 224 EG units (42 dB); KSL 1 (half) 21 dB, KSL 2 (quarter)
    // 10.5 dB. The peak follows within the DAC and table resolution.
    struct Case {
        std::uint8_t ksl;
        double db;
    };
    for (const Case c : {Case{0, 0}, Case{1, 21}, Case{2, 10.5}, Case{3, 42}}) {
        SCOPED_TRACE("KSL " + std::to_string(c.ksl));
        auto writes = sineNote(0x3FF, 7);
        writes[6] = {0x43, static_cast<std::uint8_t>(c.ksl << 6)};
        const auto out = play(writes, 2000);
        const double peak = *std::max_element(out.begin() + 10, out.end());
        EXPECT_NEAR(20 * std::log10(4084.0 / peak), c.db, 0.5);
    }
}

TEST(Opl2, LateWritesReachTheSlotsThatReadLater) {
    // A write late in the frame the chip computes next (clock 71 of it, told as -1) misses the slots
    // that have already read it this sample: the result is the same as writing it at the start of the
    // next one. Told at the frame's start (-72) it reaches them.
    pc::Opl2 early, late, next;
    for (auto* chip : {&early, &late, &next}) play(*chip, sineNote(363, 4), 500);
    early.write(0x23, 0x22, -72);
    late.write(0x23, 0x22, -1);
    early.nextSample();
    const auto b = late.nextSample(), c = next.nextSample();
    next.write(0x23, 0x22, -72);
    EXPECT_EQ(b, c);
    std::vector<std::int16_t> lateRest(500), nextRest(500), earlyRest(500);
    late.generate(lateRest.data(), 500);
    next.generate(nextRest.data(), 500);
    early.generate(earlyRest.data(), 500);
    EXPECT_EQ(lateRest, nextRest);
    EXPECT_NE(earlyRest, nextRest);
}

TEST(Opl2Script, MalformedScriptsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    for (const Case c :
         {Case{"0 01 20\n", "line 1: missing the final 'end <count>' line"},
          Case{"# c\n0 1 20\nend 4\n", "line 2: expected '<sample> <reg> <value>'"},
          Case{"0 01 20\n3 B0 31\n2 A0 00\nend 9\n", "line 3: sample 2 comes before"},
          Case{"5 01 20\nend 5\n", "line 2: sample count 5 does not cover"},
          Case{"end 5\n0 01 20\n", "line 2: text after the 'end' line"},
          Case{"0 01 20\n\nend 5\n", "line 2: empty line"}, Case{"0 01 2G\nend 5\n", "line 1: expected"},
          Case{"end x\n", "line 1: expected 'end <count>'"}}) {
        std::string error;
        EXPECT_FALSE(pc::parseOpl2Script(c.text, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << "got: " << error;
    }
    const auto ok = pc::parseOpl2Script("# comment\r\n0 01 20\r\n0 B0 31\r\n7 B0 11\r\nend 8\r\n");
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->writes.size(), 3u);
    EXPECT_EQ(ok->writes[2].sample, 7u);
    EXPECT_EQ(ok->writes[2].reg, 0xB0);
    EXPECT_EQ(ok->writes[2].value, 0x11);
    EXPECT_EQ(ok->sampleCount, 8u);
}

TEST(Opl2Script, RenderAppliesWritesBeforeTheirSample) {
    std::string text;
    for (const auto& w : sineNote(363, 4)) {
        char line[32];
        std::snprintf(line, sizeof line, "100 %02X %02X\n", w.reg, w.value);
        text += line;
    }
    text += "end 600\n";
    const auto script = pc::parseOpl2Script(text);
    ASSERT_TRUE(script);
    const auto out = pc::renderOpl2Script(*script, pc::Opl2ScriptTiming::sampleStart);
    ASSERT_EQ(out.size(), 600u);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 100, [](auto s) { return s == 0; }));
    // Told before the chip's first sample, the writes land in the frame after it.
    const auto direct = play(sineNote(363, 4), 501);
    EXPECT_EQ(direct[0], 0);
    EXPECT_TRUE(std::equal(direct.begin() + 1, direct.end(), out.begin() + 100));
}

} // namespace

// A chip left silent (every channel asleep) makes its samples in one go; what it plays afterwards must
// be what a chip made one sample at a time plays: the envelope clock, tremolo and vibrato have moved on
// through the silence exactly as they would have, sample by sample.
TEST(Opl2Silence, ASilentStretchMadeInOneGoLeavesTheClocksAsSampleBySample) {
    std::vector<Write> note = sineNote(0x2AE, 4);
    note.insert(note.begin(), {{0xBD, 0xC0}, {0x23, 0xE1}, {0x83, 0x0F}}); // deep tremolo and vibrato
    // The key-off also takes the carrier's vibrato away: a channel with vibrato never sleeps.
    const std::vector<Write> keyOff = {{0x23, 0x21}, {0xB0, 0x0A}};
    const std::vector<Write> again = {{0x20, 0xE1}, {0x40, 0x10}, {0xC0, 0x0E}, {0xB0, 0x2A}, {0xA1, 0x41},
                                      {0x24, 0xC1}, {0x44, 0x00}, {0x64, 0xF2}, {0x84, 0x05}, {0xB1, 0x35}};
    // Silences of lengths that end at every phase of the envelope clock and the two LFOs.
    for (std::size_t silence : {1u, 2u, 3u, 1'023u, 8'191u, 13'441u, 100'003u}) {
        pc::Opl2 inOneGo, oneByOne;
        auto run = [&](pc::Opl2& chip, std::size_t block) {
            std::vector<std::int16_t> out;
            auto make = [&](std::size_t samples) {
                for (std::size_t done = 0; done < samples;) {
                    std::int16_t buffer[4096];
                    const std::size_t n = std::min({block, samples - done, std::size(buffer)});
                    chip.generate(buffer, n);
                    out.insert(out.end(), buffer, buffer + n);
                    done += n;
                }
            };
            for (const auto& w : note) chip.write(w.reg, w.value);
            make(5'000);
            for (const auto& w : keyOff) chip.write(w.reg, w.value);
            make(20'000 + silence); // the release ends and every channel falls asleep
            for (const auto& w : again) chip.write(w.reg, w.value);
            make(30'000);
            return out;
        };
        const std::vector<std::int16_t> blocks = run(inOneGo, 4096), samples = run(oneByOne, 1);
        ASSERT_EQ(blocks.size(), samples.size());
        EXPECT_TRUE(blocks == samples)
            << "after a silence of " << silence << " samples, first difference at "
            << std::mismatch(blocks.begin(), blocks.end(), samples.begin()).first - blocks.begin();
        EXPECT_TRUE(std::any_of(blocks.end() - 30'000, blocks.end(), [](std::int16_t s) { return s != 0; }));
    }
}
