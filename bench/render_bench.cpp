// Pictures per second from the VGA renderer: text screens (80x25 and 80x50) and mode 13h.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bios/rom_font.h"
#include "pc/devices/vga_render.h"

namespace {

// A VGA in mode 03h, the registers filled as the BIOS's mode set leaves them.
struct Setup {
    pc::Vga vga;
    // Indexed by linear address: one megabyte plus 64 KB, which covers both video windows filled
    // below.
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x110000);

    // The character height, 8 or 16, picks the font and with it the rows: 400 scan lines make 50
    // or 25.
    explicit Setup(int height) {
        vga.powerOn();
        vga.setMode(pc::Vga::Kind::text, 0);
        vga.loadDefaultTextPalette();
        vga.loadFont(height == 8 ? bios::romFont8x8 : bios::romFont8x16, height);
        // The low five bits hold the last scan line of a character row, 7 or 15 here; the upper
        // three belong to other settings and are kept.
        vga.crtc[0x09] = std::uint8_t((vga.crtc[0x09] & 0xE0) | (height - 1));
        // Varied cells: every character and attribute, box drawing and blinking ones among them.
        std::uint32_t seed = 12345;
        // Characters go to even bytes and attributes to odd ones. Both come from the upper half of
        // the seed, as the low bits of such a generator repeat quickly; the fixed start gives the
        // same screen in each run.
        for (std::uint32_t i = 0; i < 0x8000; i += 2) {
            seed = seed * 1103515245u + 12345u;
            memory[0xB8000 + i] = std::uint8_t(seed >> 16);
            memory[0xB8000 + i + 1] = std::uint8_t(seed >> 24);
        }
        // The i >> 8 term shifts the pattern by one every 256 bytes, so it does not simply repeat:
        // offset 0 holds 0, offset 256 holds 1.
        for (std::uint32_t i = 0; i < 0x10000; ++i) memory[0xA0000 + i] = std::uint8_t(i * 7 + (i >> 8));
    }
};

void renderText(benchmark::State& state, int height) {
    Setup s(height);
    pc::Frame frame;
    std::int64_t n = 0;
    for (auto _ : state) {
        // The frame number advances with each picture, unlike in the mode 13h benchmark, which
        // passes 0 throughout.
        pc::renderFrame(s.vga, s.memory.data(), n++, frame);
        benchmark::DoNotOptimize(frame.pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The size is read after the loop, once rendering has given the frame its dimensions.
    state.counters["pixels/s"] = benchmark::Counter(double(state.iterations()) * double(frame.pixels.size()),
                                                    benchmark::Counter::kIsRate);
}

void BM_RenderText80x25(benchmark::State& state) {
    renderText(state, 16);
}
void BM_RenderText80x50(benchmark::State& state) {
    renderText(state, 8);
}

void BM_RenderMode13h(benchmark::State& state) {
    Setup s(16);
    // Setup leaves the VGA in text mode, so the switch and the 256-colour palette come after it;
    // the pattern at A0000h is what gets drawn.
    s.vga.setMode(pc::Vga::Kind::graphics256, 0);
    s.vga.loadDefault256Palette();
    pc::Frame frame;
    for (auto _ : state) {
        pc::renderFrame(s.vga, s.memory.data(), 0, frame);
        benchmark::DoNotOptimize(frame.pixels.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_RenderText80x25);
BENCHMARK(BM_RenderText80x50);
BENCHMARK(BM_RenderMode13h);

} // namespace
