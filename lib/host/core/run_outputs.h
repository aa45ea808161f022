// What a run presents itself through, owned in one place: the recording, the sound card, the video
// capture and the front end, opened in that order before the program starts (so that a word about one
// is not drawn over by the next) and closed in reverse however the run ends, each told what the card
// plays only while the program runs.
#pragma once

#include <memory>
#include <string>

#include "host/core/capture.h"
#include "host/core/front_end.h"
#include "host/core/result.h"
#include "host/core/run.h"
#include "host/core/sound_card.h"
#include "host/core/sound_record.h"
#include "pc/machine.h"

namespace host {

// Why a run does not start: what to tell the person, and the exit status it ends with.
struct Refusal {
    std::string message;
    int exitStatus;
};

class RunOutputs {
  public:
    // Opens what `options` ask for, with the wings `info` brings; the first that cannot be opened is
    // a refusal, and what was opened before it is closed again.
    static Result<std::unique_ptr<RunOutputs>, Refusal> open(const Options& options, const ProgramInfo& info);
    // Closes whatever is still open, in reverse order, with nothing said (a run unwound by an error).
    ~RunOutputs();
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;

    // The card's output goes to the recording, the sound card and the capture from now on (after
    // power-on, which puts a new card in the slot).
    void startListening();
    // The program has ended: the card's last samples are taken and the outputs closed, the front end
    // first. Each output that fails is told through `failed`. True when the front end itself left the
    // last text screen with the person (the terminal does).
    bool close(void (*failed)(const std::string& what));

    FrontEnd* frontEnd() const { return frontEnd_.get(); }
    SoundCard* soundCard() const { return soundCard_.get(); }
    Capture* capture() const { return capture_.get(); }
    // Whether anything takes the card's sound: a recording, the sound card or a capture.
    bool hearsTheCard() const { return recording_ || soundCard_ || capture_; }
    // Realtime when someone watches or listens, unless the options say otherwise.
    pc::Speed speed() const { return speed_; }

  private:
    RunOutputs() = default;
    void stopListening();

    std::unique_ptr<Recording> recording_;
    std::unique_ptr<SoundCard> soundCard_;
    std::unique_ptr<Capture> capture_;
    std::unique_ptr<FrontEnd> frontEnd_;
    pc::Speed speed_ = pc::Speed::fast;
    bool listening_ = false;
};

} // namespace host
