// Crunched-screen decodes per second: each of the form program's four built-in screens decoded into the
// colour text framebuffer of the emulated PC.
#include <benchmark/benchmark.h>

#include "bench_pc.h"
#include "pc/pc.h"
#include "screen/uncrunch.h"
#include "screens/screens.h"

namespace {

void decodeScreen(benchmark::State& state, CrunchedScreen screen) {
    bench::powerOnUnwatched();
    for (auto _ : state) {
        uncrunchScreen(screen, {0, pc::colourTextSegment});
        benchmark::DoNotOptimize(pc::peekWord(pc::colourTextSegment, 0));
    }
    state.SetBytesProcessed(state.iterations() * screen.length);
    state.counters["screens/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(decodeScreen, menu, crunchedScreen(appform::menuScreen));
BENCHMARK_CAPTURE(decodeScreen, bbsForm, crunchedScreen(appform::bbsFormScreen));
BENCHMARK_CAPTURE(decodeScreen, coderForm, crunchedScreen(appform::coderFormScreen));
BENCHMARK_CAPTURE(decodeScreen, musicianForm, crunchedScreen(appform::musicianFormScreen));

} // namespace
