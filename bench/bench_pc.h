// Shared by the benchmarks: the PC as a benchmark starts it, and the share of a core that realtime
// runs take.
#pragma once

#include <chrono>
#include <ctime>

#include "bios/power_on.h"
#include "pc/machine.h"

namespace bench {

// Powered on in fast mode with no host watching: no window, no key script, nothing paced.
inline void powerOnUnwatched() {
    pc::attachHost(nullptr);
    pc::setSpeed(pc::Speed::fast);
    bios::powerOn();
}

// The processor time (every thread of the process) and the wall time of the runs timed, summed.
struct CoreUse {
    double processor = 0, wall = 0; // seconds

    template <class Run>
    void time(Run run) {
        const std::clock_t processorStart = std::clock();
        const auto wallStart = std::chrono::steady_clock::now();
        run();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        processor += double(std::clock() - processorStart) / CLOCKS_PER_SEC;
    }
    double sharePercent() const { return 100 * processor / wall; }
};

} // namespace bench
