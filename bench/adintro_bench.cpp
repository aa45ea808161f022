// The intro's hot loop and whole runs of it.
//   BM_RenderRotozoom/zoom   renders a second of the real renderer, counted video-memory path included
//   BM_PlainRotozoom/zoom    the same arithmetic writing to an ordinary array, for comparison
//   BM_RenderBesidePlain/zoom the two in turn in one loop: both rates and their ratio
//   BM_IntroFast             a scripted run in fast mode: emulated seconds per host second
//   BM_IntroRealtime         a realtime run without a front end: the share of a core it takes, and the
//                            frames it renders per wall-clock second
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "ad_lines.h"
#include "bench_pc.h"
#include "bios/keyboard.h"
#include "bios/power_on.h"
#include "intro.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "rotozoom.h"
#include "runtime/runtime.h"
#include "text_stamp.h"
#include "texture.h"

namespace {

alignas(64) adintro::Texture benchTexture;

// The texture as the loop renders it: the grid with a line stamped in.
void prepareTexture() {
    std::fill(std::begin(benchTexture), std::end(benchTexture), std::uint8_t(0));
    adintro::texture = &benchTexture;
    adintro::drawGrid();
    adintro::stampText(benchTexture, adintro::textColumn, adintro::textRow, adintro::adLines[1],
                       adintro::StampMode::draw);
    adintro::buildAngleTables();
}

void BM_RenderRotozoom(benchmark::State& state) {
    bench::powerOnUnwatched();
    prepareTexture();
    const auto zoom = std::uint16_t(state.range(0));
    for (auto _ : state) {
        adintro::renderRotozoom(adintro::centreU, adintro::centreV, zoom, 0);
        benchmark::ClobberMemory();
    }
    state.counters["renders_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderRotozoom)->Arg(0)->Arg(130)->Arg(260);

// The renderer's arithmetic, the same 64 groups of 5 pixels a row, into memory nobody counts.
alignas(64) std::array<std::uint8_t, 64000> plainScreen;

// Not inlined into the benchmark loop, as the real renderer is not: the same register room for both.
[[gnu::noinline]] void plainRotozoom(std::uint16_t centreU, std::uint16_t centreV, std::uint16_t zoom,
                                     std::uint16_t angle) {
    const std::uint8_t a = std::uint8_t(angle);
    const std::uint16_t du = adintro::scaledStep(zoom, adintro::pixelCos[a]);
    const std::uint16_t dv = adintro::scaledStep(zoom, adintro::pixelSin[a]);
    const std::uint16_t ru = adintro::scaledStep(zoom, adintro::rowCos[a]);
    const std::uint16_t rv = adintro::scaledStep(zoom, adintro::rowSin[a]);
    std::uint16_t rowU = std::uint16_t(centreU - 160 * du - 100 * ru);
    std::uint16_t rowV = std::uint16_t(centreV - 160 * dv - 100 * rv);
    const std::uint8_t* texels = *adintro::texture;
    std::uint8_t* out = plainScreen.data();
    for (int y = 0; y < 200; ++y) {
        std::uint16_t u = rowU, v = rowV;
        for (int group = 0; group < 64; ++group)
            for (int i = 0; i < 5; ++i) {
                u = std::uint16_t(u + du);
                v = std::uint16_t(v + dv);
                *out++ = texels[(v & 0xFF00) | (u >> 8)];
            }
        rowU = std::uint16_t(rowU + ru);
        rowV = std::uint16_t(rowV + rv);
    }
}

void BM_PlainRotozoom(benchmark::State& state) {
    prepareTexture();
    const auto zoom = std::uint16_t(state.range(0));
    for (auto _ : state) {
        plainRotozoom(adintro::centreU, adintro::centreV, zoom, 0);
        benchmark::DoNotOptimize(plainScreen.data());
        benchmark::ClobberMemory();
    }
    state.counters["renders_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainRotozoom)->Arg(0)->Arg(130)->Arg(260);

// Both in turn, each timed on its own, so that the machine's load falls on both alike: renders a second
// of each and the real one's time over the plain one's.
void BM_RenderBesidePlain(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    bench::powerOnUnwatched();
    prepareTexture();
    const auto zoom = std::uint16_t(state.range(0));
    Clock::duration real{}, plain{};
    for (auto _ : state) {
        const auto start = Clock::now();
        plainRotozoom(adintro::centreU, adintro::centreV, zoom, 0);
        benchmark::DoNotOptimize(plainScreen.data());
        benchmark::ClobberMemory();
        const auto between = Clock::now();
        adintro::renderRotozoom(adintro::centreU, adintro::centreV, zoom, 0);
        benchmark::ClobberMemory();
        plain += between - start;
        real += Clock::now() - between;
    }
    const double n = double(state.iterations());
    state.counters["real_per_s"] = n / std::chrono::duration<double>(real).count();
    state.counters["plain_per_s"] = n / std::chrono::duration<double>(plain).count();
    state.counters["real_over_plain"] =
        std::chrono::duration<double>(real) / std::chrono::duration<double>(plain);
}
BENCHMARK(BM_RenderBesidePlain)->Arg(0)->Arg(130)->Arg(260);

// Presses a key at the first key poll after `seconds` of emulated time, and counts the loop's passes
// with the wall-clock times of the first and the last.
class Viewer : public pc::Host {
  public:
    using Clock = std::chrono::steady_clock;
    double seconds = 0;
    long passes = 0;
    Clock::time_point firstPass, lastPass;
    void keyboardIdle() override {
        lastPass = Clock::now();
        if (passes++ == 0) firstPass = lastPass;
        if (pc::secondsFromTicks(pc::now()) >= seconds) bios::pushKey(bios::key::forCharacter('x'));
    }
    double passesPerWallSecond() const {
        return double(passes - 1) / std::chrono::duration<double>(lastPass - firstPass).count();
    }
};

struct IntroRun {
    double emulatedSeconds;
    double framesPerWallSecond;
    bool endedWell;
};

IntroRun runIntro(pc::Speed speed, double seconds) {
    Viewer viewer;
    viewer.seconds = seconds;
    pc::attachHost(&viewer);
    pc::setSpeed(speed);
    bios::powerOn();
    const int code = runtime::runProgram(adintro::adintroProgram);
    pc::attachHost(nullptr);
    return {pc::secondsFromTicks(pc::now()), viewer.passesPerWallSecond(), code == 0};
}

void BM_IntroFast(benchmark::State& state) {
    double emulated = 0;
    for (auto _ : state) {
        const IntroRun run = runIntro(pc::Speed::fast, 20);
        if (!run.endedWell) state.SkipWithError("the intro did not end with exit code 0");
        emulated += run.emulatedSeconds;
    }
    state.counters["emulated_s_per_s"] = benchmark::Counter(emulated, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IntroFast)->Unit(benchmark::kMillisecond);

// Six emulated seconds: the fades and about 4 s of the loop.
void BM_IntroRealtime(benchmark::State& state) {
    bench::CoreUse core;
    double emulated = 0, framesPerSecond = 0;
    for (auto _ : state) {
        IntroRun run{};
        core.time([&] { run = runIntro(pc::Speed::realtime, 6); });
        if (!run.endedWell) state.SkipWithError("the intro did not end with exit code 0");
        emulated += run.emulatedSeconds;
        framesPerSecond = run.framesPerWallSecond;
    }
    state.counters["core_share_percent"] = core.sharePercent();
    state.counters["wall_per_emulated_s"] = core.wall / emulated;
    state.counters["frames_per_wall_s"] = framesPerSecond;
}
BENCHMARK(BM_IntroRealtime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
