// Host cost of the VGA's input status register (3DAh), read the way the programs read it: a bare poll
// loop that reads it again and again, the same poll with other bus work between the reads (so that no
// read can be skipped ahead), and the wait for the start of a vertical retrace.
#include <benchmark/benchmark.h>

#include "bios/power_on.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace {

constexpr std::uint16_t inputStatusPort = 0x3DA;
constexpr std::uint8_t verticalRetrace = 0x08;

void powerOnUnwatched() {
    pc::attachHost(nullptr);
    pc::setSpeed(pc::Speed::fast);
    bios::powerOn();
}

void reportRates(benchmark::State& state, pc::Ticks start, double readsPerIteration) {
    state.counters["reads/s"] =
        benchmark::Counter(double(state.iterations()) * readsPerIteration, benchmark::Counter::kIsRate);
    state.counters["emulated s/s"] =
        benchmark::Counter(pc::secondsFromTicks(pc::now() - start), benchmark::Counter::kIsRate);
}

// `in al, dx` in a loop: one port access each, and time skipped ahead where the answer cannot change.
void BM_StatusPollLoop(benchmark::State& state) {
    powerOnUnwatched();
    pc::Ticks start = pc::now();
    for (auto _ : state) benchmark::DoNotOptimize(pc::inPort(inputStatusPort));
    reportRates(state, start, 1);
}
BENCHMARK(BM_StatusPollLoop);

// A read between writes to video memory, as a renderer that watches the raster does: every read is a
// real one at a new moment.
void BM_StatusReadsBetweenVideoWrites(benchmark::State& state) {
    powerOnUnwatched();
    pc::Ticks start = pc::now();
    std::uint16_t offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pc::inPort(inputStatusPort));
        pc::pokeVideoByte(pc::graphicsSegment, offset++, 0);
    }
    reportRates(state, start, 1);
}
BENCHMARK(BM_StatusReadsBetweenVideoWrites);

// The wait for the next vertical retrace: out of the one under way, then into the next.
void BM_WaitForRetrace(benchmark::State& state) {
    powerOnUnwatched();
    pc::Ticks start = pc::now();
    std::uint64_t reads = 0;
    for (auto _ : state) {
        while (++reads, pc::inPort(inputStatusPort) & verticalRetrace) {
        }
        while (++reads, !(pc::inPort(inputStatusPort) & verticalRetrace)) {
        }
    }
    state.counters["waits/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    reportRates(state, start,
                double(reads) / double(std::max<benchmark::IterationCount>(state.iterations(), 1)));
}
BENCHMARK(BM_WaitForRetrace);

} // namespace
