// Host cost of the VGA's input status register (3DAh): the card's own answer to a read, one every port
// access; and through the machine, read the way the programs read it: a bare poll loop that reads it
// again and again, reads with other bus work between them (so that none can be skipped ahead), and the
// wait for the start of a vertical retrace.
#include <benchmark/benchmark.h>

#include "bench_pc.h"
#include "pc/devices/vga.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace {

constexpr std::uint16_t inputStatusPort = 0x3DA;
constexpr std::uint8_t verticalRetrace = 0x08;

void reportRates(benchmark::State& state, pc::Ticks start, double readsPerIteration) {
    state.counters["reads/s"] =
        benchmark::Counter(double(state.iterations()) * readsPerIteration, benchmark::Counter::kIsRate);
    state.counters["emulated s/s"] =
        benchmark::Counter(pc::secondsFromTicks(pc::now() - start), benchmark::Counter::kIsRate);
}

// The card alone, asked at the moments a poll loop's reads come, one port access apart.
void BM_StatusRegisterOfTheCard(benchmark::State& state) {
    pc::Vga vga;
    vga.powerOn();
    pc::Ticks t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vga.readPort(inputStatusPort, t));
        t += pc::portAccessTicks;
    }
    state.counters["reads/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StatusRegisterOfTheCard);

// `in al, dx` in a loop: one port access each, and time skipped ahead where the answer cannot change.
void BM_StatusPollLoop(benchmark::State& state) {
    bench::powerOnUnwatched();
    pc::Ticks start = pc::now();
    for (auto _ : state) benchmark::DoNotOptimize(pc::inPort(inputStatusPort));
    reportRates(state, start, 1);
}
BENCHMARK(BM_StatusPollLoop);

// A read between writes to video memory, as a renderer that watches the raster does: every read is a
// real one at a new moment.
void BM_StatusReadsBetweenVideoWrites(benchmark::State& state) {
    bench::powerOnUnwatched();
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
    bench::powerOnUnwatched();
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
