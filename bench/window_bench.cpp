// What the window costs to show the PC's pictures, without a program making them: mode 13h frames
// rendered, scaled, handed to the screen and shown at the VGA's 70 a second, against a picture that
// stands still (a retrace that only compares the VGA's inputs); and the scaler alone, a whole picture
// at a time. Under a virtual X display:
//   xvfb-run -s '-screen 0 1280x1024x24' build/bench/benchmarks --benchmark_filter='BM_Window|BM_Picture'
// The share of a core counts every thread of the process (the X client's, and a GL driver's with
// SDL_RENDER_DRIVER=opengl), as bench/window_idle.sh does for the programs; a whole run of the intro
// should cost about this plus its own emulation (BM_IntroRealtime).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bench_pc.h"
#include "bios/bios.h"
#include "host/core/key_queue.h"
#include "host/core/sharp_scale.h"
#include "host/window/picture_scaler.h"
#include "host/window/window.h"
#include "pc/devices/devices.h"
#include "pc/devices/vga.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace {

constexpr int seconds = 5;

void windowFrames(benchmark::State& state, bool changing) {
    bench::powerOnUnwatched();
    bios::Regs r;
    r.ax = 0x0013;
    bios::int10(r);
    host::OpenedFrontEnd opened = host::openWindow("window_bench");
    if (!opened) {
        state.SkipWithError(("no window: " + opened.reason()).c_str());
        return;
    }
    auto& window = *opened;
    const pc::RasterTiming& timing = pc::vga().timing; // the mode's refresh, as the VGA keeps it
    const double framesPerSecond = double(timing.dotClockHz) / double(timing.dotsPerFrame());
    std::uint8_t* screen = pc::memoryBase() + pc::linear(pc::graphicsSegment, 0);
    const int frames = int(seconds * framesPerSecond);
    host::KeyQueue typed;
    bench::CoreUse core;
    for (auto _ : state)
        core.time([&] {
            const auto wallStart = std::chrono::steady_clock::now();
            for (int f = 0; f < frames; ++f) {
                // Every pixel new, as in the intro's zoom.
                if (changing)
                    for (int i = 0; i < 64000; ++i) screen[i] = std::uint8_t(i + f);
                window->present();
                window->pollInput(typed);
                std::this_thread::sleep_until(wallStart +
                                              std::chrono::duration<double>((f + 1) / framesPerSecond));
            }
        });
    window->finish();
    state.counters["core_share_percent"] = core.sharePercent();
    state.counters["cpu_ms_per_frame"] =
        1000 * core.processor / (double(frames) * double(state.iterations()));
}

void BM_WindowFrames13h(benchmark::State& state) {
    windowFrames(state, true);
}
void BM_WindowStill13h(benchmark::State& state) {
    windowFrames(state, false);
}
BENCHMARK(BM_WindowFrames13h)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WindowStill13h)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A whole raster of args 0 x 1 scaled into the 4:3 picture of a window of args 2 x 3; the share is
// that of a core at 70 pictures a second.
void BM_PictureScaler(benchmark::State& state) {
    const host::VideoSize raster{int(state.range(0)), int(state.range(1))};
    const host::Rect picture = host::pictureRect(int(state.range(2)), int(state.range(3)));
    std::vector<std::uint32_t> pixels(std::size_t(raster.width) * std::size_t(raster.height));
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint32_t(i * 2654435761u) >> 8;
    std::vector<std::uint32_t> out(std::size_t(picture.width) * std::size_t(picture.height));
    host::window::PictureScaler scaler;
    scaler.resize(raster, {picture.width, picture.height});
    bench::CoreUse core;
    for (auto _ : state)
        core.time([&] {
            scaler.scale(pixels.data(), {0, picture.height}, out.data(), picture.width);
            benchmark::DoNotOptimize(out.data());
        });
    state.counters["core_share_percent_at_70"] = 70 * 100 * core.processor / double(state.iterations());
}
BENCHMARK(BM_PictureScaler)
    ->Args({320, 200, 1067, 800})  // mode 13h as the window opens: smooth across only
    ->Args({720, 400, 1067, 800})  // text as the window opens
    ->Args({320, 200, 1920, 1080}) // mode 13h full screen: smooth both ways
    ->Args({720, 400, 1920, 1080})
    ->Unit(benchmark::kMicrosecond);

} // namespace
