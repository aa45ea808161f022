#include "platform/opl2.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace pc {

namespace {

// ---- ROM tables, derived from their defining formulas once at start-up ---------------------------

struct Tables {
    // −log2 of a quarter sine wave, in 1/256 octave.
    std::array<std::uint16_t, 256> logSin{};
    // Twice the mantissa of 2^(−j/256) with its hidden bit, so an attenuation e decodes to
    // expDouble[e mod 256] >> ⌊e / 256⌋.
    std::array<std::uint16_t, 256> expDouble{};
    // Key-scale level by the top four F-number bits, in 0.75 dB units at block 8.
    std::array<std::uint8_t, 16> keyScaleLevel{};
};

Tables buildTables() {
    Tables t;
    for (int i = 0; i < 256; ++i) {
        const double angle = (i + 0.5) * std::numbers::pi / 512.0;
        t.logSin[i] = static_cast<std::uint16_t>(std::lround(-std::log2(std::sin(angle)) * 256.0));
        // The exponent ROM holds (2^(j/256) − 1)·1024 for j = 0..255; reading it backwards turns the
        // attenuation's fraction into 2^(−fraction).
        const int j = 255 - i;
        const auto mantissa = std::lround((std::exp2(j / 256.0) - 1.0) * 1024.0);
        t.expDouble[i] = static_cast<std::uint16_t>(2 * (1024 + mantissa));
    }
    // 6 dB per octave of F-number (8 steps of 0.75 dB), the first octave at 24 dB below block 8's top;
    // the ROM rounds with a bias of 0.2 step and holds 0 for the lowest sixteenth.
    t.keyScaleLevel[0] = 0;
    for (int i = 1; i < 16; ++i)
        t.keyScaleLevel[i] = static_cast<std::uint8_t>(32 + std::lround(8.0 * std::log2(i) + 0.2));
    return t;
}

const Tables& tables() {
    static const Tables t = buildTables();
    return t;
}

// Multiplier register → twice the factor (½ … 15, with 11, 13 and 15 rounded down to even steps).
constexpr std::uint8_t multiplierTimesTwo(unsigned mult) {
    if (mult == 0) return 1;
    if (mult < 10) return static_cast<std::uint8_t>(2 * mult);
    // 10..15 → 10, 10, 12, 12, 15, 15.
    constexpr std::uint8_t high[] = {20, 20, 24, 24, 30, 30};
    return high[mult - 10];
}

// Operator register offset (low five bits of 20-95, E0-F5) → slot, or −1 where the chip decodes none.
constexpr int slotOfOffset(unsigned offset) {
    if (offset >= 0x16 || offset % 8 >= 6) return -1;
    return static_cast<int>(offset % 8 + 6 * (offset / 8));
}

constexpr unsigned modulatorSlot(unsigned channel) { return channel % 3 + 6 * (channel / 3); }

// Channel register offset (low four bits of A0-AF, B0-BF, C0-CF) → channel, or −1. Offsets 9-B and
// E-F alias channels 0-2 and 0-1, as the die decodes only some of the address bits.
constexpr int channelOfOffset(unsigned offset) {
    if (offset < 9) return static_cast<int>(offset);
    if (offset <= 0xB) return static_cast<int>(offset - 9);
    if (offset >= 0xE) return static_cast<int>(offset - 0xE);
    return -1;
}

constexpr std::uint32_t lfoLead = 10;

constexpr std::int16_t toDacFormat(std::int32_t sum) {
    const std::int32_t v = std::clamp(sum, -32768, 32767);
    // Offset-binary mantissa of 10 bits with a 3-bit exponent: keep the 10 significant bits, drop the
    // rest toward −∞.
    const auto magnitude = static_cast<std::uint32_t>(v ^ (v >> 31));
    const int shift = std::max(0, static_cast<int>(std::bit_width(magnitude)) - 9);
    return static_cast<std::int16_t>((v >> shift) * (1 << shift));
}

} // namespace

// ---- construction and register writes ------------------------------------------------------------

// Every member starts at its power-on value; the tables are built here so that the first sample does
// not pay for them.
Opl2::Opl2() { tables(); }

void Opl2::reset() { *this = Opl2{}; }

static const char* const fieldNames[] = {"mult","vib","am","egt","ksr","ksl","tl","ar","dr","sl","rr","wave","freq","key","fb","con"};

unsigned Opl2::slotReadClock(unsigned field, unsigned slot) {
    static int thr[16] = {};
    static bool init = false;
    if (!init) {
        init = true;
        if (const char* e = getenv("P")) {
            char name[16]; int t, n;
            while (sscanf(e, "%15[a-z]:%d%n", name, &t, &n) == 2) {
                for (int i = 0; i < 16; ++i) if (!strcmp(name, fieldNames[i])) thr[i] = t;
                e += n; if (*e == ',') ++e; else break;
            }
        }
    }
    const unsigned pos = slot >= 3 ? slot - 3 : slot + 15;
    return int(pos) < thr[field] ? 0 : clocksPerSample;
}

