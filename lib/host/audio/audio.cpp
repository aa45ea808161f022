// The sound card: the card's samples resampled with libsoxr into a ring that SDL's audio callback drains,
// its rate steered so that the ring stays at its fill level.
#include "host/audio/audio.h"

#include <SDL.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <soxr.h>
#include <unistd.h>

#include "pc/devices/opl2.h"

namespace host {

namespace {

// How the fill level is smoothed before it steers: long against the beat of the PC's retrace-sized
// deliveries with the device's own block size (tens of Hz), short against the clocks' drift (minutes).
constexpr double smoothingSeconds = 1.0;
// The proportional term reaches the bound at a quarter of the target off; with the ring's dynamics
// (the fill changes by correction × rate per second, 50 targets' worth of correction a second) that
// is a time constant of about 17 s, and a clock 150 ppm off costs an eighth of the target until the
// integral has learnt it. The integral's time makes the loop well damped (ζ ≈ 0.7: no overshoot
// worth the name).
constexpr double fullCorrectionAtError = 0.25;
constexpr double integralSeconds = 33;

// A display frame: how much the PC's thread hands over at a time in realtime.
constexpr double frameSeconds = 1.0 / 70.086;
// Beyond this much above the target the device has stalled (a suspended process, a busy server): the
// backlog is dropped at once rather than played late for minutes while the steering works it off.
constexpr double overfullSeconds = 0.060;

std::size_t seconds(double s, double rate) {
    return std::size_t(std::lround(s * rate));
}

} // namespace

// ---- the ring ----------------------------------------------------------------------------------

SampleRing::SampleRing(std::size_t capacity)
    : buffer_(std::bit_ceil(std::max<std::size_t>(capacity, 2))), mask_(buffer_.size() - 1) {}

std::size_t SampleRing::fill() const {
    return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
}

std::size_t SampleRing::push(const float* samples, std::size_t count) {
    std::size_t w = written_.load(std::memory_order_relaxed);
    std::size_t r = read_.load(std::memory_order_acquire);
    std::size_t n = std::min(count, buffer_.size() - (w - r));
    for (std::size_t i = 0; i < n; ++i) buffer_[(w + i) & mask_] = samples[i];
    written_.store(w + n, std::memory_order_release);
    return n;
}

std::size_t SampleRing::pop(float* out, std::size_t count) {
    std::size_t r = read_.load(std::memory_order_relaxed);
    std::size_t w = written_.load(std::memory_order_acquire);
    std::size_t n = std::min(count, w - r);
    for (std::size_t i = 0; i < n; ++i) out[i] = buffer_[(r + i) & mask_];
    read_.store(r + n, std::memory_order_release);
    return n;
}

std::size_t SampleRing::discard(std::size_t count) {
    std::size_t r = read_.load(std::memory_order_relaxed);
    std::size_t w = written_.load(std::memory_order_acquire);
    std::size_t n = std::min(count, w - r);
    read_.store(r + n, std::memory_order_release);
    return n;
}

// ---- steering ----------------------------------------------------------------------------------

RateSteering::RateSteering(double targetFill, double maxCorrection)
    : target_(targetFill), max_(maxCorrection), smoothed_(targetFill) {}

void RateSteering::restart() {
    smoothed_ = target_;
}

double RateSteering::observe(double fill, double seconds) {
    smoothed_ += (1 - std::exp(-seconds / smoothingSeconds)) * (fill - smoothed_);
    double error = (smoothed_ - target_) / target_;
    double kp = max_ / fullCorrectionAtError;
    double ki = kp / integralSeconds;
    // No wind-up behind the clamp: while the bound holds the correction, the integral learns nothing
    // that would push it further out, and on its own it never claims more than the whole bound.
    double integral = std::clamp(integral_ + error * seconds, -max_ / ki, max_ / ki);
    double wanted = -(kp * error + ki * integral);
    if (std::abs(wanted) <= max_ || std::abs(integral) < std::abs(integral_)) integral_ = integral;
    correction_ = std::clamp(-(kp * error + ki * integral_), -max_, max_);
    return correction_;
}

// ---- resampling --------------------------------------------------------------------------------

Resampler::Resampler(double inputRate, double outputRate) : inputRate_(inputRate), outputRate_(outputRate) {
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_VR);
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    // A variable-rate resampler is created at the largest input/output ratio it will be asked for.
    double largest = nominalRatio() * (1 + 2 * RateSteering::defaultMaxCorrection);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(largest, 1, 1, &error, &io, &quality, &runtime);
    if (!error) error = soxr_set_io_ratio(soxr_, nominalRatio(), 0);
    if (error) {
        error_ = std::string("resampler: ") + error;
        if (soxr_) soxr_delete(soxr_);
        soxr_ = nullptr;
    }
}

