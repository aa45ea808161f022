// --record=FILE.wav: everything the FM card plays from the program's start to its end, as the card
// puts it out (through its output stage), at the chip's own rate (49,716 Hz, no resampling), 16-bit
// mono. The samples come from emulated time alone, so
// the same key script gives the same file in fast and in realtime runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/core/wav.h"
#include "pc/devices/opl2_port.h"

namespace host {

class Recording final : public pc::SampleSink {
  public:
    // Creates the file (before the run, so that a path that cannot be written is known at once).
    static Result<std::unique_ptr<Recording>> create(const std::string& path);

    void takeSamples(const std::int16_t* samples, std::size_t count) override;
    // Completes the file and puts it in place; a failure is the first thing that went wrong since
    // create(), if anything did, and leaves the path as it was.
    Status finish();
    std::uint64_t samplesWritten() const { return samplesWritten_; }

  private:
    Recording() = default;

    SampleFileWriter wav_;
    Status written_; // how the writes went: the first that failed stops the recording
    std::uint64_t samplesWritten_ = 0;
};

} // namespace host
