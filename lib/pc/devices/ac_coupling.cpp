// The AdLib card's output stage at work.
#include "pc/devices/ac_coupling.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pc {

// The RC high-pass y' = x' - y / RC, with RC = 1 / (2 pi f), taken one sample at a time: a step decays
// by exactly exp(-T / RC) per sample of length T, as the capacitor's charge does. At the chip's
// 49,716 Hz and a 5 Hz corner that is 0.999368 a sample, a time constant of 1,582 samples.
AcCoupling::AcCoupling(double sampleRate) : k_(std::exp(-2 * std::numbers::pi * cornerHz / sampleRate)) {}

void AcCoupling::process(const std::int16_t* in, std::int16_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const double x = in[i];
        lastOut_ = k_ * (lastOut_ + x - lastIn_);
        lastIn_ = x;
        out[i] = std::int16_t(std::clamp(std::lround(lastOut_), -32768L, 32767L));
    }
}

} // namespace pc
