// Crunched-screen decodes per second: each of the form program's four built-in screens decoded into the
// colour text framebuffer of the emulated PC.
#include <benchmark/benchmark.h>

#include "platform/machine.h"
#include "platform/pc.h"
#include "screen/uncrunch.h"
#include "screens/screens.h"

namespace {

void decodeScreen(benchmark::State& state, CrunchedScreen screen) {
    pc::resetMachine();
    pc::setSpeed(pc::Speed::fast);
    for (auto _ : state) {
        uncrunchScreen(screen, {0, pc::colourTextSegment});
        benchmark::DoNotOptimize(pc::peekWord(pc::colourTextSegment, 0));
    }
    state.SetBytesProcessed(state.iterations() * screen.length);
    state.counters["screens/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(decodeScreen, menu, crunchedScreen(menuScreen));
BENCHMARK_CAPTURE(decodeScreen, bbsForm, crunchedScreen(bbsFormScreen));
BENCHMARK_CAPTURE(decodeScreen, coderForm, crunchedScreen(coderFormScreen));
BENCHMARK_CAPTURE(decodeScreen, musicianForm, crunchedScreen(musicianFormScreen));

} // namespace
