// The FM card heard through the host's sound card.
//
// Two threads meet here. The PC's thread hands over the card's samples as emulated time makes them
// (49,716 Hz, in retrace-sized blocks, already through the card's output stage); libsoxr
// resamples them to the device's own rate and they go into a single-producer/single-consumer ring. The
// sound card's callback takes them out, never waiting for anything: if the ring runs dry it plays
// silence (and waits for the ring to refill to its target before it plays again, rather than stuttering
// on every block).
//
// In realtime the emulated clock keeps to the host's wall clock, but the sound card runs on its own
// crystal, a few tens of ppm off. Left alone, that difference would slowly empty or overfill the ring
// (an underrun every few minutes, or latency growing for an hour). So the ring's fill level, smoothed,
// steers the resampling ratio by at most a few hundred ppm — far below what an ear notices as pitch —
// and the sound card is fed exactly as fast as it plays.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/result.h"
#include "host/core/sound_card.h"
#include "pc/devices/opl2_port.h"

struct soxr;

namespace host {

// Lock-free ring of samples between exactly one producer thread and one consumer thread.
class SampleRing {
  public:
    explicit SampleRing(std::size_t capacity); // rounded up to a power of two
    std::size_t capacity() const { return buffer_.size(); }
    std::size_t fill() const; // exact for either side's own view; a snapshot for the other side

    std::size_t push(const float* samples, std::size_t count); // producer; returns how many fitted
    std::size_t pop(float* out, std::size_t count);            // consumer; returns how many it got
    std::size_t discard(std::size_t count);                    // consumer; drops the oldest

  private:
    std::vector<float> buffer_;
    std::size_t mask_;
    alignas(64) std::atomic<std::size_t> written_{0};
    alignas(64) std::atomic<std::size_t> read_{0};
};

// Turns looks at the ring's fill level into a correction of the output rate: the resampler makes
// (1 + correction) times the nominal number of output samples per input sample. A proportional term
// pulls the smoothed fill towards its target; a slow integral term learns the clocks' steady
// difference so that the fill settles on the target itself. Both are bounded by maxCorrection.
class RateSteering {
  public:
    static constexpr double defaultMaxCorrection = 300e-6;

    RateSteering(double targetFill, double maxCorrection = defaultMaxCorrection);
    // `fill` in output samples; `seconds` the time since the previous look.
    double observe(double fill, double seconds);
    double correction() const { return correction_; }
    double smoothedFill() const { return smoothed_; }
    double targetFill() const { return target_; }
    // Back to the target after the ring was refilled from empty; what was learnt about the clocks stays.
    void restart();

  private:
    double target_;
    double max_;
    double smoothed_;
    double integral_ = 0; // seconds × relative error
    double correction_ = 0;
};

// libsoxr from the chip's rate to the device's, high quality, variable rate.
class Resampler {
  public:
    Resampler(double inputRate, double outputRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Whether soxr took the rates (and every call since), or why not.
    Status status() const { return error_.empty() ? Status() : Status(Failure{error_}); }

    // Output rate × (1 + correction), moved to smoothly over the next `slew` output samples.
    void setCorrection(double correction, std::size_t slew);
    // Resamples all of `in`; the output is appended to `out` (as much as the filter lets out so far).
    void process(const std::int16_t* in, std::size_t count, std::vector<float>& out);
    // The input has ended: what the filter still holds back is appended to `out`.
    void finish(std::vector<float>& out);
    double nominalRatio() const { return inputRate_ / outputRate_; }

  private:
    double inputRate_, outputRate_;
    soxr* soxr_ = nullptr;
    std::string error_;
};

// Everything between the card and the device, without the device: the PC's thread feeds it as a
// SampleSink, the device's callback calls render(). Kept apart from SDL so it can be driven by a test.
class AudioStream final : public pc::SampleSink {
  public:
    static constexpr double targetSeconds = 0.022; // the ring's fill level to keep (before the device buffer)

    AudioStream(double outputRate, std::size_t deviceBufferFrames);
    Status status() const { return resampler_.status(); }

    // The PC's thread.
    void takeSamples(const std::int16_t* samples, std::size_t count) override;
    // The PC's thread, once the program has ended: what the resampler holds back goes to the ring too.
    void finish();
    // The device's thread: exactly `count` samples, silence where the ring has none. Never waits.
    void render(float* out, std::size_t count);

    double outputRate() const { return outputRate_; }
    std::size_t ringFill() const { return ring_.fill(); }
    double correction() const { return correction_.load(std::memory_order_relaxed); }
    std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    std::uint64_t samplesDropped() const { return dropped_.load(std::memory_order_relaxed); }
    // From a sample's arrival to its leaving the device, on average: the ring's target, the device's
    // buffer and what the resampler's filter holds back. The PC's thread.
    double latencySeconds() const;

  private:
    double outputRate_;
    std::size_t deviceBufferFrames_;
    std::size_t target_;
    Resampler resampler_;
    SampleRing ring_;
    RateSteering steering_;
    std::vector<float> resampled_;
    double expectedOut_ = 0;           // producer only: what the input would make through an empty filter
    std::uint64_t samplesOut_ = 0;     // producer only
    bool primed_ = false;              // consumer only: playing from the ring (false: letting it fill)
    std::atomic<bool> playing_{false}; // the consumer's primed_, for the producer to see
    bool wasPlaying_ = false;          // producer only
    std::atomic<double> correction_{0};
    std::atomic<std::uint64_t> underruns_{0};
    std::atomic<std::uint64_t> dropped_{0};
};

// The host's sound card through SDL2. Opened only in realtime; the device picks its own rate.
class AudioOutput final : public SoundCard {
  public:
    static Result<std::unique_ptr<AudioOutput>> open();
    ~AudioOutput() override; // lets what is buffered play out, then closes the device
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // The device stops pulling samples (the process is about to stop) and starts again.
    void pause(bool paused) override;

    pc::SampleSink& sink() override { return *stream_; }
    const AudioStream& stream() const { return *stream_; }

  private:
    AudioOutput() = default;
    static void callback(void* self, std::uint8_t* bytes, int length);

    std::uint32_t device_ = 0;
    std::unique_ptr<AudioStream> stream_;
};

// The host's sound card for a run (host/core/wings.h), or why there is none.
OpenedSoundCard openSoundCard();

} // namespace host
