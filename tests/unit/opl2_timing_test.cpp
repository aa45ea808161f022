// When inside the 72-clock frame each operator slot of the YM3812 takes what is written to it, checked
// for every slot against the die's read times as tables: the die-timing recordings show these at one
// landing clock and on a few slots only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/devices/opl2.h"

namespace {

constexpr int frame = 72; // master clocks per sample

// Register offset of each slot, and the read time of operator registers by slot: 22 + 4 clocks per
// place in the pipeline order 3…17, 0, 1, 2 (past the frame's end for slots 16, 17 and 0-2).
constexpr std::uint8_t offsetOf[18] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0A,
                                       0x0B, 0x0C, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
constexpr int readTime[18] = {82, 86, 90, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58, 62, 66, 70, 74, 78};

unsigned channelOf(unsigned slot) {
    return 3 * (slot / 6) + slot % 3;
}
bool isModulator(unsigned slot) {
    return slot % 6 < 3;
}
// A slot's share of a sample reaches the output one sample later for channels 6-8's carriers and for
// channels 0-2's modulators (computed last, after the sum has gone).
int outputLag(unsigned slot) {
    return (slot < 3 || slot >= 15) ? 1 : 0;
}

// A chip on which only `slot` sounds: its channel additive, the slot's partner never started.
struct OneSlot {
    pc::Opl2 chip;
    std::int64_t made = 0; // samples made so far

    OneSlot(unsigned slot, std::uint8_t am20 = 0x21, std::uint8_t bd = 0x00, std::uint8_t rates60 = 0xF0,
            std::uint8_t b0 = 0x3A) {
        const unsigned ch = channelOf(slot);
        const std::uint8_t self = offsetOf[slot];
        const std::uint8_t partner = isModulator(slot) ? self + 3 : self - 3;
        for (auto [reg, value] : std::vector<std::pair<int, int>>{{0x01, 0x20},
                                                                  {0xBD, bd},
                                                                  {0x20 + self, am20},
                                                                  {0x40 + self, 0x00},
                                                                  {0x60 + self, rates60},
                                                                  {0x80 + self, 0x0F},
                                                                  {0x40 + partner, 0x3F},
                                                                  {0x60 + partner, 0x00},
                                                                  {0xC0 + ch, 0x01},
                                                                  {0xA0 + ch, 0x57},
                                                                  {0xB0 + ch, b0}})
            chip.write(static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value));
    }
    void make(std::int64_t count, std::vector<std::int16_t>* out = nullptr) {
        for (std::int64_t i = 0; i < count; ++i, ++made) {
            const std::int16_t s = chip.nextSample();
            if (out) out->push_back(s);
        }
    }
    // `count` samples from now, with one write landing at master clock `at` (counted from sample 0):
    // the chip is told it before the sample before its frame, as its bus timing wants.
    std::vector<std::int16_t> withWriteAt(std::int64_t at, std::uint8_t reg, std::uint8_t value,
                                          std::int64_t count) const {
        OneSlot copy = *this;
        std::vector<std::int16_t> out;
        const std::int64_t toldBefore = at / frame - 1;
        EXPECT_GE(toldBefore, made);
        copy.make(toldBefore - made, &out);
        copy.chip.write(reg, value, static_cast<int>(at - frame * (toldBefore + 1)));
        copy.make(made + count - copy.made, &out);
        return out;
    }
};

// The first sample whose computation of the slot takes a write landing at master clock `at`.
std::int64_t firstSampleReached(unsigned slot, std::int64_t at) {
    const std::int64_t d = at - readTime[slot];
    return (d >= 0 ? d / frame : -((-d + frame - 1) / frame)) + 1;
}