Resampler::~Resampler() {
    if (soxr_) soxr_delete(soxr_);
}

void Resampler::setCorrection(double correction, std::size_t slew) {
    if (soxr_) soxr_set_io_ratio(soxr_, nominalRatio() / (1 + correction), slew);
}

void Resampler::process(const std::int16_t* in, std::size_t count, std::vector<float>& out) {
    if (!soxr_) return;
    std::size_t used = 0;
    for (;;) {
        std::size_t room = std::size_t(double(count - used) / nominalRatio() * 1.01) + 256;
        std::size_t first = out.size();
        out.resize(first + room);
        std::size_t taken = 0, made = 0;
        soxr_error_t error =
            soxr_process(soxr_, in + used, count - used, &taken, out.data() + first, room, &made);
        out.resize(first + made);
        used += taken;
        if (error) {
            error_ = std::string("resampler: ") + error;
            return;
        }
        if (used == count && made < room) return; // everything in, and nothing more waiting to come out
    }
}

void Resampler::finish(std::vector<float>& out) {
    if (!soxr_) return;
    for (;;) {
        const std::size_t room = 1024;
        std::size_t first = out.size(), made = 0;
        out.resize(first + room);
        soxr_error_t error = soxr_process(soxr_, nullptr, 0, nullptr, out.data() + first, room, &made);
        out.resize(first + made);
        if (error || made < room) return;
    }
}

// ---- the stream --------------------------------------------------------------------------------

namespace {

// Just before a device block the ring holds, on average, the target and half a block; a PC delivery
// (a frame, 14 ms) may come at any phase of the device's blocks, and the ring must still hold a whole
// block then, with a few ms to spare for the host's scheduling.
std::size_t targetFill(double rate, std::size_t deviceBufferFrames) {
    return std::max(seconds(AudioStream::targetSeconds, rate),
                    deviceBufferFrames / 2 + seconds(frameSeconds + 0.003, rate));
}

} // namespace

AudioStream::AudioStream(double outputRate, std::size_t deviceBufferFrames)
    : outputRate_(outputRate), deviceBufferFrames_(deviceBufferFrames),
      target_(targetFill(outputRate, deviceBufferFrames)), resampler_(pc::Opl2::sampleRate, outputRate),
      ring_(seconds(0.5, outputRate)), steering_(double(target_)) {}

void AudioStream::takeSamples(const std::int16_t* samples, std::size_t count) {
    bool playing = playing_.load(std::memory_order_acquire);
    if (playing && !wasPlaying_) steering_.restart(); // the ring was just refilled to its target
    wasPlaying_ = playing;

    std::size_t before = ring_.fill();
    resampled_.clear();
    resampler_.process(samples, count, resampled_);
    expectedOut_ += double(count) * outputRate_ / pc::Opl2::sampleRate * (1 + steering_.correction());
    samplesOut_ += resampled_.size();
    std::size_t pushed = ring_.push(resampled_.data(), resampled_.size());
    if (pushed < resampled_.size()) dropped_.fetch_add(resampled_.size() - pushed, std::memory_order_relaxed);
    std::size_t after = ring_.fill();

    // Only a playing ring says anything about the clocks; while it fills up it is meant to be low.
    if (!playing) return;
    double c = steering_.observe(0.5 * double(before + after), double(count) / pc::Opl2::sampleRate);
    resampler_.setCorrection(c, std::max<std::size_t>(resampled_.size(), 1));
    correction_.store(c, std::memory_order_relaxed);
}

