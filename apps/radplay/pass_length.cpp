// The walk of a module's timing: the sequencer's lines, speed, breaks and order list, line by line.
#include "pass_length.h"

#include <bitset>
#include <map>

#include "music/rad_format.h"
#include "music/tick_rate.h"
#include "pc/devices/pit.h"

namespace radplay {

namespace {

using music::ModulePos;
using music::none;

// The effects that decide timing, by the numbers the format gives them.
constexpr std::uint8_t patternBreakEffect = 0xD, setSpeedEffect = 0xF;
constexpr int noBreak = -1;
// The divisor the BIOS leaves in the timer, which the player keeps for a tune at the standard rate.
constexpr std::uint32_t standardDivisor = 65536;

struct Entry {
    std::uint8_t channel, note, instrumentEffect, parameter;
};

// The sequencer's state as far as its timing goes, over the module as startTune indexes it.
class TimingWalk {
  public:
    explicit TimingWalk(std::span<const std::uint8_t> module) : m_(module) {
        const std::uint8_t flags = byte(music::flagsOffset);
        speed_ = flags & music::speedBits;
        ModulePos p = music::descriptionOffset;
        if (flags & music::descriptionFlag) {
            while (inside(p) && byte(p) != 0) ++p;
            ++p;
        }
        while (byte(p++) != 0) p += music::instrumentRecordSize;
        orderLength_ = byte(p++);
        orderStart_ = p;
        patternTable_ = p + orderLength_;
        patternPos_ = patternStart(byte(orderStart_));
    }

    // A pass depends only on where it starts, and the passes soon repeat: each one that starts where
    // an earlier one did is taken from that one, so that a million of them cost no more than a few.
    std::uint64_t ticksOfPasses(std::uint64_t passes) {
        // By where a pass starts: its ticks, and where the next one starts.
        std::map<std::uint64_t, std::pair<std::uint64_t, State>> walked;
        std::uint64_t ticks = 0;
        for (; passes > 0; --passes) {
            const std::uint64_t start = state().key();
            auto known = walked.find(start);
            if (known == walked.end()) {
                const std::uint64_t passTicks = ticksOfPass();
                known = walked.emplace(start, std::pair{passTicks, state()}).first;
            }
            ticks += known->second.first;
            setState(known->second.second);
        }
        return ticks;
    }

  private:
    // Where a pass starts: on a line due, the tick counter at 0.
    struct State {
        std::uint16_t orderPos;
        int currentLine;
        ModulePos patternPos;
        std::uint8_t speed;
        std::uint64_t key() const {
            return std::uint64_t(patternPos) << 32 | std::uint64_t(orderPos) << 16 |
                   std::uint64_t(currentLine) << 8 | speed;
        }
    };
    State state() const { return {orderPos_, currentLine_, patternPos_, speed_}; }
    void setState(const State& s) {
        orderPos_ = s.orderPos;
        currentLine_ = s.currentLine;
        patternPos_ = s.patternPos;
        speed_ = s.speed;
    }

    std::uint64_t ticksOfPass() {
        std::uint64_t ticks = 0;
        std::bitset<256> played; // the order positions of the pass
        played[orderPos_] = true;
        for (;;) {
            const int position = orderPos_;
            if (!readLine(ticks)) continue;
            // A pass ends where playback wraps round or jumps back to a position the pass has played.
            if (position + 1 >= orderLength_ || played[orderPos_]) return ticks;
            played[orderPos_] = true;
        }
    }

    std::uint8_t byte(ModulePos pos) const { return pos < m_.size() ? m_[pos] : 0; }
    bool inside(ModulePos pos) const { return pos < m_.size(); }
    int lineNumber(ModulePos line) const { return byte(line) & ~music::lastBit; }

