// The length of a recording asked for, against what a WAV file holds.
#include "recording_length.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "host/core/wav.h"
#include "pass_length.h"
#include "pc/devices/opl2_port.h"

namespace radplay {

namespace {

// The recording's 16-bit mono samples, one every ticksPerSample of emulated time.
constexpr pc::Ticks mostRecorded = pc::Ticks(host::mostWavDataBytes / 2) * pc::Opl2Port::ticksPerSample;

// Hours, minutes and seconds, as a clock shows a length of time.
std::string clockTime(pc::Ticks length) {
    const long long seconds = std::llround(pc::secondsFromTicks(length));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

} // namespace

host::Status recordingFits(std::span<const std::uint8_t> module, std::optional<double> seconds, int passes) {
    // Beyond the time asked for, the recording holds the program's start (the chip prepared) and its
    // end (the chip silenced, twice), well under a tenth of a second.
    const pc::Ticks besides = pc::ticksFromSeconds(0.1);
    const pc::Ticks timeAsked = seconds ? pc::ticksFromSeconds(*seconds) : pc::never;
    // The passes end on the tick after the last one's last line, when the next line is due.
    const pc::Ticks passesAsked =
        passes > 0 ? pc::Ticks(passTicks(module, std::uint64_t(passes)) + 1) * tickLength(module) : pc::never;
    if (std::min(timeAsked, passesAsked) <= mostRecorded - besides) return {};
    const std::string holds = ", longer than a WAV file holds (4 GiB, " + clockTime(mostRecorded) + ")";
    if (timeAsked <= passesAsked) return host::Failure{"--seconds asks for " + clockTime(timeAsked) + holds};
    const std::string length = clockTime(passesAsked - tickLength(module));
    return host::Failure{(passes == 1 ? "one pass of the order list lasts "
                                      : std::to_string(passes) + " passes of the order list last ") +
                         length + holds + "; --seconds=N records a part of it"};
}

} // namespace radplay