void AudioStream::finish() {
    resampled_.clear();
    resampler_.finish(resampled_);
    std::size_t pushed = ring_.push(resampled_.data(), resampled_.size());
    if (pushed < resampled_.size()) dropped_.fetch_add(resampled_.size() - pushed, std::memory_order_relaxed);
}

void AudioStream::render(float* out, std::size_t count) {
    std::size_t fill = ring_.fill();
    // The ring's level is a double sawtooth about its mean (the target): up by a frame at each PC
    // delivery, down by a block at each call here. It first reaches `start` at a delivery, and this call
    // comes on average half a block later, so playing from there puts the mean on the target.
    std::size_t start = target_ + seconds(frameSeconds / 2, outputRate_);
    if (!primed_) {
        // A ring that filled further while the device was busy is cut back to `start`: working the
        // surplus off would cost the steering a minute.
        if (fill < start) {
            std::fill(out, out + count, 0.0f);
            return;
        }
        ring_.discard(fill - start);
        primed_ = true;
        playing_.store(true, std::memory_order_release);
    } else if (fill > start + seconds(overfullSeconds, outputRate_)) {
        ring_.discard(fill - start);
    }
    std::size_t got = ring_.pop(out, count);
    if (got < count) {
        std::fill(out + got, out + count, 0.0f);
        underruns_.fetch_add(1, std::memory_order_relaxed);
        primed_ = false;
        playing_.store(false, std::memory_order_release);
    }
}

double AudioStream::latencySeconds() const {
    double heldBack = std::max(0.0, expectedOut_ - double(samplesOut_));
    return (double(target_) + double(deviceBufferFrames_) + heldBack) / outputRate_;
}

// ---- the device --------------------------------------------------------------------------------

namespace {

// ALSA's library reports a missing card on stderr by itself, several lines of it, before SDL gets to
// say no; the user is to get the host's one line instead. Only around opening the device, while no
// other thread writes.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

} // namespace

Result<std::unique_ptr<AudioOutput>> AudioOutput::open() {
    QuietStderr quiet;
    // The host answers Ctrl-C and SIGTERM itself (host/core/signals.h). SDL would put handlers of its
    // own in place where it finds none, and a card opened before the run's handlers would swallow them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Failure{SDL_GetError()};
    std::unique_ptr<AudioOutput> output(new AudioOutput);
    SDL_AudioSpec want{};
    want.freq = 48'000; // a suggestion: the device keeps its own rate, and we resample to it
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 256; // about 5 ms: the device buffer is part of the latency
    want.callback = &AudioOutput::callback;
    want.userdata = output.get();
    SDL_AudioSpec have{};
    output->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (output->device_ == 0) {
        Failure failure{SDL_GetError()};
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return failure;
    }
    output->stream_ = std::make_unique<AudioStream>(double(have.freq), std::size_t(have.samples));
    if (Status resampling = output->stream_->status(); !resampling)
        return resampling.failure();          // the destructor closes the device
    SDL_PauseAudioDevice(output->device_, 0); // the callback starts; it plays silence until the ring fills
    return output;
}

OpenedSoundCard openSoundCard() {
    auto output = AudioOutput::open();
    if (!output) return output.failure();
    return std::unique_ptr<SoundCard>(std::move(*output));
}

AudioOutput::~AudioOutput() {
    if (device_ == 0) return;
    // The last samples are still in the ring: let them play (bounded, in case the device has stopped).
    if (stream_ && stream_->status()) {
        stream_->finish();
        Uint32 limit = Uint32(1000 * (2 * stream_->latencySeconds())) + 20;
        for (Uint32 waited = 0; stream_->ringFill() > 0 && waited < limit; waited += 5) SDL_Delay(5);
        SDL_Delay(Uint32(1000 * stream_->latencySeconds())); // and the device's own buffer
    }
    SDL_CloseAudioDevice(device_); // waits for a callback in progress
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::pause(bool paused) {
    SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void AudioOutput::callback(void* self, std::uint8_t* bytes, int length) {
    auto* output = static_cast<AudioOutput*>(self);
    float* out = reinterpret_cast<float*>(bytes);
    std::size_t count = std::size_t(length) / sizeof(float);
    if (output->stream_)
        output->stream_->render(out, count);
    else
        std::fill(out, out + count, 0.0f);
}

} // namespace host
