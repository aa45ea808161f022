// Chip samples per second through the sound card's path: libsoxr from 49,716 Hz to the device's rate
// (high quality, variable rate) and the ring, in the frame-sized blocks the PC hands over.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "host/audio/audio.h"
#include "pc/devices/opl2.h"

namespace {

constexpr std::size_t frameBlock = 710; // a display frame's worth of chip samples

std::vector<std::int16_t> music(std::size_t count) {
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        double t = double(i) / pc::Opl2::sampleRate;
        out[i] = std::int16_t(
            8000 * std::sin(2 * std::numbers::pi * 440 * t) +
            4000 * std::sin(2 * std::numbers::pi * 1870 * t + std::sin(2 * std::numbers::pi * 3 * t)));
    }
    return out;
}

// The resampler alone, with the correction nudged every block as the steering does.
void resample(benchmark::State& state) {
    const double rate = double(state.range(0));
    host::Resampler resampler(pc::Opl2::sampleRate, rate);
    std::vector<std::int16_t> in = music(frameBlock * 70);
    std::vector<float> out;
    std::size_t at = 0, blocks = 0;
    for (auto _ : state) {
        out.clear();
        resampler.setCorrection(100e-6 * std::sin(double(blocks++) * 0.01), frameBlock);
        resampler.process(in.data() + at, frameBlock, out);
        benchmark::DoNotOptimize(out.data());
        at = (at + frameBlock) % in.size();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * frameBlock));
    state.counters["chip_samples_per_s"] =
        benchmark::Counter(double(state.iterations() * frameBlock), benchmark::Counter::kIsRate);
}
BENCHMARK(resample)->Arg(48'000)->Arg(44'100)->Arg(96'000);

// The whole stream: resampling, steering and the ring, with the device's side drained in step.
void stream(benchmark::State& state) {
    host::AudioStream audio(48'000, 512);
    std::vector<std::int16_t> in = music(frameBlock * 70);
    std::vector<float> device(512);
    std::size_t at = 0;
    for (auto _ : state) {
        audio.takeSamples(in.data() + at, frameBlock);
        while (audio.ringFill() > 2048) audio.render(device.data(), device.size());
        at = (at + frameBlock) % in.size();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * frameBlock));
    state.counters["chip_samples_per_s"] =
        benchmark::Counter(double(state.iterations() * frameBlock), benchmark::Counter::kIsRate);
}
BENCHMARK(stream);

} // namespace
