// The YM3812 at work: its ROM tables derived, register writes decoded and timed to the slots that
// read them, the envelope and phase generators and the LFOs, and each sample's operators summed.
#include "pc/devices/opl2.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <numbers>
#include <utility>

namespace pc {

// ---- ROM tables, derived from their defining formulas once at start-up ---------------------------

struct Opl2Tables {
    // −log2 of a quarter sine wave, in 1/256 octave.
    std::array<std::uint16_t, 256> logSin{};
    // Twice the mantissa of 2^(−j/256) with its hidden bit, so a log value e decodes to
    // expDouble[e mod 256] >> ⌊e / 256⌋.
    std::array<std::uint16_t, 256> expDouble{};
    // Key-scale level by the top four F-number bits, in 0.75 dB units at block 8.
    std::array<std::uint8_t, 16> keyScaleLevel{};
    // The four waveforms one after another, 1024 entries each by 10-bit phase: the log-sin value,
    // bit 15 set (a negative entry) in the negative half, and a value beyond any audible attenuation
    // where the waveform is muted.
    std::array<std::int16_t, 4 * 1024> wave{};
    // A total attenuation of 511 EG units or more leaves nothing of the mantissa (it is shifted down
    // by 15 octaves or more), so operatorOutput() does not clamp it: the envelope's part is kept at
    // 511 at most, the tremolo adds up to 26 on top.
    static constexpr unsigned maxAttenuation = 511 + 26;
    // Far enough for the exponent to shift every mantissa out (12 octaves down).
    static constexpr std::uint16_t muted = 0x0F00;
    static_assert((muted >> 8) >= 12);
    static constexpr std::uint16_t negative = 0x8000;
    // The exponent ROM and the shifter after it in one: expDouble[e mod 256] >> ⌊e / 256⌋ for every
    // log value e = waveform entry + 8 · attenuation that an operator can reach. A power of two long,
    // so that a mask keeps the index in the table and drops a negative entry's sign with it.
    static constexpr unsigned expEntries = 8192;
    static_assert(muted + 8 * maxAttenuation < expEntries && negative >= expEntries);
    std::array<std::uint16_t, expEntries> expShifted{};
};

namespace {

using Tables = Opl2Tables;

Tables buildTables() {
    Tables t;
    for (int i = 0; i < 256; ++i) {
        const double angle = (i + 0.5) * std::numbers::pi / 512.0;
        t.logSin[i] = static_cast<std::uint16_t>(std::lround(-std::log2(std::sin(angle)) * 256.0));
        // The exponent ROM holds (2^(j/256) − 1)·1024; reading it backwards turns the log value's
        // fraction into 2^(−fraction).
        const int j = 255 - i;
        const auto mantissa = std::lround((std::exp2(j / 256.0) - 1.0) * 1024.0);
        t.expDouble[i] = static_cast<std::uint16_t>(2 * (1024 + mantissa));
    }
    // operatorOutput() shifts without a clamp: it relies on log-sin values below the muted one.
    assert(*std::max_element(t.logSin.begin(), t.logSin.end()) < Tables::muted);
    for (unsigned phase = 0; phase < 1024; ++phase) {
        const bool secondHalf = phase & 512, fallingQuarter = phase & 256;
        const std::uint16_t mirrored = t.logSin[fallingQuarter ? 255 - (phase & 255) : phase & 255];
        const auto set = [&t, phase](unsigned w, unsigned entry) {
            t.wave[1024 * w + phase] = static_cast<std::int16_t>(entry);
        };
        set(0, mirrored | (secondHalf ? Tables::negative : 0));
        set(1, secondHalf ? Tables::muted : mirrored);                  // half sine
        set(2, mirrored);                                               // absolute sine
        set(3, fallingQuarter ? Tables::muted : t.logSin[phase & 255]); // rising quarters
    }
    for (unsigned e = 0; e < Tables::expEntries; ++e)
        t.expShifted[e] = static_cast<std::uint16_t>(t.expDouble[e & 255] >> (e >> 8));
    // 6 dB per octave of F-number (8 steps of 0.75 dB), the lowest octave 24 dB below the top,
    // rounded up to the next step; the lowest sixteenth has none.
    for (int i = 1; i < 16; ++i)
        t.keyScaleLevel[i] = static_cast<std::uint8_t>(32 + std::ceil(8.0 * std::log2(i) - 1e-9));
    return t;
}

const Tables& tables() {
    static const Tables t = buildTables();
    return t;
}

// Multiplier register → twice the factor: ½, 1 … 10, then 10, 12, 12, 15, 15 (11, 13 and 15 are
// rounded down to the even steps the hardware can shift and add).
constexpr std::uint8_t multiplierTimesTwo(unsigned mult) {
    if (mult == 0) return 1;
    if (mult <= 10) return static_cast<std::uint8_t>(2 * mult);
    if (mult <= 13) return static_cast<std::uint8_t>(2 * (mult & ~1u)); // 10, 12, 12
    return 30;                                                          // 14 and 15
}
static_assert(multiplierTimesTwo(11) == 20 && multiplierTimesTwo(13) == 24 && multiplierTimesTwo(15) == 30);

constexpr unsigned modulatorSlot(unsigned channel) {
    return channel % 3 + 6 * (channel / 3);
}
constexpr unsigned channelOfSlot(unsigned slot) {
    return 3 * (slot / 6) + slot % 6 % 3;
}

// Which of the three views of the LFOs a slot takes (Opl2::tremolo_): slots 3-11 (0), 12-17 (1, BD
// depth changes a sample early) and 0-2 (2, also each new LFO value a sample early).
constexpr unsigned lfoGroupOf(unsigned slot) {
    return slot < 3 ? 2 : slot < 12 ? 0 : 1;
}

// ---- register decoding ---------------------------------------------------------------------------

using opl2::bit;
using opl2::Field;
using opl2::fieldOf;
using opl2::FieldSet;
using opl2::Scope;

// What one register number reaches: the fields it sets and the slots that take them.
struct Decoded {
    FieldSet fields = 0; // none: the number is not decoded
    Scope scope = Scope::global;
    std::uint32_t slots = 0; // none for a global register
};

// A register number's place in the map.
constexpr Decoded decode(unsigned reg) {
    Decoded d;
    for (const opl2::RegisterField& f : opl2::registerMap) {
        if (reg < f.reg || reg - f.reg >= opl2::numbersOf(f.scope)) continue;
        const unsigned offset = reg - f.reg;
        std::uint32_t slots = 0;
        if (f.scope == Scope::perOperator) {
            const int slot = opl2::slotOfOffset(offset);
            if (slot < 0) continue;
            slots = 1u << slot;
        } else if (f.scope == Scope::perChannel) {
            const int channel = opl2::channelOfOffset(offset);
            if (channel < 0) continue;
            const unsigned mod = modulatorSlot(static_cast<unsigned>(channel));
            slots = (1u << mod) | (1u << (mod + 3));
        }
        d.fields |= bit(f.field);
        d.scope = f.scope;
        d.slots = slots;
    }
    return d;
}

// The map worked out for every number when compiling, so that a write looks its register up once.
constexpr auto decodedRegisters = [] {
    std::array<Decoded, 256> table{};
    for (unsigned reg = 0; reg < table.size(); ++reg) table[reg] = decode(reg);
    return table;
}();

static_assert(
    [] {
        for (std::size_t i = 0; i < opl2::registerMap.size(); ++i)
            if (static_cast<std::size_t>(opl2::registerMap[i].field) != i) return false;
        return true;
    }(),
    "the map has one row per field, in the order of Field");
static_assert(decode(0xBD).fields == (bit(Field::amDepth) | bit(Field::vibDepth) | bit(Field::rhythm)) &&
              decode(0xBD).scope == Scope::global);
static_assert(decode(0x35).slots == 1u << 17 && decode(0x36).fields == 0 && decode(0xF5).slots == 1u << 17);
static_assert(decode(0xC8).slots == ((1u << 14) | (1u << 17)) && decode(0xAB).slots == decode(0xA2).slots &&
              decode(0xBF).slots == decode(0xB1).slots && decode(0xCC).fields == 0);

// The effective rate of an envelope phase whose rate register is r: 0 holds the level, any other
// rate gives 4·r plus the key scale, at most 63.
constexpr unsigned effectiveRate(unsigned r, unsigned keyScale) {
    return r ? std::min(4 * r + keyScale, 63u) : 0;
}

// The envelope clock's step shifts run by effective rate, 0-63. An effective rate is 0 or at least 4,
// so entry 1, which no rate uses, is set in every clock: it stands for an operator the clock has more
// to do for than a step (see Operator::egIndex).
constexpr unsigned rateCount = 64, eventIndex = 1;
static_assert(effectiveRate(63, 15) < rateCount && effectiveRate(1, 0) > eventIndex);

// The phase accumulator's 19 bits.
constexpr std::uint32_t phaseMask = 0x7FFFF;

// After reset the LFO counter runs this many samples ahead of the envelope clock (measured on the die).
constexpr std::uint32_t lfoLead = 10;

// The YM3014B's input: a 10-bit mantissa with a 3-bit exponent. Keep the 10 significant bits of the
// clamped sum and cut the rest off toward −∞.
constexpr std::int16_t toDacFormat(std::int32_t sum) {
    const std::int32_t v = std::clamp(sum, -32768, 32767);
    const auto magnitude = static_cast<std::uint32_t>(v ^ (v >> 31));
    const int shift = std::max(0, static_cast<int>(std::bit_width(magnitude)) - 9);
    return static_cast<std::int16_t>((v >> shift) * (1 << shift));
}
static_assert(toDacFormat(4084) == 4080 && toDacFormat(-4085) == -4088 && toDacFormat(40000) == 32704);

} // namespace

// ---- construction and register writes ------------------------------------------------------------

// Every member starts at its power-on value; the tables are built here so that the first sample does
// not pay for them.
Opl2::Opl2() : tables_(&tables()), egClock_(egClockOf(0)), nextEgClock_(egClockOf(0)) {
    pending_.reserve(64); // more than the bus can bring in the two frames a write may wait
}

void Opl2::reset() {
    *this = Opl2{};
}

// The slots pass through the pipeline in the order 3…17, 0, 1, 2 of their numbers, one every four
// clocks, starting with the first carrier (the modulators of channels 0-2 come last, which is why
// their carriers hear them one sample late).
constexpr unsigned pipelinePosition(unsigned slot) {
    return (slot + Opl2::slotCount - 3) % Opl2::slotCount;
}

// The first sample whose computation of `slot` takes `field` from a write landing at `clock` (0..71)
// of `frame`: the one of that frame if the slot reads the field after the write has landed, else the
// next. An operator register's read time lies past the frame's end for slots 16, 17 and 0-2 (74-90):
// a write landing in the first clocks of the next frame still reaches them in this one.
std::int64_t Opl2::firstFrameReached(Field field, unsigned slot, std::int64_t frame, unsigned clock) {
    const opl2::RegisterField& f = fieldOf(field);
    const unsigned read = f.readClock + 4 * pipelinePosition(slot);
    if (f.scope == Scope::perOperator && clock + clocksPerSample < read) return frame - 1;
    return clock < read ? frame : frame + 1;
}

void Opl2::write(std::uint8_t reg, std::uint8_t value, int clock) {
    // The frame the write lands in (the one computed next, or the one after it) and the clock in it.
    const bool inNextComputed = clock < 0;
    const std::uint32_t frame = inNextComputed ? sample_ : sample_ + 1;
    const auto clockInFrame = static_cast<unsigned>(inNextComputed ? clock + int{clocksPerSample} : clock);
    const Decoded& decoded = decodedRegisters[reg];
    if (decoded.fields == 0) return; // not decoded
    if (decoded.scope == Scope::global) {
        writeGlobal(value, decoded.fields, frame);
        return;
    }
    if ((decoded.fields & bit(Field::wave)) && !waveSelect_) return; // waveform registers locked
    for (std::uint32_t rest = decoded.slots; rest; rest &= rest - 1) {
        const auto slot = static_cast<unsigned>(std::countr_zero(rest));
        // The fields by the sample they first reach: the one computed next, or one of the two after.
        std::array<FieldSet, 3> byFrame{};
        for (FieldSet f = decoded.fields; f; f &= f - 1) {
            const auto field = static_cast<Field>(std::countr_zero(f));
            // A write landing in the frame computed next cannot reach the one before it, long gone.
            const std::int64_t ahead = firstFrameReached(field, slot, frame, clockInFrame) - sample_;
            byFrame[static_cast<std::size_t>(std::max<std::int64_t>(ahead, 0))] |= bit(field);
        }
        if (byFrame[0]) applyToSlot(slot, value, byFrame[0]);
        for (std::uint32_t later = 1; later < byFrame.size(); ++later)
            if (byFrame[later])
                defer(sample_ + later, value, static_cast<std::uint8_t>(slot), byFrame[later]);
    }
}

// Global fields are taken from the frame the write lands in, but for two taken at once: the
// wave-select bit gates the bus for the writes after it, and the depth bits reach slots 12-17 and 0-2
// one sample before slots 3-11 (die-timing case bd-depth-channel6; bd-depth-channel3 the control).
void Opl2::writeGlobal(std::uint8_t value, FieldSet fields, std::uint32_t frame) {
    if (fields & bit(Field::waveSelect)) waveSelect_ = fieldOf(Field::waveSelect).of(value);
    if (fields & bit(Field::amDepth)) {
        depth_[1].tremolo = fieldOf(Field::amDepth).of(value);
        lfoStale_ = true;
    }
    if (fields & bit(Field::vibDepth)) {
        depth_[1].vibrato = fieldOf(Field::vibDepth).of(value);
        lfoStale_ = true;
    }
    const FieldSet fromFrame = fields & ~bit(Field::waveSelect);
    if (fromFrame == 0) return;
    if (frame == sample_)
        applyGlobal(value, fromFrame);
    else
        defer(frame, value, noSlot, fromFrame);
}

void Opl2::defer(std::uint32_t frame, std::uint8_t value, std::uint8_t slot, FieldSet fields) {
    pending_.push_back({frame, fields, value, slot});
}

// The global fields but the wave-select bit, and the depth as slots 3-11 take it, when the sample
// they reach is computed next.
void Opl2::applyGlobal(std::uint8_t value, FieldSet fields) {
    for (FieldSet rest = fields; rest; rest &= rest - 1) {
        const auto field = static_cast<Field>(std::countr_zero(rest));
        const std::uint8_t v = fieldOf(field).of(value);
        switch (field) {
        case Field::timer1:
        case Field::timer2:
        case Field::timerControl:
            timers_[static_cast<unsigned>(field) - static_cast<unsigned>(Field::timer1)] = v;
            break;
        case Field::noteSelect:
            noteSelect_ = v;
            for (unsigned s = 0; s < slotCount; ++s) refresh(s);
            break;
        case Field::amDepth:
            depth_[0].tremolo = v;
            lfoStale_ = true;
            break;
        case Field::vibDepth:
            depth_[0].vibrato = v;
            lfoStale_ = true;
            break;
        case Field::rhythm: rhythm_ = v; break;
        default: break; // waveSelect, taken at once; the others are not global
        }
    }
}

Opl2::Operator& Opl2::slot(unsigned slot) {
    Channel& c = channels_[channelOfSlot(slot)];
    return slot % 6 < 3 ? c.mod : c.car;
}

void Opl2::applyToSlot(unsigned slotIndex, std::uint8_t value, FieldSet fields) {
    const unsigned channel = channelOfSlot(slotIndex);
    wake(channel);
    changed_ = static_cast<std::uint16_t>(changed_ | (1u << channel));
    Operator& op = slot(slotIndex);
    // The F-number's low bits come from A0-A8, the rest from B0-B8.
    constexpr unsigned fnumLowBits = fieldOf(Field::fnumLow).width, fnumLowMask = (1u << fnumLowBits) - 1;
    for (FieldSet rest = fields; rest; rest &= rest - 1) {
        const auto field = static_cast<Field>(std::countr_zero(rest));
        const std::uint8_t v = fieldOf(field).of(value);
        switch (field) {
        case Field::am: op.am = v; break;
        case Field::vib: op.vib = v; break;
        case Field::egt: op.egt = v; break;
        case Field::ksr: op.ksr = v; break;
        case Field::mult: op.mult2 = multiplierTimesTwo(v); break;
        case Field::ksl: op.ksl = v; break;
        case Field::tl: op.tl = v; break;
        case Field::ar: op.ar = v; break;
        case Field::dr: op.dr = v; break;
        case Field::sl: op.sl = v; break;
        case Field::rr: op.rr = v; break;
        case Field::wave: op.waveOffset = static_cast<std::uint16_t>(1024 * v); break;
        case Field::fnumLow: op.fnum = static_cast<std::uint16_t>((op.fnum & ~fnumLowMask) | v); break;
        case Field::fnumHigh:
            op.fnum = static_cast<std::uint16_t>((op.fnum & fnumLowMask) | (v << fnumLowBits));
            break;
        case Field::block: op.block = v; break;
        case Field::key: setKey(op, v); break;
        case Field::feedback: op.feedback = v; break;
        case Field::connection:
            op.fmMask = v ? 0 : -1;
            op.additiveMask = ~op.fmMask;
            break;
        default: break; // global fields
        }
    }
    refresh(slotIndex);
}

void Opl2::setKey(Operator& op, bool key) {
    if (key && !op.key) {
        op.eg = EgPhase::attack;
        op.phaseReset = true;
        op.keyChanged = true;
    } else if (!key && op.key) {
        // Out of attack the phase changes only on the clock that takes the key-off.
        if (op.eg == EgPhase::attack) op.eg = EgPhase::release;
        op.keyChanged = true;
    }
    op.key = key;
}

void Opl2::refresh(unsigned slotIndex) {
    Operator& op = slot(slotIndex);
    const unsigned lfoGroup = lfoGroupOf(slotIndex);
    step_[slotIndex] = phaseIncrement(op, lfoGroup);
    const unsigned noteBit = noteSelect_ ? (op.fnum >> 8) & 1 : (op.fnum >> 9) & 1;
    const unsigned keyScale = 2u * op.block + noteBit;
    op.keyScale = static_cast<std::uint8_t>(op.ksr ? keyScale : keyScale >> 2);
    op.sustainLevel = op.sl == 15 ? 31 : op.sl;
    op.feedbackFactor = op.feedback ? 1 << op.feedback : 0;
    const int raw = std::max(4 * tables_->keyScaleLevel[op.fnum >> 6] - 32 * (8 - op.block), 0);
    // KSL 1 is 3 dB/octave (half), 2 is 1.5 dB/octave (quarter), 3 is the full 6 dB/octave.
    static constexpr std::uint8_t kslShift[4] = {16, 1, 2, 0};
    op.attenuation = static_cast<std::uint16_t>(4 * op.tl + (raw >> kslShift[op.ksl]));
    const auto effective = [&op](unsigned r) {
        return static_cast<std::uint8_t>(effectiveRate(r, op.keyScale));
    };
    // A running attack at the top rate holds its level; the jump happens at the key-on only.
    op.instantAttack = op.ar != 0 && 4 * op.ar + op.keyScale >= 60;
    op.rate[static_cast<unsigned>(EgPhase::attack)] = op.instantAttack ? 0 : effective(op.ar);
    op.rate[static_cast<unsigned>(EgPhase::decay)] = effective(op.dr);
    op.rate[static_cast<unsigned>(EgPhase::sustain)] = op.egt ? 0 : effective(op.rr);
    op.rate[static_cast<unsigned>(EgPhase::release)] = effective(op.rr);
    settle(op, lfoGroup);
}

// The attack ends at full level.
inline bool Opl2::attackDone(const Operator& op) {
    return op.eg == EgPhase::attack && op.level == 0;
}

// The decay ends at the sustain level.
inline bool Opl2::decayDone(const Operator& op) {
    return op.eg == EgPhase::decay && (op.level >> 4) == op.sustainLevel;
}

// Out of attack an operator is silent once its level has the top six bits set, and the next envelope
// clock turns it off (die-timing case silent-operator-504).
inline bool Opl2::fadedOut(const Operator& op) {
    return op.eg != EgPhase::attack && op.level >= silentLevel;
}

void Opl2::settle(Operator& op, unsigned lfoGroup) {
    op.levelAttenuation = static_cast<std::uint16_t>(std::min<unsigned>(op.level + op.attenuation, offLevel));
    op.logAttenuation = logAttenuationOf(op, tremolo_[lfoGroup]);
    op.off = op.eg != EgPhase::attack && op.level == offLevel;
    // A faded operator leaves the sum on the same sample as its envelope switches off, not only at
    // the top level.
    op.audibleMask = fadedOut(op) ? 0 : -1;
    // An envelope that is off stays off until the next key-on, a sustained one holds.
    const bool idle = !op.keyChanged && !op.phaseReset && (op.off || (op.eg == EgPhase::sustain && op.egt));
    // The conditions clockEnvelope() checks before it steps.
    const bool onlySteps =
        !op.keyChanged && !op.phaseReset && !fadedOut(op) && !attackDone(op) && !decayDone(op);
    const auto egIndex = static_cast<std::uint8_t>(idle        ? 0
                                                   : onlySteps ? op.rate[static_cast<unsigned>(op.eg)]
                                                               : eventIndex);
    if (egIndex != op.egIndex) clockedRatesStale_ = true;
    op.egIndex = egIndex;
}

std::uint16_t Opl2::logAttenuationOf(const Operator& op, unsigned tremolo) {
    return static_cast<std::uint16_t>(8 * (op.levelAttenuation + (op.am ? tremolo : 0)));
}

// ---- envelope generator --------------------------------------------------------------------------

// One envelope step of 2^(shift − 1).
inline void Opl2::stepLevel(Operator& op, unsigned shift) {
    if (op.eg == EgPhase::attack) {
        // An exponential approach: each step takes away 1/8, 1/4 or 1/2 of the remaining level.
        const int level = op.level;
        op.level = static_cast<std::uint16_t>((level + ((~level * (1 << (shift - 1))) >> 3)) & 511);
    } else {
        op.level = static_cast<std::uint16_t>(op.level + (1u << (shift - 1)));
    }
}

// The envelope clock that takes a key-on or key-off; rare, so kept out of the per-sample path.
[[gnu::noinline]] void Opl2::takeKeyChange(Operator& op, EgClock clock) {
    op.keyChanged = false;
    if (op.key) {
        // The clock that takes a key-on only starts the attack (at the top attack rate it jumps
        // straight to full level); the steps begin on the next clock.
        if (op.instantAttack) op.level = 0;
        return;
    }
    // The clock that takes a key-off still steps at the old phase's rate: the decay rate in decay
    // (unless at the sustain level), in sustain the rate of that phase (the release rate with EG
    // type 0); release begins on the next clock. A key-off in attack has already gone to release
    // and takes no step. Die-timing cases keyoff-in-decay and keyoff-in-sustain.
    if (op.eg != EgPhase::release && !decayDone(op) && !fadedOut(op)) {
        const unsigned shift = clock.stepShift[op.rate[static_cast<unsigned>(op.eg)]];
        if (shift != 0) stepLevel(op, shift);
    }
    op.eg = EgPhase::release;
}

inline void Opl2::clockEnvelope(Operator& op, EgClock clock) {
    if (op.keyChanged) {
        takeKeyChange(op, clock);
        return;
    }
    if (fadedOut(op)) {
        op.level = offLevel; // envelope off
        return;
    }
    if (attackDone(op)) {
        op.eg = EgPhase::decay;
        return;
    }
    if (decayDone(op)) {
        op.eg = EgPhase::sustain;
        return;
    }
    const unsigned shift = clock.stepShift[op.rate[static_cast<unsigned>(op.eg)]];
    if (shift != 0) stepLevel(op, shift);
}

// ---- operators -----------------------------------------------------------------------------------

// The phase step per sample, with the vibrato's offset to the F-number where the operator takes it.
std::uint32_t Opl2::phaseIncrement(const Operator& op, unsigned lfoGroup) const {
    std::uint32_t fnum = op.fnum;
    if (op.vib && vibratoShift_[lfoGroup] < 8) {
        const unsigned offset = ((op.fnum >> 7) & 7) >> vibratoShift_[lfoGroup];
        fnum = vibratoDown_[lfoGroup] ? fnum - offset : fnum + offset; // the offset is below the F-number
    }
    return (((fnum << op.block) >> 1) * op.mult2) >> 1;
}

// At full attenuation (an envelope that is off) the magnitude is 0 and only the sign of the sine's
// negative half survives, as −0 = −1: the same as silentOutput().
inline int Opl2::operatorOutput(const Opl2Tables& tables, const Operator& op, unsigned phase) {
    const int entry = tables.wave[op.waveOffset + (phase & 1023)];
    const int m = tables.expShifted[(entry + op.logAttenuation) & (Tables::expEntries - 1)];
    return m ^ (entry >> 31); // one's complement: the negative half never reaches −0
}

// The output of an operator at full attenuation, for a channel that slept through it.
int Opl2::silentOutput(unsigned wave, unsigned phase) {
    return (wave == 0 && (phase & 512)) ? -1 : 0;
}

// ---- sleeping channels ---------------------------------------------------------------------------

// A channel whose operators are both off and whose phases advance at a fixed rate does nothing
// audible until a register write reaches it; nothing of it but its phases is computed meanwhile. The
// last outputs of its modulator (only their signs survive at full attenuation) are worked out from
// the phases when it wakes. Feedback on a sine modulator feeds those signs back, so such a channel
// stays awake. (A pending key change would also keep it awake, but the envelope clock has always just
// taken it.)
bool Opl2::canSleep(unsigned ch) const {
    const Operator& mod = channels_[ch].mod;
    const Operator& car = channels_[ch].car;
    return mod.off && car.off && !mod.keyChanged && !car.keyChanged && !mod.vib && !car.vib &&
           (mod.feedback == 0 || mod.waveOffset != 0);
}

// Only a write or the envelope clock can let a channel sleep: the channels they have reached
// (changed_) are looked at once the sample is computed.
void Opl2::sleepWhereQuiet() {
    for (std::uint16_t rest = changed_; rest; rest &= rest - 1) {
        const auto ch = static_cast<unsigned>(std::countr_zero(rest));
        if (!canSleep(ch)) continue;
        asleep_ = static_cast<std::uint16_t>(asleep_ | (1u << ch));
        asleepSince_[ch] = sample_ + 1;
    }
    changed_ = 0;
}

void Opl2::wake(unsigned ch) {
    if (!(asleep_ & (1u << ch))) return;
    asleep_ = static_cast<std::uint16_t>(asleep_ & ~(1u << ch));
    const std::uint32_t elapsed = sample_ - asleepSince_[ch];
    if (elapsed == 0) return;
    // The modulator's output `ago` samples back, at full attenuation, from the phase it had then.
    Operator& mod = channels_[ch].mod;
    const unsigned modSlot = modulatorSlot(ch);
    const auto silentBefore = [&](std::uint32_t ago) {
        const std::uint32_t phase = (phase_[modSlot] - ago * step_[modSlot]) & phaseMask;
        return static_cast<std::int16_t>(silentOutput(mod.waveOffset >> 10, phase >> 9));
    };
    const std::int16_t out2 = elapsed >= 2 ? silentBefore(2) : mod.out1;
    mod.out1 = silentBefore(1);
    mod.feedbackSum = static_cast<std::int16_t>(mod.out1 + out2);
    if (ch < 3) {
        previousModulator_[ch] = mod.out1;
        previousModulatorSum_[ch] = 0;
    }
}

// ---- one sample ----------------------------------------------------------------------------------

// The envelope clock of a sample: odd samples are ticks; tick j works with the counter of the tick
// before it. A slow rate (hi < 12) steps on a tick when hi plus the counter's trailing-zero count z is
// 12 (any lo), 13 (lo 2, 3) or 14 (lo 1, 3); the fast rates depend on the tick and the counter's low
// two bits. Each clock is therefore a row of the table below, by z (0 where nothing slow steps, at
// most 13), tick and spread (the low two bits, bit-reversed).
namespace {

constexpr unsigned stepShiftOf(unsigned z, bool tick, unsigned spread, unsigned rate) {
    if (rate < 48) {
        const unsigned hi = rate >> 2, lo = rate & 3;
        if (hi == 0) return 0;
        const unsigned sum = hi + z;
        return z != 0 && (sum == 12 || (sum == 13 && lo >= 2) || (sum == 14 && (lo & 1))) ? 1 : 0;
    }
    // Rates 48-63: a base step of 2^(hi−12) every sample, raised by one for lo of the four ticks
    // of the counter cycle; where the base is zero only the ticks step.
    const unsigned shift = std::min((rate >> 2) - 12 + (spread < (rate & 3) ? 1u : 0u), 3u);
    return shift ? shift : (tick ? 1 : 0);
}

constexpr unsigned egClockRow(unsigned z, bool tick, unsigned spread) {
    return 8 * z + 4 * tick + spread;
}

constexpr unsigned egClockRows = egClockRow(13, true, 3) + 1;

constexpr auto egStepShifts = [] {
    std::array<std::array<std::uint8_t, rateCount>, egClockRows> table{};
    for (unsigned z = 0; z <= 13; ++z)
        for (const bool tick : {false, true})
            for (unsigned spread = 0; spread < 4; ++spread) {
                auto& row = table[egClockRow(z, tick, spread)];
                for (unsigned rate = 0; rate < rateCount; ++rate)
                    row[rate] = static_cast<std::uint8_t>(stepShiftOf(z, tick, spread, rate));
                row[eventIndex] = 1; // any value but 0: the clock looks closer
            }
    return table;
}();

// Each row as a set: bit r for an entry r that is not 0.
constexpr auto egStepping = [] {
    std::array<std::uint64_t, egClockRows> sets{};
    for (unsigned row = 0; row < egClockRows; ++row)
        for (unsigned rate = 0; rate < rateCount; ++rate)
            if (egStepShifts[row][rate]) sets[row] |= std::uint64_t{1} << rate;
    return sets;
}();

static_assert(std::all_of(egStepShifts.begin(), egStepShifts.end(),
                          [](const auto& row) { return row[0] == 0; }),
              "rate 0 never steps: the entry of an operator the clock has nothing to do for");

} // namespace

Opl2::EgClock Opl2::egClockOf(std::uint32_t sample) {
    const std::uint32_t tickIndex = sample >> 1;
    const std::uint32_t t = tickIndex == 0 ? 0 : tickIndex - 1;
    const unsigned phase2 = t & 3;
    const bool tick = sample & 1;
    const unsigned spread = ((phase2 & 1) << 1) | (phase2 >> 1);
    const unsigned z = tick && tickIndex != 0 && (t & 0x1FFF) != 0 ? 1 + std::countr_zero(t) : 0;
    const unsigned row = egClockRow(z, tick, spread);
    return EgClock{egStepShifts[row].data(), egStepping[row]};
}

// The clocks shared by all operators: the envelope clock and the two LFOs, for the sample to come.
// The modulators of channels 0-2 are computed after the clocks have moved on: they take each envelope
// clock, each new tremolo value and each new vibrato position one sample before every other operator
// (die-timing cases tremolo-modulators-0-2 and vibrato-modulators-0-2; vibrato-modulator-3 the control).
inline void Opl2::advanceClocks() {
    egClock_ = nextEgClock_;
    nextEgClock_ = egClockOf(sample_ + 1);
    // The LFO outputs move only where the counter (or its value a sample on) enters a new step of 64
    // samples, or when a depth changes.
    if (lfoStale_ || ((sample_ + lfoLead + 2) & 63) <= 2) advanceLfos();
}

void Opl2::advanceLfos() {
    // Slots 0-2 see the LFOs one sample on; the depth of slots 3-11 is depth_[0], of the others depth_[1].
    const std::uint32_t lfo = sample_ + lfoLead;
    lfoStale_ = false;
    // Tremolo: a triangle of 210 steps, one every 64 samples.
    const auto triangle = [](std::uint32_t at) {
        const unsigned pos = (at >> 6) % 210;
        return pos < 105 ? pos : 210 - pos;
    };
    const unsigned now = triangle(lfo), ahead = triangle(lfo + 1);
    const auto depthOf = [](unsigned u, bool deep) {
        return static_cast<std::uint8_t>(deep ? u >> 2 : u >> 4);
    };
    const std::array<std::uint8_t, lfoGroups> tremolo{
        depthOf(now, depth_[0].tremolo), depthOf(now, depth_[1].tremolo), depthOf(ahead, depth_[1].tremolo)};
    if (tremolo != tremolo_) {
        tremolo_ = tremolo;
        for (unsigned s = 0; s < slotCount; ++s)
            if (Operator& op = slot(s); op.am)
                op.logAttenuation = logAttenuationOf(op, tremolo_[lfoGroupOf(s)]);
    }
    // Vibrato: eight steps of 1024 samples, 0, ½, 1, ½, 0, −½, −1, −½ of the range. The increment
    // added at the end of this sample makes the next sample's phase, so it takes the next position.
    bool vibratoMoved = false;
    for (unsigned group = 0; group < lfoGroups; ++group) {
        const unsigned vibratoPos = ((lfo + (group == 2 ? 2 : 1)) >> 10) & 7;
        const auto shift = static_cast<std::uint8_t>((vibratoPos & 3) == 0
                                                         ? 8
                                                         : ((vibratoPos & 3) == 2 ? 0 : 1) +
                                                               (depth_[group == 0 ? 0 : 1].vibrato ? 0 : 1));
        const bool down = vibratoPos >= 4;
        if (shift != vibratoShift_[group] || down != vibratoDown_[group]) {
            vibratoShift_[group] = shift;
            vibratoDown_[group] = down;
            vibratoMoved = true;
        }
    }
    if (vibratoMoved)
        for (unsigned s = 0; s < slotCount; ++s)
            if (const Operator& op = slot(s); op.vib) step_[s] = phaseIncrement(op, lfoGroupOf(s));
}

// The rates the operators are at, as the envelope clocks find them (Operator::egIndex).
void Opl2::gatherClockedRates() {
    clockedRates_ = {};
    for (unsigned s = 0; s < slotCount; ++s)
        clockedRates_[s < 3 ? 1 : 0] |= std::uint64_t{1} << slot(s).egIndex;
    clockedRatesStale_ = false;
}

// The envelope clock at the end of a sample, before the phases step, for every operator, each one
// unrolled on its own as in mixChannels(). The modulators of channels 0-2 take their envelope step
// after the clock has moved on.
template <unsigned... ch>
void Opl2::clockEnvelopes(std::integer_sequence<unsigned, ch...>) {
    ((clockOperator<modulatorSlot(ch)>(ch < 3 ? nextEgClock_ : egClock_),
      clockOperator<modulatorSlot(ch) + 3>(egClock_)),
     ...);
}

// Most clocks leave an operator alone, so the look at its row is all that is done in line.
template <unsigned slotIndex>
inline void Opl2::clockOperator(const EgClock& clock) {
    Operator& op = slot(slotIndex);
    if (const unsigned shift = clock.stepShift[op.egIndex]) [[unlikely]]
        takeClock(op, slotIndex, clock, shift);
}

// An envelope clock that has something for the operator: a step of its level (`shift`, from its
// row), or whatever clockEnvelope() finds to do.
[[gnu::noinline]] void Opl2::takeClock(Operator& op, unsigned slotIndex, const EgClock& clock,
                                       unsigned shift) {
    changed_ = static_cast<std::uint16_t>(changed_ | (1u << channelOfSlot(slotIndex)));
    if (op.egIndex == eventIndex) {
        clockEnvelope(op, clock);
        // A key-on clears the accumulator when it is next advanced: the key-on sample itself still
        // sounds the old phase, the one after it is one increment from zero.
        if (op.phaseReset) phase_[slotIndex] = 0;
        op.phaseReset = false;
    } else {
        stepLevel(op, shift);
    }
    settle(op, lfoGroupOf(slotIndex));
}

// One channel's part of a sample: its modulator, then its carrier. The channel number is a template
// argument so that the operators sit at fixed places and the channel's timing
// (late modulator, late carrier) is settled when compiling.
template <unsigned ch>
inline void Opl2::mixChannel(Mix& mix) {
    if (mix.asleep & (1u << ch)) return;
    Operator& mod = channels_[ch].mod;
    Operator& car = channels_[ch].car;
    constexpr unsigned modSlot = modulatorSlot(ch), carSlot = modSlot + 3;
    const int feedback = (mod.feedbackSum * mod.feedbackFactor) >> 9;
    // An operator whose envelope is off still modulates with its −0 but adds nothing to the sum.
    int modOut = operatorOutput(mix.tables, mod, (phase_[modSlot] >> 9) + static_cast<unsigned>(feedback));
    int modInSum = modOut & mod.audibleMask;
    mod.feedbackSum = static_cast<std::int16_t>(modOut + mod.out1);
    mod.out1 = static_cast<std::int16_t>(modOut);
    // Channels 0-2 hear their modulator one sample late, in FM and in the additive sum.
    if constexpr (ch < 3) {
        modOut = std::exchange(previousModulator_[ch], modOut);
        modInSum = std::exchange(previousModulatorSum_[ch], modInSum);
    }
    if (car.audibleMask) {
        const int out = operatorOutput(mix.tables, car,
                                       (phase_[carSlot] >> 9) + static_cast<unsigned>(modOut & car.fmMask));
        // The carriers of channels 6-8 reach the accumulator after it has gone to the DAC.
        (ch < 6 ? mix.now : mix.late) += out;
    }
    mix.now += modInSum & car.additiveMask;
}

// All channels in order, each one unrolled on its own.
template <unsigned... ch>
inline void Opl2::mixChannels(Mix& mix, std::integer_sequence<unsigned, ch...>) {
    (mixChannel<ch>(mix), ...);
}

std::int16_t Opl2::nextSample() {
    advanceClocks();
    Mix mix{*tables_, asleep_, lateCarriers_, 0};
    mixChannels(mix, std::make_integer_sequence<unsigned, channelCount>{});
    // Most clocks step none of the rates the operators are at.
    if (clockedRatesStale_) gatherClockedRates();
    if ((egClock_.stepping & clockedRates_[0]) | (nextEgClock_.stepping & clockedRates_[1]))
        clockEnvelopes(std::make_integer_sequence<unsigned, channelCount>{});
    // Every phase steps, a sleeping channel's too: it costs less than telling them apart.
    for (unsigned s = 0; s < slotCount; ++s) phase_[s] = (phase_[s] + step_[s]) & phaseMask;
    if (changed_) sleepWhereQuiet();
    const std::int32_t sum = mix.now;
    lateCarriers_ = mix.late;
    ++sample_;

    // The writes that reach the sample to come, in the order written; the others wait.
    if (!pending_.empty()) {
        std::size_t kept = 0;
        for (const PendingWrite w : pending_) {
            if (w.frame != sample_)
                pending_[kept++] = w;
            else if (w.slot == noSlot)
                applyGlobal(w.value, w.fields);
            else
                applyToSlot(w.slot, w.value, w.fields);
        }
        pending_.resize(kept);
    }
    return toDacFormat(sum);
}

void Opl2::generate(std::int16_t* out, std::size_t count) {
    constexpr std::uint16_t everyChannel = (1u << channelCount) - 1;
    for (std::size_t i = 0; i < count;) {
        out[i++] = nextSample();
        // A chip whose channels all sleep adds nothing to the sum until a write wakes one, and writes
        // come between calls: the rest of the block is silence in which only the clocks move.
        if (asleep_ == everyChannel && pending_.empty() && lateCarriers_ == 0 && i < count) {
            skipSilence(out + i, count - i);
            return;
        }
    }
}

// `count` samples of a chip with every channel asleep, as nextSample() would make them one by one: the
// output is silence, and the clocks end as the last sample's advanceClocks() leaves them (its envelope
// clock is that of its own sample, which the one before it had looked ahead to).
void Opl2::skipSilence(std::int16_t* out, std::size_t count) {
    std::fill(out, out + count, toDacFormat(0));
    for (unsigned s = 0; s < slotCount; ++s)
        phase_[s] = (phase_[s] + step_[s] * static_cast<std::uint32_t>(count)) & phaseMask;
    sample_ += static_cast<std::uint32_t>(count - 1);
    lfoStale_ = true;
    advanceClocks();
    egClock_ = egClockOf(sample_);
    ++sample_;
}

} // namespace pc
