// Register scripts for the FM chip (the .regs format of shared/opl2-reference): timed register
// writes and a sample count, parsed and rendered with pc::Opl2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct Opl2ScriptWrite {
    std::uint32_t sample = 0; // the write happens just before this output sample
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
};

struct Opl2Script {
    std::vector<Opl2ScriptWrite> writes; // in file order, samples non-decreasing
    std::uint32_t sampleCount = 0;
};

// When a script's writes reach the chip.
enum class Opl2ScriptTiming {
    // Each write lands before anything of its sample is computed (the top-level scripts).
    sampleStart,
    // The bus timing of the die-model recordings: the data strobe of the write at sample s comes at
    // master clock 72·s − 86 after the release of reset, and output sample 0 is the first complete
    // DAC frame after the release.
    dieBus,
};

// Parses the text of a script. On malformed input returns nothing and sets `error` to
// "line N: what is wrong".
std::optional<Opl2Script> parseOpl2Script(std::string_view text, std::string* error = nullptr);
// Reads and parses a script file; errors say what could not be done with the system's reason
// ("cannot read: Is a directory") or name the line.
std::optional<Opl2Script> loadOpl2Script(const std::string& path, std::string* error = nullptr);

// Renders `script` from the chip's reset state: exactly script.sampleCount samples.
std::vector<std::int16_t> renderOpl2Script(const Opl2Script& script, Opl2ScriptTiming timing);
// The same samples handed to `take` as they are made, in order and a block at a time, so that a script
// of any length renders in little memory; false as soon as `take` says to stop (returns false).
bool renderOpl2Script(const Opl2Script& script, Opl2ScriptTiming timing,
                      const std::function<bool(const std::int16_t* samples, std::size_t count)>& take);

} // namespace pc
