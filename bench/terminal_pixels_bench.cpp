// What a picture in the terminal's pixels costs to encode, without a terminal: frames of the intro's
// zoom (the argument: frame 26 is line 1 zoomed out the most, 260, the grid at its densest; frame 150
// is line 3 at zoom 60, the letters large) for a 1280 x 800 pixel area of cells, as the front end sends
// them. The goal is 2 ms a frame for sixel and 1 ms for kitty, so
// that the VGA's 70 frames a second take a fraction of a core; both counters say that share.
//   BM_SixelFrame13h    the colours indexed and the sixel image of the 4:3 area (1067 x 800)
//   BM_KittyFrame13h    the raster blown up 3 x 4 (960 x 800) in base64 chunks, placed over the cells
//   BM_KittyFrameText   the same for a text screen's 720 x 400 raster (blown up 1 x 2)
#include <benchmark/benchmark.h>

#include <string>

#include "bios/power_on.h"
#include "host/terminal/pixel_picture.h"
#include "intro_frame.h"
#include "pc/devices/devices.h"
#include "pc/devices/vga_render.h"
#include "pc/machine.h"

namespace {

// 1280 x 800 pixels in cells of 8 x 16, with one row more for sixel, which keeps off the last.
constexpr host::tty::PixelGrid kittyGrid{160, 50, 8, 16, 0, 0};
constexpr host::tty::PixelGrid sixelGrid{160, 51, 8, 16, 0, 0};

pc::Frame textFrame() {
    pc::attachHost(nullptr);
    bios::powerOn(); // the first screen: 80 x 25 text, 720 x 400 dots
    pc::Frame f;
    pc::renderFrame(pc::vga(), pc::memoryBase(), 0, f);
    return f;
}

void encodeFrames(benchmark::State& state, host::tty::PixelProtocol protocol, const pc::Frame& frame,
                  const host::tty::PixelGrid& grid) {
    host::tty::PixelPicture picture(protocol);
    std::string out;
    for (auto _ : state) {
        out.clear();
        picture.draw(frame, grid, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_frame"] = double(out.size());
    // Seconds a frame times 70 frames a second, in percent.
    state.counters["core_percent_at_70Hz"] =
        benchmark::Counter(double(state.iterations()) / (70.0 * 100.0),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SixelFrame13h(benchmark::State& state) {
    encodeFrames(state, host::tty::PixelProtocol::sixel, introLoopFrame(int(state.range(0))), sixelGrid);
}
void BM_KittyFrame13h(benchmark::State& state) {
    encodeFrames(state, host::tty::PixelProtocol::kitty, introLoopFrame(int(state.range(0))), kittyGrid);
}
void BM_KittyFrameText(benchmark::State& state) {
    encodeFrames(state, host::tty::PixelProtocol::kitty, textFrame(), kittyGrid);
}
BENCHMARK(BM_SixelFrame13h)->Unit(benchmark::kMillisecond)->Arg(26)->Arg(150);
BENCHMARK(BM_KittyFrame13h)->Unit(benchmark::kMillisecond)->Arg(26)->Arg(150);
BENCHMARK(BM_KittyFrameText)->Unit(benchmark::kMillisecond);

} // namespace
