// The card's output stage: a first-order high-pass with its corner at 5 Hz between the chip and all
// that the host makes of its sound, so that a level the chip holds decays to silence.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "host/ac_coupling.h"
#include "host/core/sound_record.h"
#include "pc/devices/devices.h"
#include "pc/devices/opl2.h"
#include "pc/devices/opl2_port.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc_fixture.h"

namespace {

constexpr double rate = pc::Opl2::sampleRate;
const double timeConstant = rate / (2 * std::numbers::pi * host::AcCoupling::cornerHz); // in samples

std::vector<std::int16_t> coupled(const std::vector<std::int16_t>& in) {
    std::vector<std::int16_t> out(in.size());
    host::AcCoupling(rate).process(in.data(), out.data(), in.size());
    return out;
}

TEST(AcCouplingTest, AStepDecaysWithTheCornersTimeConstantAndThenIsSilent) {
    const std::vector<std::int16_t> out =
        coupled(std::vector<std::int16_t>(std::size_t(20 * timeConstant), 10'000));
    for (double multiple : {0.0, 0.5, 1.0, 2.0, 4.0}) {
        const auto n = std::size_t(multiple * timeConstant);
        EXPECT_NEAR(out[n], 10'000 * std::exp(-double(n + 1) / timeConstant), 1.0) << "at " << n;
    }
    // Below half a unit the step rounds to 0, from about ln(20000) = 9.9 time constants on.
    const auto gone = out.begin() + std::ptrdiff_t(10 * timeConstant);
    EXPECT_TRUE(std::all_of(gone, out.end(), [](std::int16_t s) { return s == 0; }));
}

// A sine's amplitude after the stage, against the first-order high-pass's |H| = 1 / sqrt(1 + (fc/f)^2).
TEST(AcCouplingTest, PassesTonesAboveTheCornerUnchanged) {
    struct Case {
        double frequency, gain, tolerance;
    };
    for (Case c :
         {Case{5, 0.7071, 0.01}, Case{50, 0.995, 0.002}, Case{440, 1.0, 0.001}, Case{4000, 1.0, 0.001}}) {
        std::vector<std::int16_t> in(std::size_t(3 * rate));
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = std::int16_t(
                std::lround(12'000 * std::sin(2 * std::numbers::pi * c.frequency * double(i) / rate)));
        const std::vector<std::int16_t> out = coupled(in);
        // RMS over the last two seconds (whole periods of every case), after the start has settled.
        auto rms = [](const std::vector<std::int16_t>& v) {
            double sum = 0;
            for (std::size_t i = v.size() / 3; i < v.size(); ++i) sum += double(v[i]) * v[i];
            return std::sqrt(sum / double(v.size() - v.size() / 3));
        };
        EXPECT_NEAR(rms(out) / rms(in), c.gain, c.tolerance) << c.frequency << " Hz";
    }
}

TEST(AcCouplingTest, AJumpBeyondTheRangeIsHeldAtItsEnd) {
    std::vector<std::int16_t> in(std::size_t(rate), -30'000);
    in.push_back(30'000);
    const std::vector<std::int16_t> out = coupled(in);
    EXPECT_EQ(out[out.size() - 2], 0); // the held level has decayed
    EXPECT_EQ(out.back(), 32'767);     // a jump of 60,000 is held at the top, not wrapped round
}

class CardOutputTest : public ScratchDirectoryTest {};

// A note silenced the way the player does it (every register from 20h to F5h written 0): with its
// F-number at 0 the phase stops and with release rate 0 the envelope holds, so the chip goes on putting
// out one value for ever. What is recorded decays from that value to silence.
TEST_F(CardOutputTest, ALevelTheChipHoldsDecaysToSilenceInTheRecording) {
    struct Raw : pc::SampleSink {
        std::vector<std::int16_t> samples;
        void takeSamples(const std::int16_t* s, std::size_t count) override {
            samples.insert(samples.end(), s, s + count);
        }
    } raw;
    auto created = host::Recording::create("card.wav");
    ASSERT_TRUE(created) << created.reason();
    std::unique_ptr<host::Recording> recording = std::move(*created);
    pc::opl2Port().addListener(&raw);
    pc::opl2Port().addListener(recording.get());
    auto write = [](std::uint8_t reg, std::uint8_t value) {
        pc::outPort(0x388, reg);
        pc::outPort(0x389, value);
    };
    for (auto [reg, value] : {std::pair{0x20, 0x01},
                              {0x23, 0x01},
                              {0x40, 0x10},
                              {0x43, 0x00},
                              {0x60, 0xF4},
                              {0x63, 0xF4},
                              {0x80, 0x70},
                              {0x83, 0x70},
                              {0xA0, 0x41},
                              {0xB0, 0x32}})
        write(std::uint8_t(reg), std::uint8_t(value));
    pc::idleUntil(pc::now() + pc::ticksFromSeconds(0.3));
    for (int reg = 0x20; reg <= 0xF5; ++reg) write(std::uint8_t(reg), 0);
    const std::size_t silencedAt = std::size_t(pc::now() / pc::Opl2Port::ticksPerSample) + 1;
    pc::idleUntil(pc::now() + pc::ticksFromSeconds(1.0));
    pc::opl2Port().catchUp(pc::now());
    pc::opl2Port().removeListener(recording.get());
    pc::opl2Port().removeListener(&raw);
    const host::Status finished = recording->finish();
    ASSERT_TRUE(finished) << finished.reason();

    ASSERT_GT(raw.samples.size(), silencedAt + std::size_t(rate / 2));
    const std::int16_t held = raw.samples.back();
    ASSERT_NE(held, 0) << "the chip should hold a level after this silencing";
    EXPECT_TRUE(std::all_of(raw.samples.begin() + std::ptrdiff_t(silencedAt) + 8, raw.samples.end(),
                            [&](std::int16_t s) { return s == held; }));

    const std::string bytes = contents("card.wav");
    ASSERT_EQ(bytes.size(), 44 + 2 * raw.samples.size());
    auto recorded = [&](std::size_t i) {
        return std::int16_t(std::uint8_t(bytes[44 + 2 * i]) | std::uint8_t(bytes[45 + 2 * i]) << 8);
    };
    // Half a second after the silencing (15 time constants) nothing is left of the held level.
    for (std::size_t i = silencedAt + std::size_t(rate / 2); i < raw.samples.size(); ++i)
        ASSERT_EQ(recorded(i), 0) << "sample " << i << " of a held " << held;
}

} // namespace
