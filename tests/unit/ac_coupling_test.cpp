// The card's output stage: a first-order high-pass with its corner at 5 Hz between the chip and the
// card's line out, so that a level the chip holds decays to silence.
#include "pc/devices/ac_coupling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "pc/devices/opl2.h"

namespace {

constexpr double rate = pc::Opl2::sampleRate;
const double timeConstant = rate / (2 * std::numbers::pi * pc::AcCoupling::cornerHz); // in samples

std::vector<std::int16_t> coupled(const std::vector<std::int16_t>& in) {
    std::vector<std::int16_t> out(in.size());
    pc::AcCoupling(rate).process(in.data(), out.data(), in.size());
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

} // namespace
