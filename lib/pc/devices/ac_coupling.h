// The AdLib card's output stage. A real card couples the DAC's output to the line out through a
// capacitor: a first-order high-pass that lets music through unchanged and lets no steady offset reach
// the speaker. Whatever the chip holds at a constant level (a channel left by the player's silencing
// with its F-number at 0 and its release rate at 0 keeps putting out one value) decays to silence
// instead. The card (opl2_port.h) hands its listeners what comes out of it; tools/oplrender keeps the
// chip's raw output for comparisons with the die model.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

class AcCoupling {
  public:
    // The corner: low enough to leave the lowest bass note (block 0, about 17 Hz) practically untouched,
    // high enough that an offset is gone in a fraction of a second (time constant 1 / (2 pi 5 Hz) =
    // 31.8 ms).
    static constexpr double cornerHz = 5.0;

    // The card powers on with the capacitor discharged and the chip silent.
    explicit AcCoupling(double sampleRate);

    // Filters `count` samples from `in` to `out` (they may be the same), rounded to the nearest
    // integer and held inside the 16-bit range.
    void process(const std::int16_t* in, std::int16_t* out, std::size_t count);

  private:
    double k_; // y[n] = k * (y[n-1] + x[n] - x[n-1]): what is left of a step after one sample
    double lastIn_ = 0;
    double lastOut_ = 0;
};

} // namespace pc