std::uint32_t Opl2::slotsOf(std::uint8_t reg) const {
    const unsigned group = reg & 0xE0;
    if (group == 0x20 || group == 0x40 || group == 0x60 || group == 0x80 || group == 0xE0) {
        const int slot = slotOfOffset(reg & 0x1F);
        return slot < 0 ? 0 : 1u << slot;
    }
    if (reg >= 0xA0 && reg <= 0xCF && reg != 0xBD) {
        const int channel = channelOfOffset(reg & 0x0F);
        if (channel < 0) return 0;
        const unsigned mod = modulatorSlot(static_cast<unsigned>(channel));
        return (1u << mod) | (1u << (mod + 3));
    }
    return 0;
}

std::uint16_t Opl2::fieldsOf(std::uint8_t group) {
    switch (group) {
    case 0x20: return fieldBit(Field::mult) | fieldBit(Field::vib) | fieldBit(Field::am) | fieldBit(Field::egt) | fieldBit(Field::ksr);
    case 0x40: return fieldBit(Field::ksl) | fieldBit(Field::tl);
    case 0x60: return fieldBit(Field::ar) | fieldBit(Field::dr);
    case 0x80: return fieldBit(Field::sl) | fieldBit(Field::rr);
    case 0xE0: return fieldBit(Field::wave);
    case 0xA0: return fieldBit(Field::freq);
    case 0xB0: return fieldBit(Field::freq) | fieldBit(Field::key);
    case 0xC0: return fieldBit(Field::feedback) | fieldBit(Field::connection);
    default: return 0;
    }
}

static std::uint8_t groupOf(std::uint8_t reg) { return (reg >= 0xA0 && reg < 0xE0) ? (reg & 0xF0) : (reg & 0xE0); }

void Opl2::write(std::uint8_t reg, std::uint8_t value, unsigned clockInSample) {
    switch (reg) {
    case 0x01: waveSelect_ = (value & 0x20) != 0; return;
    case 0x08:
        noteSelect_ = (value & 0x40) != 0;
        for (auto& op : ops_) refresh(op);
        return;
    case 0xBD:
        deepTremolo_ = (value & 0x80) != 0;
        deepVibrato_ = (value & 0x40) != 0;
        rhythm_ = value & 0x3F;
        return;
    default: break;
    }
    const std::uint32_t slots = slotsOf(reg);
    if (slots == 0) return;
    const std::uint8_t group = groupOf(reg);
    if (group == 0xE0 && !waveSelect_) return; // waveform registers locked
    const std::uint16_t fields = fieldsOf(group);
    for (std::uint32_t rest = slots; rest; rest &= rest - 1) {
        const auto slot = static_cast<unsigned>(std::countr_zero(rest));
        std::uint16_t late = 0;
        for (std::uint16_t f = fields; f; f &= f - 1) {
            const auto field = static_cast<unsigned>(std::countr_zero(f));
            if (clockInSample >= slotReadClock(field, slot)) late |= 1u << field;
        }
        if (late && pendingCount_ < pending_.size())
            pending_[pendingCount_++] = {group, value, static_cast<std::uint8_t>(slot), late};
        else
            late = 0;
        if (fields & ~late) applyToSlot(ops_[slot], group, value, fields & ~late);
    }
}

void Opl2::applyToSlot(Operator& op, std::uint8_t group, std::uint8_t value, std::uint16_t fields) {
    const auto has = [fields](Field f) { return (fields & fieldBit(f)) != 0; };
    switch (group) {
    case 0x20:
        if (has(Field::am)) op.am = value & 0x80;
        if (has(Field::vib)) op.vib = value & 0x40;
        if (has(Field::egt)) op.egt = value & 0x20;
        if (has(Field::ksr)) op.ksr = value & 0x10;
        if (has(Field::mult)) op.mult2 = multiplierTimesTwo(value & 0x0F);
        break;
    case 0x40:
        if (has(Field::ksl)) op.ksl = value >> 6;
        if (has(Field::tl)) op.tl = value & 0x3F;
        break;
    case 0x60:
        if (has(Field::ar)) op.ar = value >> 4;
        if (has(Field::dr)) op.dr = value & 0x0F;
        break;
    case 0x80:
        if (has(Field::sl)) op.sl = value >> 4;
        if (has(Field::rr)) op.rr = value & 0x0F;
        break;
    case 0xE0: op.wave = value & 0x03; break;
    case 0xA0: op.fnum = static_cast<std::uint16_t>((op.fnum & 0x300) | value); break;
    case 0xB0: {
        if (has(Field::freq)) {
            op.fnum = static_cast<std::uint16_t>((op.fnum & 0xFF) | ((value & 0x03) << 8));
            op.block = (value >> 2) & 0x07;
        }
        if (has(Field::key)) {
            const bool key = value & 0x20;
            if (key && !op.key) {
                op.eg = EgPhase::attack;
                op.phase = 0;
                op.keyedOn = true;
            } else if (!key && op.key) {
                op.eg = EgPhase::release;
            }
            op.key = key;
        }
        break;
    }
    case 0xC0:
        if (has(Field::feedback)) op.feedback = (value >> 1) & 0x07;
        if (has(Field::connection)) op.additive = value & 0x01;
        break;
    default: break;
    }
    refresh(op);
}

