// The path from the FM card to the sound card, without the sound card: the ring between the two
// threads, the steering that keeps its fill level against two drifting clocks, and the resampling.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <thread>
#include <vector>

#include "host/audio/audio.h"
#include "pc/devices/opl2.h"

namespace {

constexpr double chipRate = pc::Opl2::sampleRate;
constexpr double framePeriod = 1 / 70.086; // the PC hands over its samples once a display frame

std::vector<std::int16_t> tone(double frequency, double amplitude, std::size_t count, std::size_t start = 0) {
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = std::int16_t(std::lround(
            amplitude * std::sin(2 * std::numbers::pi * frequency * double(start + i) / chipRate)));
    return out;
}

// Least-squares fit of a sine of the given frequency; returns its amplitude and the RMS of what is left.
struct Fit {
    double amplitude, residual;
};
Fit fitSine(const std::vector<float>& x, std::size_t first, std::size_t count, double frequency,
            double rate) {
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (std::size_t i = first; i < first + count; ++i) {
        double w = 2 * std::numbers::pi * frequency * double(i) / rate;
        double s = std::sin(w), c = std::cos(w);
        ss += s * s, sc += s * c, cc += c * c, xs += x[i] * s, xc += x[i] * c;
    }
    double det = ss * cc - sc * sc;
    double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double err = 0;
    for (std::size_t i = first; i < first + count; ++i) {
        double w = 2 * std::numbers::pi * frequency * double(i) / rate;
        double e = x[i] - (a * std::sin(w) + b * std::cos(w));
        err += e * e;
    }
    return {std::hypot(a, b), std::sqrt(err / double(count))};
}

TEST(SampleRingTest, KeepsOrderAcrossTheWrapAndRefusesWhatDoesNotFit) {
    host::SampleRing ring(100);
    ASSERT_EQ(ring.capacity(), 128u);
    std::vector<float> in(300), out(300);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = float(i);
    EXPECT_EQ(ring.push(in.data(), 90), 90u);
    EXPECT_EQ(ring.pop(out.data(), 60), 60u);
    EXPECT_EQ(ring.push(in.data() + 90, 200), 98u); // 30 left + 98 = full
    EXPECT_EQ(ring.fill(), 128u);
    EXPECT_EQ(ring.discard(8), 8u);
    EXPECT_EQ(ring.pop(out.data() + 60, 300), 120u);
    EXPECT_EQ(ring.fill(), 0u);
    EXPECT_EQ(ring.pop(out.data(), 1), 0u);
    for (std::size_t i = 0; i < 60; ++i) ASSERT_EQ(out[i], float(i));
    for (std::size_t i = 60; i < 180; ++i) ASSERT_EQ(out[i], float(i + 8)) << i; // the 8 oldest were dropped
}

// One thread pushes a counting sequence, another pops it: nothing lost, doubled or reordered.
TEST(SampleRingTest, HandsEverySampleFromOneThreadToAnother) {
    host::SampleRing ring(1024);
    constexpr std::size_t total = 1 << 22; // floats count exactly this far
    std::thread producer([&] {
        std::vector<float> block(333);
        std::size_t next = 0;
        while (next < total) {
            std::size_t n = std::min(block.size(), total - next);
            for (std::size_t i = 0; i < n; ++i) block[i] = float(next + i);
            std::size_t pushed = ring.push(block.data(), n);
            next += pushed;
            if (pushed == 0) std::this_thread::yield();
        }
    });
    std::vector<float> block(257);
    std::size_t expected = 0, wrong = 0;
    while (expected < total) {
        std::size_t n = ring.pop(block.data(), block.size());
        for (std::size_t i = 0; i < n; ++i) wrong += block[i] != float(expected + i);
        expected += n;
        if (n == 0) std::this_thread::yield();
    }
    producer.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(ring.fill(), 0u);
}

// An hour of realtime play, simulated: the PC delivers a frame's samples 70 times a second by the wall
// clock; the device takes 512-sample blocks by its own crystal, `deviceDrift` off the wall clock. The
// steering must keep the ring from running dry or filling up, within its bound.
struct Drift {
    double deviceDrift; // relative
};
class SteeringTest : public ::testing::TestWithParam<Drift> {};

TEST_P(SteeringTest, AnHourOfPlayNeitherRunsDryNorDrifts) {
    const double rate = 48'000, block = 512;
    const double target = 0.020 * rate;
    host::RateSteering steering(target);
    double deviceRate = rate * (1 + GetParam().deviceDrift);
    double fill = target + block / 2; // primed, as the stream starts playing
    double inputSamples = chipRate * framePeriod;
    double nextFrame = 0, nextBlock = 0;
    double lowest = fill, highest = fill, maxCorrection = 0;
    double settledLow = 1e9, settledHigh = 0, correctionSum = 0;
    int settledFrames = 0;
    int underruns = 0;
    while (nextFrame < 3600) {
        if (nextFrame <= nextBlock) {
            double before = fill;
            fill += inputSamples * rate / chipRate * (1 + steering.correction());
            steering.observe(0.5 * (before + fill), framePeriod);
            maxCorrection = std::max(maxCorrection, std::abs(steering.correction()));
            if (nextFrame > 1800) correctionSum += steering.correction(), ++settledFrames;
            nextFrame += framePeriod;
        } else {
            lowest = std::min(lowest, fill);
            if (fill < block) ++underruns;
            fill = std::max(0.0, fill - block);
            highest = std::max(highest, fill);
            if (nextBlock > 1800) {
                settledLow = std::min(settledLow, steering.smoothedFill());
                settledHigh = std::max(settledHigh, steering.smoothedFill());
            }
            nextBlock += block / deviceRate;
        }
    }
    EXPECT_EQ(underruns, 0);
    EXPECT_GT(lowest, block) << "the device nearly found the ring empty";
    EXPECT_LT(highest, target + 0.030 * rate);
    EXPECT_LE(maxCorrection, host::RateSteering::defaultMaxCorrection);
    // It has learnt the clocks' difference and holds the fill at the target itself.
    EXPECT_NEAR(correctionSum / settledFrames, GetParam().deviceDrift, 1e-6);
    EXPECT_NEAR(settledLow, target, 0.05 * target);
    EXPECT_NEAR(settledHigh, target, 0.05 * target);
}

INSTANTIATE_TEST_SUITE_P(Clocks, SteeringTest,
                         ::testing::Values(Drift{0}, Drift{50e-6}, Drift{-50e-6}, Drift{250e-6},
                                           Drift{-250e-6}));

TEST(SteeringTest, NeverCorrectsBeyondItsBound) {
    host::RateSteering steering(1000);
    for (double fill : {0.0, 5000.0, 1e6, 0.0}) {
        for (int i = 0; i < 10'000; ++i) steering.observe(fill, framePeriod);
        EXPECT_LE(std::abs(steering.correction()), host::RateSteering::defaultMaxCorrection) << fill;
        EXPECT_NEAR(std::abs(steering.correction()), host::RateSteering::defaultMaxCorrection, 1e-9) << fill;
    }
    EXPECT_GT(steering.correction(), 0); // an empty ring asks for more
}

struct Rates {
    double output;
};
class ResamplerTest : public ::testing::TestWithParam<Rates> {};

// A tone in the pass band comes out at the same pitch and level, with nothing added; a tone above the
// output's Nyquist frequency does not come out at all (no aliasing).
TEST_P(ResamplerTest, KeepsThePassBandAndRejectsWhatWouldAlias) {
    const double rate = GetParam().output;
    const std::size_t block = 710, blocks = 70; // a second in frame-sized deliveries
    auto run = [&](double frequency) {
        host::Resampler resampler(chipRate, rate);
        const host::Status status = resampler.status();
        EXPECT_TRUE(status) << status.reason();
        std::vector<float> out;
        std::vector<std::size_t> madeAfter;
        for (std::size_t i = 0; i < blocks; ++i) {
            std::vector<std::int16_t> in = tone(frequency, 16'000, block, i * block);
            resampler.process(in.data(), in.size(), out);
            madeAfter.push_back(out.size());
        }
        // Once the filter is full, every block's worth of input comes out at the output's rate.
        double seconds = double((blocks - 11) * block) / chipRate;
        EXPECT_NEAR(double(madeAfter.back() - madeAfter[10]) / seconds, rate, 1.0 / seconds);
        // And at the end the filter gives up what it held back: a second in, a second out.
        resampler.finish(out);
        EXPECT_NEAR(double(out.size()), double(blocks * block) * rate / chipRate, 1);
        return out;
    };
    std::vector<float> low = run(1000);
    Fit fit = fitSine(low, std::size_t(rate / 10), std::size_t(rate / 2), 1000, rate);
    EXPECT_NEAR(fit.amplitude, 16'000 / 32'768.0, 1e-3);
    EXPECT_LT(fit.residual, 2e-5); // 16-bit input: nothing above its own quantisation
    if (rate > chipRate) return;   // upsampling: images of the tone would have shown in the residual
    std::vector<float> high = run(rate / 2 + 500);
    double peak = 0;
    for (std::size_t i = std::size_t(rate / 10); i < high.size() - std::size_t(rate / 10);
         ++i) // not the ends
        peak = std::max(peak, double(std::abs(high[i])));
    EXPECT_LT(peak, 1e-4) << "above the output's Nyquist frequency";
}

INSTANTIATE_TEST_SUITE_P(DeviceRates, ResamplerTest,
                         ::testing::Values(Rates{48'000}, Rates{44'100}, Rates{96'000}));

TEST(ResamplerTest, CorrectionChangesTheOutputRateByThatMuch) {
    for (double correction : {300e-6, -300e-6}) {
        host::Resampler plain(chipRate, 48'000), nudged(chipRate, 48'000);
        nudged.setCorrection(correction, 0);
        std::vector<std::int16_t> in = tone(440, 10'000, std::size_t(10 * chipRate));
        std::vector<float> a, b;
        plain.process(in.data(), in.size(), a);
        nudged.process(in.data(), in.size(), b);
        EXPECT_NEAR(double(b.size()) / double(a.size()) - 1, correction, 2e-6);
    }
}

// The whole path driven as the two threads would drive it, with the device's clock 200 ppm fast: after
// the ring has filled once, the device hears the tone without a single gap or jump.
TEST(AudioStreamTest, PlaysContinuouslyAgainstADriftingDevice) {
    const double rate = 48'000;
    const std::size_t block = 512;
    host::AudioStream stream(rate, block);
    const host::Status status = stream.status();
    ASSERT_TRUE(status) << status.reason();
    const double deviceRate = rate * (1 + 200e-6);
    const double frequency = 1000, amplitude = 12'000;
    std::vector<float> heard;
    std::vector<float> out(block);
    std::size_t made = 0;
    double nextFrame = 0, nextBlock = 0;
    while (nextBlock < 120) {
        if (nextFrame <= nextBlock) {
            std::size_t end = std::size_t((nextFrame + framePeriod) * chipRate);
            std::vector<std::int16_t> in = tone(frequency, amplitude, end - made, made);
            stream.takeSamples(in.data(), in.size());
            made = end;
            nextFrame += framePeriod;
        } else {
            stream.render(out.data(), block);
            heard.insert(heard.end(), out.begin(), out.end());
            nextBlock += double(block) / deviceRate;
        }
    }
    EXPECT_EQ(stream.underruns(), 0u);
    EXPECT_EQ(stream.samplesDropped(), 0u);
    EXPECT_GT(stream.correction(), 0); // a fast device asks for more
    EXPECT_LE(stream.latencySeconds(), 0.040);

    // Silence while the ring fills, then the tone: its second difference is bounded by the tone's own
    // curvature everywhere, which any gap, repeat or jump would break.
    auto start = std::find_if(heard.begin(), heard.end(), [](float x) { return x != 0; });
    ASSERT_NE(start, heard.end());
    std::size_t first =
        std::size_t(start - heard.begin()) + std::size_t(rate / 100); // past the filter's onset
    double a = amplitude / 32'768, w = 2 * std::numbers::pi * frequency / rate;
    double curvature = a * w * w, worst = 0;
    for (std::size_t i = first; i + 1 < heard.size(); ++i)
        worst = std::max(worst, double(std::abs(heard[i + 1] - 2 * heard[i] + heard[i - 1])));
    EXPECT_LT(worst, 1.05 * curvature + 1e-4);
    EXPECT_LT(double(first), 0.1 * rate);
}

} // namespace
