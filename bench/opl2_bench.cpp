// FM chip throughput: output samples per CPU second (items_per_second), on the shared register
// scripts and with all nine channels sounding.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/devices/opl2.h"
#include "pc/devices/opl2_script.h"

namespace {

// Built before `registered` below reads it, because namespace-scope objects in one file are
// initialised in the order they are defined.
const std::string referenceDir = std::string(VYO_SHARED_DIR) + "/opl2-reference";

// Renders the whole script per iteration (parsing excluded).
void scriptBenchmark(benchmark::State& state, const std::string& path, pc::Opl2ScriptTiming timing) {
    std::string error;
    const auto script = pc::loadOpl2Script(path, &error);
    // Only this benchmark is skipped, with the loader's message; the early return also keeps the
    // empty result from being dereferenced for the item count.
    if (!script) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        auto samples = pc::renderOpl2Script(*script, timing);
        benchmark::DoNotOptimize(samples.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * script->sampleCount);
}

// Nine FM channels with feedback, vibrato and tremolo, keyed at a chord and held.
void allChannelsBusy(benchmark::State& state) {
    pc::Opl2 chip;
    // Bit 5 of register 01h enables waveform selection; without it the E0h writes below would
    // leave every operator on a sine.
    chip.write(0x01, 0x20);
    // Deep tremolo and vibrato, with the rhythm bit (20h) clear so that channels 6 to 8 stay
    // melodic.
    chip.write(0xBD, 0xC0);
    for (unsigned ch = 0; ch < 9; ++ch) {
        // Operator offsets run in groups of three, eight apart, with the carrier three above its
        // modulator: channel 4 gives 1 + 8 = 9 and 12.
        const unsigned mod = ch % 3 + 8 * (ch / 3);
        for (unsigned op : {mod, mod + 3}) {
            chip.write(static_cast<std::uint8_t>(0x20 + op), 0xE1); // AM, VIB, sustained, MULT 1
            chip.write(static_cast<std::uint8_t>(0x40 + op), op == mod ? 0x18 : 0x04);
            // Fastest attack and a slow decay; as E1h above sets the sustain bit, the note then
            // holds at its sustain level instead of dying away.
            chip.write(static_cast<std::uint8_t>(0x60 + op), 0xF2);
            chip.write(static_cast<std::uint8_t>(0x80 + op), 0x24);
            chip.write(static_cast<std::uint8_t>(0xE0 + op), static_cast<std::uint8_t>(ch & 3));
        }
        chip.write(static_cast<std::uint8_t>(0xC0 + ch), 0x0C); // feedback 6, FM
        // From 344 on channel 0 to 664 (298h) on channel 8, within the ten bits the chip has: 98h
        // goes to A0h + ch, and the top bits, 2, join key-on and block 4 as 32h. The key-on comes
        // last, when the rest of the channel is set up.
        const unsigned fnum = 0x158 + 40 * ch;
        chip.write(static_cast<std::uint8_t>(0xA0 + ch), static_cast<std::uint8_t>(fnum));
        chip.write(static_cast<std::uint8_t>(0xB0 + ch), static_cast<std::uint8_t>(0x30 | (fnum >> 8)));
    }
    std::vector<std::int16_t> buffer(4096);
    for (auto _ : state) {
        chip.generate(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(buffer.size()));
}
BENCHMARK(allChannelsBusy)->Name("Opl2/AllNineChannelsBusy");

// One benchmark per shared script, registered at start-up from the folder's contents.
const bool registered = [] {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The iterator does not descend into subfolders, so the die-model scripts are registered once,
    // with their own timing. A folder that cannot be opened sets `ec` and yields no entries
    // instead of throwing during start-up.
    for (const auto& [folder, timing] :
         {std::pair{referenceDir, pc::Opl2ScriptTiming::sampleStart},
          std::pair{referenceDir + "/die-model", pc::Opl2ScriptTiming::dieBus}}) {
        std::vector<fs::path> scripts;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.path().extension() == ".regs") scripts.push_back(entry.path());
        // Directory order is unspecified; sorting keeps the benchmark order the same between runs.
        std::sort(scripts.begin(), scripts.end());
        for (const auto& path : scripts) {
            const std::string name = std::string("Opl2/") +
                                     (timing == pc::Opl2ScriptTiming::dieBus ? "die-model/" : "") +
                                     path.stem().string();
            // The path is handed over as a string of its own, since the benchmark runs, and loads
            // the script, long after this loop has ended.
            benchmark::RegisterBenchmark(name.c_str(), scriptBenchmark, path.string(), timing);
        }
    }
    return true;
}();

} // namespace