void Opl2::refresh(Operator& op) const {
    op.increment = (((static_cast<std::uint32_t>(op.fnum) << op.block) >> 1) * op.mult2) >> 1;
    const unsigned noteBit = noteSelect_ ? (op.fnum >> 8) & 1 : (op.fnum >> 9) & 1;
    const unsigned keyScale = 2u * op.block + noteBit;
    op.keyScale = static_cast<std::uint8_t>(op.ksr ? keyScale : keyScale >> 2);
    op.sustainLevel = op.sl == 15 ? 31 : op.sl;
    int ksl = 4 * tables().keyScaleLevel[op.fnum >> 6] - 32 * (8 - op.block);
    ksl = std::max(ksl, 0);
    static constexpr std::uint8_t kslShift[4] = {8, 1, 2, 0}; // 0: off, 1: 3 dB/oct, 2: 1.5, 3: 6
    op.attenuation = static_cast<std::uint16_t>(4 * op.tl + (ksl >> kslShift[op.ksl]));
}

// ---- per-sample computation ----------------------------------------------------------------------

unsigned Opl2::stepShift(unsigned rate, unsigned keyScale) const {
    if (rate == 0) return 0;
    const unsigned effective = 4 * rate + keyScale;
    const unsigned hi = std::min(effective >> 2, 15u);
    const unsigned lo = effective & 3;
    if (hi < 12) {
        if (!egTick_) return 0;
        const unsigned h = hi + egZeros_;
        return (h == 12 || (h == 13 && lo >= 2) || (h == 14 && (lo & 1))) ? 1 : 0;
    }
    // The fraction lo spreads over the four-tick cycle in bit-reversed order of the counter.
    const unsigned spread = ((egPhase2_ & 1) << 1) | (egPhase2_ >> 1);
    unsigned shift = std::min(hi - 12 + (spread < lo ? 1u : 0u), 3u);
    if (shift == 0) shift = egTick_ ? 1 : 0;
    return shift;
}

void Opl2::clockEnvelope(Operator& op) const {
    if (op.keyedOn) {
        op.keyedOn = false;
        if (op.ar != 0 && 4 * op.ar + op.keyScale >= 60) op.level = 0;
    }
    if (op.eg != EgPhase::attack && op.level >= 504) {
        op.level = 511;
        return;
    }
    switch (op.eg) {
    case EgPhase::attack: {
        if (op.level == 0) {
            op.eg = EgPhase::decay;
            break;
        }
        if (4 * op.ar + op.keyScale >= 60) break;
        if (const unsigned shift = stepShift(op.ar, op.keyScale)) {
            const int level = op.level;
            op.level = static_cast<std::uint16_t>((level + ((~level * (1 << (shift - 1))) >> 3)) & 511);
        }
        break;
    }
    case EgPhase::decay:
        if ((op.level >> 4) == op.sustainLevel) {
            op.eg = EgPhase::sustain;
            break;
        }
        if (const unsigned shift = stepShift(op.dr, op.keyScale)) op.level += 1 << (shift - 1);
        break;
    case EgPhase::sustain:
        if (op.egt) break;
        [[fallthrough]];
    case EgPhase::release:
        if (const unsigned shift = stepShift(op.rr, op.keyScale)) op.level += 1 << (shift - 1);
        break;
    }
}

std::uint32_t Opl2::phaseIncrement(const Operator& op) const {
    if (!op.vib || vibratoShift_ >= 8) return op.increment;
    const int offset = ((op.fnum >> 7) & 7) >> vibratoShift_;
    const auto fnum = static_cast<std::uint32_t>(op.fnum + (vibratoDown_ ? -offset : offset));
    return (((fnum << op.block) >> 1) * op.mult2) >> 1;
}

unsigned Opl2::attenuationOf(const Operator& op) const {
    const unsigned a = op.level + op.attenuation + (op.am ? tremolo_ : 0u);
    return std::min(a, 511u);
}

