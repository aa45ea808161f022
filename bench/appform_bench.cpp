// Emulated seconds per host second for a whole scripted run of the form program in fast mode: the
// menu, the coder form filled in and written, the menu again, and the exit with its fades.
#include <benchmark/benchmark.h>
#include <deque>
#include <filesystem>

#include "menu.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "program.h"

namespace {

class ScriptedApplicant : public pc::Host {
  public:
    std::deque<std::uint16_t> keys;
    void keyboardIdle() override {
        if (keys.empty()) return pc::pressCtrlBreak();
        pc::pushKey(keys.front());
        keys.pop_front();
    }
};

void BM_AppformScriptedRun(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path previous = fs::current_path();
    fs::path scratch = fs::temp_directory_path() / "vyo-appform-bench";
    fs::create_directories(scratch);
    fs::current_path(scratch);

    ScriptedApplicant applicant;
    double emulatedSeconds = 0;
    for (auto _ : state) {
        applicant.keys = {pc::key::enter};
        for (char c : std::string("ABCHandy\rReal Name\rme@example.org\rC\rYYY12"))
            applicant.keys.push_back(pc::key::forCharacter(std::uint8_t(c)));
        applicant.keys.push_back(pc::key::up);
        applicant.keys.push_back(pc::key::enter);
        exitRequested = false;
        menuAction = actionSelect;
        pc::attachHost(&applicant);
        pc::setSpeed(pc::Speed::fast);
        pc::resetMachine();
        if (rt::runProgram(appformProgram) != 0) state.SkipWithError("the run did not end with Exit");
        emulatedSeconds += pc::secondsFromTicks(pc::now());
    }
    pc::attachHost(nullptr);
    fs::current_path(previous);
    fs::remove_all(scratch);
    state.counters["emulated_s_per_s"] = benchmark::Counter(emulatedSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppformScriptedRun)->Unit(benchmark::kMillisecond);

} // namespace
