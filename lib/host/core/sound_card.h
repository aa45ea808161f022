// The host's sound card as the run sees it: where the FM card's output goes to be heard, and the
// pause that job control needs. The audio wing makes one (SDL2, resampled with libsoxr).
#pragma once

#include <memory>

#include "host/core/result.h"
#include "pc/devices/opl2_port.h"

namespace host {

class SoundCard {
  public:
    // Lets what is buffered play out, then closes the device.
    virtual ~SoundCard() = default;
    // The device stops pulling samples (the process is about to stop) and starts again.
    virtual void pause(bool paused) = 0;
    // Where the card's samples go, as emulated time makes them.
    virtual pc::SampleSink& sink() = 0;
};

using OpenedSoundCard = Result<std::unique_ptr<SoundCard>>;

} // namespace host