int Opl2::operatorOutput(const Operator& op, unsigned phase, unsigned attenuation) const {
    phase &= 1023;
    unsigned q = phase & 255;
    bool negative = false;
    switch (op.wave) {
    case 0:
        if (phase & 256) q ^= 255;
        negative = phase & 512;
        break;
    case 1:
        if (phase & 512) return 0;
        if (phase & 256) q ^= 255;
        break;
    case 2:
        if (phase & 256) q ^= 255;
        break;
    default:
        if (phase & 256) return 0;
        break;
    }
    const Tables& t = tables();
    const unsigned e = t.logSin[q] + 8 * attenuation;
    const int m = e >= 4096 ? 0 : t.expDouble[e & 255] >> (e >> 8);
    return negative ? ~m : m;
}

std::int16_t Opl2::nextSample() {
    // Envelope clock: odd samples are ticks; tick j uses the counter of the tick before it.
    const std::uint32_t tickIndex = sample_ >> 1;
    egTick_ = sample_ & 1;
    if (tickIndex == 0) {
        egZeros_ = 0;
        egPhase2_ = 0;
    } else {
        const std::uint32_t t = tickIndex - 1;
        egPhase2_ = t & 3;
        egZeros_ = (t & 0x1FFF) ? static_cast<std::uint8_t>(1 + std::countr_zero(t)) : 0;
    }
    // Tremolo: a triangle of 210 steps, one every 64 samples.
    // The LFO counter is not cleared together with the envelope clock: after reset it runs
    // lfoLead samples ahead of it (measured on the die).
    const std::uint32_t lfo = sample_ + lfoLead;
    const unsigned tremoloPos = (lfo >> 6) % 210;
    const unsigned triangle = tremoloPos < 105 ? tremoloPos : 210 - tremoloPos;
    tremolo_ = static_cast<std::uint8_t>(deepTremolo_ ? triangle >> 2 : triangle >> 4);
    // Vibrato: eight steps of 1024 samples: 0, ½, 1, ½, 0, −½, −1, −½ of the range. The increment
    // added at the end of this sample makes the next sample's phase, so it takes the next position.
    const unsigned vibratoPos = ((lfo + 1) >> 10) & 7;
    const bool full = (vibratoPos & 3) == 2;
    vibratoShift_ = (vibratoPos & 3) == 0 ? 8 : static_cast<std::uint8_t>((full ? 0 : 1) + (deepVibrato_ ? 0 : 1));
    vibratoDown_ = vibratoPos >= 4;

    std::int32_t sum = lateCarriers_;
    std::int32_t lateCarriers = 0;
    for (unsigned ch = 0; ch < channelCount; ++ch) {
        Operator& mod = ops_[modulatorSlot(ch)];
        Operator& car = ops_[modulatorSlot(ch) + 3];
        const bool modOff = mod.eg != EgPhase::attack && mod.level == 511;
        const bool carOff = car.eg != EgPhase::attack && car.level == 511;
        int feedback = 0;
        if (mod.feedback) feedback = (mod.out1 + mod.out2) >> (9 - mod.feedback);
        const int modOut =
            operatorOutput(mod, (mod.phase >> 9) + static_cast<unsigned>(feedback), attenuationOf(mod));
        mod.out2 = mod.out1;
        mod.out1 = static_cast<std::int16_t>(modOut);
        // An operator whose envelope is off still modulates with its −0 but adds nothing to the sum.
        int heard = modOut;
        int heardInSum = modOff ? 0 : modOut;
        if (ch < 3) {
            heard = previousModulator_[ch];
            heardInSum = previousModulatorSum_[ch];
            previousModulator_[ch] = static_cast<std::int16_t>(modOut);
            previousModulatorSum_[ch] = static_cast<std::int16_t>(modOff ? 0 : modOut);
        }
        const unsigned carPhase = (car.phase >> 9) + (car.additive ? 0u : static_cast<unsigned>(heard));
        const int carOut = carOff ? 0 : operatorOutput(car, carPhase, attenuationOf(car));
        if (car.additive) sum += heardInSum;
        // The carriers of channels 6-8 reach the accumulator after it has been handed to the DAC.
        if (ch < 6)
            sum += carOut;
        else
            lateCarriers += carOut;

        clockEnvelope(mod);
        clockEnvelope(car);
        mod.phase = (mod.phase + phaseIncrement(mod)) & 0x7FFFF;
        car.phase = (car.phase + phaseIncrement(car)) & 0x7FFFF;
    }
    lateCarriers_ = lateCarriers;
    ++sample_;

    for (std::size_t i = 0; i < pendingCount_; ++i) {
        const PendingWrite& w = pending_[i];
        applyToSlot(ops_[w.slot], w.group, w.value, w.fields);
    }
    pendingCount_ = 0;
    return toDacFormat(sum);
}

void Opl2::generate(std::int16_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out[i] = nextSample();
}

} // namespace pc
