// --video: how fast a capture of the intro's first cycle (the fade, the eleven lines at 52 frames each,
// the end picture) is made in fast mode, in emulated seconds per host second (goals: .mkv 8, .mp4 1,
// so that a realtime capture keeps up). For the figure on two cores: taskset -c 0,1 build/bench/benchmarks
// --benchmark_filter=Capture.
//   BM_CaptureIntro/0  .mkv (FFV1 at 320 x 200, FLAC)
//   BM_CaptureIntro/1  .mp4 (H.264 at 1280 x 960, AAC)
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <unistd.h>

#include "ad_lines.h"
#include "bench_pc.h"
#include "bios/keyboard.h"
#include "host/video/video_capture.h"
#include "intro.h"
#include "pc/devices/devices.h"
#include "pc/devices/opl2_port.h"
#include "pc/machine.h"
#include "runtime/runtime.h"

namespace {

// Every retrace to the capture; the key once the loop has shown each line once.
class CycleViewer : public pc::Host {
  public:
    explicit CycleViewer(host::VideoCapture& capture) : capture_(capture) {}
    void retraceStarted() override { capture_.retraceStarted(); }
    void keyboardIdle() override {
        if (!firstPoll_) firstPoll_ = pc::now();
        // Each line 52 frames at mode 13h's 70.086 Hz (pc-facts.md §1.3).
        const double cycle = double(adintro::adLineCount) * 52 / (25'175'000.0 / (800 * 449));
        if (pc::secondsFromTicks(pc::now() - *firstPoll_) >= cycle)
            bios::pushKey(bios::key::forCharacter('x'));
    }

  private:
    host::VideoCapture& capture_;
    std::optional<pc::Ticks> firstPoll_;
};

void BM_CaptureIntro(benchmark::State& state) {
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("vyo_bench_" + std::to_string(::getpid()) + (state.range(0) ? ".mp4" : ".mkv")))
            .string();
    double emulated = 0;
    for (auto _ : state) {
        auto opened = host::VideoCapture::open(path, std::nullopt, {320, 200});
        if (!opened) {
            state.SkipWithError(opened.reason().c_str());
            break;
        }
        auto& capture = *opened;
        CycleViewer viewer(*capture);
        bench::powerOnUnwatched();
        pc::opl2Port().addListener(capture.get());
        pc::attachHost(&viewer);
        const int code = runtime::runProgram(adintro::adintroProgram);
        pc::attachHost(nullptr);
        pc::opl2Port().catchUp(pc::now());
        pc::opl2Port().removeListener(capture.get());
        if (host::Status done = capture->finish(); !done) state.SkipWithError(done.reason().c_str());
        if (code != 0) state.SkipWithError("the intro did not end with exit code 0");
        emulated += pc::secondsFromTicks(pc::now());
    }
    std::filesystem::remove(path);
    state.counters["emulated_s_per_s"] = benchmark::Counter(emulated, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CaptureIntro)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