TEST(Opl2WriteTiming, OperatorWritesReachEachSlotAtItsReadTime) {
    constexpr std::int64_t landingFrame = 300;
    // The landing clocks the die model was measured at, the first of the frame, and those of the next
    // frame's first clocks that the late slots still take for this one.
    std::vector<int> clocks = {0, 1};
    for (int c = 2; c < frame; c += 4) clocks.push_back(c);
    for (int c : {0, 1, 2, 6, 10, 14, 18}) clocks.push_back(frame + c);
    // A field of each kind: the level, the phase step, and an attack rate for a slot keyed at AR 0.
    struct Field {
        const char* what;
        std::uint8_t group, value, rates60;
    };
    for (const Field field :
         {Field{"TL", 0x40, 0x10, 0xF0}, Field{"MULT", 0x20, 0x23, 0xF0}, Field{"AR", 0x60, 0xD0, 0x00}}) {
        for (unsigned slot = 0; slot < 18; ++slot) {
            OneSlot playing(slot, 0x21, 0x00, field.rates60);
            playing.make(landingFrame - 4);
            const auto reg = static_cast<std::uint8_t>(field.group + offsetOf[slot]);
            // A write at clock 18 reaches every slot from its own frame on: the yardstick.
            const auto fromSample = [&](std::int64_t sample) {
                return playing.withWriteAt(frame * sample + pc::Opl2::frameStartClock, reg, field.value, 16);
            };
            for (const int clock : clocks) {
                SCOPED_TRACE(std::string(field.what) + " slot " + std::to_string(slot) + " clock " +
                             std::to_string(clock));
                const std::int64_t at = frame * landingFrame + clock;
                const std::int64_t reached = firstSampleReached(slot, at);
                const auto out = playing.withWriteAt(at, reg, field.value, 16);
                EXPECT_EQ(out, fromSample(reached));
                EXPECT_NE(out, fromSample(reached - 1));
                EXPECT_NE(out, fromSample(reached + 1));
            }
        }
    }
}

// The first output sample in which `a` and `b` differ.
std::ptrdiff_t firstDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
    return std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
}

TEST(Opl2WriteTiming, BdDepthReachesSlots12To17And0To2ASampleEarly) {
    // Deep tremolo written while the triangle is near its top (position 100 of 210, about 25 EG units
    // deep against 6 shallow), landing at clock 58 of the frame.
    constexpr std::int64_t landingFrame = 100 * 64;
    for (unsigned slot = 0; slot < 18; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        OneSlot playing(slot, 0xA1); // AM on
        playing.make(landingFrame - 10);
        const auto shallow = playing.withWriteAt(frame * landingFrame + 58, 0xBD, 0x00, 20);
        const auto deep = playing.withWriteAt(frame * landingFrame + 58, 0xBD, 0x80, 20);
        const bool early = slot < 3 || slot >= 12;
        EXPECT_EQ(firstDifference(shallow, deep), 10 - (early ? 1 : 0) + outputLag(slot));
    }
}

TEST(Opl2LfoTiming, ModulatorsOfChannels0To2TakeEachTremoloValueASampleEarly) {
    // Deep tremolo: the first step of the triangle (4 EG units) comes at tremolo position 4, 256
    // samples after reset on the LFO counter, which runs 10 samples ahead of the sample count.
    for (unsigned slot = 0; slot < 18; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        OneSlot plain(slot, 0x21, 0x80), tremolo(slot, 0xA1, 0x80);
        std::vector<std::int16_t> a, b;
        plain.make(400, &a);
        tremolo.make(400, &b);
        EXPECT_EQ(firstDifference(a, b), 246 - (slot < 3 ? 1 : 0) + outputLag(slot));
    }
}

TEST(Opl2LfoTiming, ModulatorsOfChannels0To2TakeEachVibratoPositionASampleEarly) {
    // Deep vibrato at block 7 and MULT 15, where the first vibrato step (position 1, 1024 samples on
    // the LFO counter) moves the phase by several units at once. The step at the end of a sample makes
    // the next sample's phase: the first phase that differs is that of sample 1014.
    for (unsigned slot = 0; slot < 18; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        OneSlot plain(slot, 0x2F, 0x40, 0xF0, 0x3F), vibrato(slot, 0x6F, 0x40, 0xF0, 0x3F);
        std::vector<std::int16_t> a, b;
        plain.make(1100, &a);
        vibrato.make(1100, &b);
        EXPECT_EQ(firstDifference(a, b), 1014 - (slot < 3 ? 1 : 0) + outputLag(slot));
    }
}

} // namespace