    // The tick on which the line due is read: the ticks until the next line is due added, the order
    // list followed. Whether the order position moved on after the line (it broke, or was line 63).
    bool readLine(std::uint64_t& ticks) {
        if (const int target = playDueLine(); target != noBreak) {
            ticks += speed_ + 1u; // the line that breaks lasts one tick longer
            currentLine_ = target;
            nextOrder();
            while (patternPos_ != none && lineNumber(patternPos_) < target)
                patternPos_ = lineAfter(patternPos_);
            return true;
        }
        ticks += std::uint8_t(speed_ - 1) + 1u; // speed 0: 256
        if (++currentLine_ < music::linesPerPattern) return false;
        currentLine_ = 0;
        nextOrder();
        return true;
    }

    // The stored line due now, if there is one, read for its speed changes and its break.
    int playDueLine() {
        if (patternPos_ == none || lineNumber(patternPos_) != currentLine_) return noBreak;
        const bool lastLine = byte(patternPos_) & music::lastBit;
        ModulePos p = patternPos_ + 1;
        Entry entry;
        for (;;) {
            if (!readEntry(p, entry)) {
                patternPos_ = none;
                return noBreak;
            }
            if ((entry.channel & ~music::lastBit) < music::channelCount) {
                const std::uint8_t effect = entry.instrumentEffect & 0x0F;
                if (effect == setSpeedEffect) speed_ = entry.parameter;
                if (effect == patternBreakEffect && entry.parameter < music::linesPerPattern)
                    return entry.parameter;
            }
            if (entry.channel & music::lastBit) break;
        }
        patternPos_ = lastLine || !inside(p) ? none : p;
        return noBreak;
    }

    bool readEntry(ModulePos& p, Entry& entry) const {
        if (!inside(p + 2)) return false;
        entry = {byte(p), byte(p + 1), byte(p + 2), 0};
        p += 3;
        if (entry.instrumentEffect & 0x0F) {
            if (!inside(p)) return false;
            entry.parameter = byte(p++);
        }
        return true;
    }

    ModulePos lineAfter(ModulePos line) const {
        if (byte(line) & music::lastBit) return none;
        ModulePos p = line + 1;
        Entry entry;
        do {
            if (!readEntry(p, entry)) return none;
        } while (!(entry.channel & music::lastBit));
        return inside(p) ? p : none;
    }

    // A checked module's jumps reach a pattern in a few steps.
    void nextOrder() {
        if (++orderPos_ >= orderLength_) orderPos_ = 0;
        std::uint8_t entry = byte(orderStart_ + orderPos_);
        while (entry & music::jumpBit) {
            orderPos_ = entry & ~music::jumpBit;
            entry = byte(orderStart_ + orderPos_);
        }
        patternPos_ = patternStart(entry);
    }

    ModulePos patternStart(std::uint8_t pattern) const {
        if (pattern >= music::patternCount) return none;
        const ModulePos entry = patternTable_ + 2 * ModulePos(pattern);
        const ModulePos offset = ModulePos(byte(entry) | byte(entry + 1) << 8);
        return inside(offset) ? offset : none;
    }

    std::span<const std::uint8_t> m_;
    std::uint8_t speed_ = 0;
    ModulePos orderStart_ = 0, patternTable_ = 0, patternPos_ = none;
    std::uint16_t orderLength_ = 0, orderPos_ = 0;
    int currentLine_ = 0;
};

} // namespace

std::uint64_t passTicks(std::span<const std::uint8_t> module, std::uint64_t passes) {
    return TimingWalk(module).ticksOfPasses(passes);
}

pc::Ticks tickLength(std::span<const std::uint8_t> module) {
    // The divisors setTimerRate and resetTimerRate program, counted at the timer's clock.
    const std::uint32_t divisor = module[music::flagsOffset] & music::standardRateFlag
                                      ? standardDivisor
                                      : std::uint16_t(music::timerClock / music::fastRate);
    return pc::Ticks(divisor) * pc::Pit::ticksPerClock;
}

} // namespace radplay
