// What a WAV file holds against the recording radplay is asked for: --seconds up to the file's 11 h
// 59 min 55 s of samples (less the program's start and end), the passes of the order list as long as
// they last, whichever of the two ends the run first.
#include <gtest/gtest.h>

#include "music_fixture.h"
#include "recording_length.h"

namespace {

using musictest::ModuleBuilder;
using radplay::recordingFits;

// Speed 0 at the standard rate, and 128 order positions of a pattern not stored: 128 x 64 lines of 256
// ticks at 18.2 Hz make one pass of 31:59:47.
std::vector<std::uint8_t> slowModule() {
    ModuleBuilder m;
    m.flags = 0x40;
    m.order = std::vector<std::uint8_t>(128, 0);
    return m.build();
}

TEST(RadplayRecordingLength, FitsWhatAWavFileHolds) {
    const std::vector<std::uint8_t> slow = slowModule();
    ModuleBuilder quick;
    quick.patterns[0] = {{0, {{0, 0, 0, 0xD, 0}}}}; // a pass of 7 ticks at 50 Hz
    const std::vector<std::uint8_t> shortPass = quick.build();
    struct Case {
        const char* what;
        const std::vector<std::uint8_t>& module;
        std::optional<double> seconds;
        int passes;
        const char* refusal; // nullptr: it fits
    };
    const Case cases[] = {
        {"the most whole seconds", slow, 43194, 0, nullptr},
        {"a second more, with the start and the end", slow, 43195, 0,
         "--seconds asks for 11:59:55, longer than a WAV file holds (4 GiB, 11:59:55)"},
        {"one long pass", slow, std::nullopt, 1,
         "one pass of the order list lasts 31:59:47, longer than a WAV file holds (4 GiB, 11:59:55); "
         "--seconds=N "
         "records a part of it"},
        {"seconds end the long pass", slow, 60, 1, nullptr},
        {"100,000 short passes", shortPass, std::nullopt, 100000, nullptr},
        {"1,000,000 short passes", shortPass, std::nullopt, 1000000,
         "1000000 passes of the order list last 38:53:05, longer than a WAV file holds"},
        {"passes end before the seconds", shortPass, 86400, 3, nullptr},
        {"the seconds end before the passes", shortPass, 86400, 1000000,
         "--seconds asks for 24:00:00, longer than a WAV file holds"},
    };
    for (const Case& c : cases) {
        const host::Status fits = recordingFits(c.module, c.seconds, c.passes);
        if (c.refusal)
            EXPECT_EQ(fits.reason().rfind(c.refusal, 0), 0u) << c.what << ": " << fits.reason();
        else
            EXPECT_TRUE(fits) << c.what << ": " << fits.reason();
    }
}

} // namespace
