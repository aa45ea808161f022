// Whole scripted runs of the form program: the menu, the coder form filled in and written, the menu
// again, and the exit with its fades.
//   BM_AppformScriptedRun      fast mode: emulated seconds per host second
//   BM_AppformMinuteOfWaiting  fast mode: the host time a minute of waiting on the keyboard takes
//   BM_AppformRealtime         realtime mode: the wall clock kept, and the share of a core used
#include <benchmark/benchmark.h>
#include <deque>
#include <filesystem>
#include <string>

#include "bench_pc.h"
#include "bios/keyboard.h"
#include "bios/power_on.h"
#include "host/files/linux_file_system.h"
#include "menu.h"
#include "pc/machine.h"
#include "program.h"
#include "runtime/file_system.h"
#include "runtime/runtime.h"

namespace {

// Types the applicant's keys, the first of them only once `delay` emulated seconds have passed.
class ScriptedApplicant : public pc::Host {
  public:
    std::deque<std::uint16_t> keys;
    double delay = 0;
    void keyboardIdle() override {
        if (pc::secondsFromTicks(pc::now()) < delay) return;
        if (keys.empty()) return bios::pressCtrlBreak();
        bios::pushKey(keys.front());
        keys.pop_front();
    }
};

struct Run {
    double emulatedSeconds;
    bool endedWithExit;
};

Run runAppform(pc::Speed speed, double delay, bool fillCoderForm) {
    ScriptedApplicant applicant;
    applicant.delay = delay;
    if (fillCoderForm) {
        applicant.keys = {bios::key::enter};
        for (char c : std::string("ABCHandy\rReal Name\rme@example.org\rC\rYYY12"))
            applicant.keys.push_back(bios::key::forCharacter(std::uint8_t(c)));
    }
    applicant.keys.push_back(bios::key::up);
    applicant.keys.push_back(bios::key::enter);
    appform::exitRequested = false;
    appform::menuAction = appform::actionSelect;
    pc::attachHost(&applicant);
    pc::setSpeed(speed);
    bios::powerOn();
    int code = runtime::runProgram(appform::appformProgram);
    pc::attachHost(nullptr);
    return {pc::secondsFromTicks(pc::now()), code == 0};
}

// Answer files land in a scratch directory, not wherever the benchmark was started, through the host's
// file system.
class ScratchDirectory {
  public:
    ScratchDirectory() : previous_(std::filesystem::current_path()) {
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
        runtime::attachFileSystem(&files_);
    }
    ~ScratchDirectory() {
        runtime::attachFileSystem(nullptr);
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(path_);
    }

  private:
    host::LinuxFileSystem files_;
    std::filesystem::path previous_;
    std::filesystem::path path_ = std::filesystem::temp_directory_path() / "vyo-appform-bench";
};

// Fast runs for as long as the benchmark wants them; the emulated seconds they covered.
double fastRuns(benchmark::State& state, double delay, bool fillCoderForm) {
    ScratchDirectory scratch;
    double emulated = 0;
    for (auto _ : state) {
        Run run = runAppform(pc::Speed::fast, delay, fillCoderForm);
        if (!run.endedWithExit) state.SkipWithError("the run did not end with Exit");
        emulated += run.emulatedSeconds;
    }
    return emulated;
}

void BM_AppformScriptedRun(benchmark::State& state) {
    double emulated = fastRuns(state, 0, true);
    state.counters["emulated_s_per_s"] = benchmark::Counter(emulated, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppformScriptedRun)->Unit(benchmark::kMillisecond);

void BM_AppformMinuteOfWaiting(benchmark::State& state) {
    double emulated = fastRuns(state, 60, false);
    state.counters["emulated_s"] = emulated / double(state.iterations());
    state.counters["emulated_s_per_s"] = benchmark::Counter(emulated, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppformMinuteOfWaiting)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AppformRealtime(benchmark::State& state) {
    ScratchDirectory scratch;
    bench::CoreUse core;
    double emulated = 0;
    for (auto _ : state) {
        Run run{};
        core.time([&] { run = runAppform(pc::Speed::realtime, 2, false); });
        if (!run.endedWithExit) state.SkipWithError("the run did not end with Exit");
        emulated += run.emulatedSeconds;
    }
    state.counters["wall_per_emulated_s"] = core.wall / emulated;
    state.counters["core_share_percent"] = core.sharePercent();
}
BENCHMARK(BM_AppformRealtime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
