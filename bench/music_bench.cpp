// The music player's cost: a tune played on the emulated PC in fast mode (the player in the timer
// interrupt, the interrupts and port accesses, and the FM chip making its samples), beside the chip alone
// (and the card's output stage after it) making the same samples from the same register writes,
// captured from the port trace of one run and checked against every timed run.
//   Music/TunePlayed/<tune>  for a busy nine-channel test module and the two built-in tunes; counters:
//                     emulated seconds per host second of the whole run and of the chip alone, and how
//                     much the player, the interrupts and the port accesses add to the chip's time
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "adintro/tune.h"
#include "appform/tune.h"
#include "bios/power_on.h"
#include "music/timer_hook.h"
#include "music/tune.h"
#include "pc/devices/ac_coupling.h"
#include "pc/devices/devices.h"
#include "pc/devices/opl2.h"
#include "pc/machine.h"
#include "runtime/runtime.h"

namespace {

constexpr double tuneSeconds = 60;

// A busy test module: nine channels, each with its own instrument, a note every other line at speed
// 6, set volume on every note, and slides and tone portamento on some of them; four patterns in a loop.
std::vector<std::uint8_t> testModule() {
    std::vector<std::uint8_t> m;
    for (char c : std::string("RAD by REALiTY!!")) m.push_back(std::uint8_t(c));
    m.push_back(0x10);
    m.push_back(0x06); // speed 6, 50 Hz
    for (int i = 1; i <= 9; ++i) {
        const std::uint8_t record[11] = {0x01,
                                         std::uint8_t(0x01 + i % 4),
                                         0x08,
                                         std::uint8_t(0x10 + i),
                                         0xF3,
                                         std::uint8_t(0xF0 + i),
                                         0x45,
                                         0x36,
                                         std::uint8_t((i % 7) << 1),
                                         std::uint8_t(i % 4),
                                         0};
        m.push_back(std::uint8_t(i));
        m.insert(m.end(), record, record + 11);
    }
    m.push_back(0);
    const std::uint8_t order[] = {0, 1, 2, 3};
    m.push_back(sizeof order);
    m.insert(m.end(), order, order + sizeof order);
    const std::size_t table = m.size();
    m.resize(m.size() + 64);
    for (int pattern = 0; pattern < 4; ++pattern) {
        m[table + 2 * pattern] = std::uint8_t(m.size());
        m[table + 2 * pattern + 1] = std::uint8_t(m.size() >> 8);
        for (int line = 0; line < 64; line += 2) {
            m.push_back(std::uint8_t(line | (line == 62 ? 0x80 : 0)));
            for (int ch = 0; ch < 9; ++ch) {
                const int n = 1 + (ch * 5 + line * 3 + pattern * 7) % 12, octave = 2 + (ch + line / 16) % 4;
                static const std::uint8_t effects[] = {0xC, 0xC, 0x1, 0xC, 0x2, 0xC, 0x3, 0xA};
                const std::uint8_t effect = effects[(ch + line / 2) % 8];
                const std::uint8_t parameter = effect == 0xC ? 40 + ch : effect == 0xA ? 3 : 4;
                m.push_back(std::uint8_t(ch | (ch == 8 ? 0x80 : 0)));
                m.push_back(std::uint8_t(n | octave << 4));
                m.push_back(std::uint8_t((ch + 1) << 4 | effect));
                m.push_back(parameter);
            }
        }
    }
    return m;
}

std::vector<std::uint8_t> tune;

struct Collector final : pc::SampleSink {
    std::vector<std::int16_t> samples;
    void takeSamples(const std::int16_t* s, std::size_t count) override {
        samples.insert(samples.end(), s, s + count);
    }
};

// The card alone, given the program's writes to its ports at the times they came, up to `end`: the
// chip and its output stage without the rest of the PC.
std::vector<std::int16_t> cardAlone(const std::vector<pc::PortAccess>& writes, pc::Ticks end) {
    pc::Opl2Port card;
    Collector out;
    card.addListener(&out);
    for (const pc::PortAccess& w : writes) card.writePort(w.port, w.value, w.time);
    card.catchUp(end);
    return std::move(out.samples);
}

pc::Ticks runEnd; // when the last run's program ended

// The whole run: power-on, the player installed, the tune played for tuneSeconds, the program's end.
// Gives every sample the card made; with `trace`, every port access too.
std::vector<std::int16_t> playOnThePc(std::vector<pc::PortAccess>* trace) {
    Collector card;
    bios::powerOn();
    pc::opl2Port().addListener(&card);
    pc::tracePorts(trace);
    runtime::runProgram([] {
        music::installPlayer();
        music::startTune(tune);
        pc::idleUntil(pc::now() + pc::ticksFromSeconds(tuneSeconds));
    });
    runEnd = pc::now();
    pc::opl2Port().catchUp(runEnd);
    pc::tracePorts(nullptr);
    pc::opl2Port().removeListener(&card);
    return std::move(card.samples);
}

double secondsOf(auto work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// The writes are captured once, from a traced run (the trace's own cost kept out of the timed runs);
// the runs are deterministic, so every timed run makes the same samples from the same writes, which
// is checked. Each iteration times one whole run and one rendering by the chip alone, one after the
// other, and the best of each is reported, the machine being shared.
void tunePlayed(benchmark::State& state, std::vector<std::uint8_t> module) {
    tune = std::move(module);
    pc::attachHost(nullptr);
    pc::setSpeed(pc::Speed::fast);
    // The player's shadows and effect state live on from run to run, as a program's data would from
    // one start to the next if nobody cleared it: a first run brings them to where every run leaves them.
    playOnThePc(nullptr);
    std::vector<pc::PortAccess> trace;
    const std::vector<std::int16_t> expected = playOnThePc(&trace);
    const pc::Ticks end = runEnd;
    std::vector<pc::PortAccess> writes;
    for (const auto& a : trace)
        if (a.isWrite && (a.port == 0x388 || a.port == 0x389)) writes.push_back(a);
    trace = {};
    const double emulated = double(expected.size()) / pc::Opl2::sampleRate;
    double bestWhole = 1e9, bestChip = 1e9;
    for (auto _ : state) {
        std::vector<std::int16_t> played, alone;
        bestWhole = std::min(bestWhole, secondsOf([&] { played = playOnThePc(nullptr); }));
        bestChip = std::min(bestChip, secondsOf([&] { alone = cardAlone(writes, end); }));
        if (played != expected || alone != expected) {
            state.SkipWithError("a run did not make the samples of the traced run");
            return;
        }
    }
    state.counters["emulated_s_per_s"] = emulated / bestWhole;
    state.counters["chip_alone_emulated_s_per_s"] = emulated / bestChip;
    state.counters["added_percent"] = 100 * (bestWhole - bestChip) / bestChip;
    state.counters["fm_writes_per_emulated_s"] = double(writes.size()) / 2 / emulated; // address and data
}
BENCHMARK_CAPTURE(tunePlayed, testModule, testModule())
    ->Name("Music/TunePlayed/testModule")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(tunePlayed, appformTune,
                  std::vector<std::uint8_t>(std::begin(appform::appformTune), std::end(appform::appformTune)))
    ->Name("Music/TunePlayed/appformTune")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(tunePlayed, introTune,
                  std::vector<std::uint8_t>(std::begin(adintro::introTune), std::end(adintro::introTune)))
    ->Name("Music/TunePlayed/introTune")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace
