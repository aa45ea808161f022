// The walk of a module from outside, field by field, in the order the format lays them out: the header,
// the description, the instrument list, the order list, the pattern table and every stored pattern.
#include "module_check.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <vector>

#include "music/opl.h"
#include "music/tune.h"

namespace radplay {

namespace {

constexpr std::size_t headerSize = music::descriptionOffset;
constexpr int highestChannel = music::channelCount - 1;

std::string str(std::size_t n) {
    return std::to_string(n);
}

using Bytes = std::span<const std::uint8_t>;

std::string hex(std::uint8_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[value >> 4] + digits[value & 15];
}

// `count` bytes of `what` from `at` must lie inside the file.
std::optional<ModuleDefect> need(Bytes m, std::size_t at, std::size_t count, const std::string& what) {
    if (at + count <= m.size()) return std::nullopt;
    return ModuleDefect{what + " runs past the end of the file (" + str(m.size()) + " bytes)", at};
}

std::optional<ModuleDefect> instruments(Bytes m, std::size_t& p) {
    for (;;) {
        if (auto d = need(m, p, 1, "the instrument list")) return d;
        const std::uint8_t number = m[p];
        if (number == 0) break;
        if (number > music::instrumentCount)
            return ModuleDefect{"instrument number " + str(number) + " in the instrument list, not 1 to 31",
                                p};
        if (auto d = need(m, p, 1 + music::instrumentRecordSize, "instrument " + str(number) + "'s record"))
            return d;
        p += 1 + music::instrumentRecordSize;
    }
    ++p;
    return std::nullopt;
}

std::optional<ModuleDefect> orderList(Bytes m, std::size_t& p) {
    if (auto d = need(m, p, 1, "the order list's length")) return d;
    const std::size_t length = m[p];
    if (length == 0) return ModuleDefect{"the order list is empty", p};
    const std::size_t orderStart = p + 1;
    if (auto d = need(m, orderStart, length, "the order list")) return d;
    std::span<const std::uint8_t> order = m.subspan(orderStart, length);
    for (std::size_t i = 0; i < length; ++i) {
        const std::size_t at = orderStart + i;
        const std::uint8_t entry = order[i];
        if (!(entry & music::jumpBit)) {
            if (entry >= music::patternCount)
                return ModuleDefect{
                    "order position " + str(i) + " names pattern " + str(entry) + ", not 0 to 31", at};
            continue;
        }
        // Playback starts with the first entry taken as a pattern, never as a jump.
        if (i == 0)
            return ModuleDefect{"the first order entry is a jump, where playback needs a pattern", at};
        const std::size_t target = entry & ~music::jumpBit;
        if (target >= length)
            return ModuleDefect{"order position " + str(i) + " jumps to position " + str(target) +
                                    ", beyond the list's " + str(length) + " entries",
                                at};
    }
    // Every jump must lead to a pattern after a few more jumps at most: the sequencer follows them
    // inside the timer interrupt. A chain that comes back to a jump it passed goes round for ever.
    for (std::size_t i = 0; i < length; ++i) {
        std::vector<bool> passed(length, false);
        for (std::size_t at = i; order[at] & music::jumpBit; at = order[at] & ~music::jumpBit) {
            if (passed[at])
                return ModuleDefect{"the jumps from order position " + str(i) +
                                        " go round in a cycle that never reaches a pattern",
                                    orderStart + i};
            passed[at] = true;
        }
    }
    p = orderStart + length;
    return std::nullopt;
}

// The stored lines of one pattern, as far as the sequencer can read them: up to the line marked last,
// or up to line 63, after which the pattern ends whatever follows.
std::optional<ModuleDefect> pattern(Bytes m, int n, std::size_t p) {
    const std::string name = "pattern " + str(std::size_t(n));
    int previous = -1;
    for (;;) {
        if (auto d = need(m, p, 1, name + "'s next line")) return d;
        const std::uint8_t lineByte = m[p];
        const int line = lineByte & ~music::lastBit;
        if (line >= music::linesPerPattern)
            return ModuleDefect{name + " stores line " + str(std::size_t(line)) + ", beyond line 63", p};
        if (line <= previous)
            return ModuleDefect{name + " stores line " + str(std::size_t(line)) + " after line " +
                                    str(std::size_t(previous)) + ", where lines must ascend",
                                p};
        const std::string where = name + ", line " + str(std::size_t(line));
        ++p;
        // The sequencer plays every entry of a due line inside one timer interrupt: one per channel
        // keeps that to nine, where a line of repeats could fill the file and hold the interrupt for
        // seconds.
        std::bitset<music::channelCount> channelsSeen;
        for (;;) {
            if (auto d = need(m, p, 3, where + ": an entry")) return d;
            const std::uint8_t channelByte = m[p];
            const int channel = channelByte & ~music::lastBit;
            if (channel > highestChannel)
                return ModuleDefect{where + ": channel " + str(std::size_t(channel)) + ", not 0 to 8", p};
            if (channelsSeen[std::size_t(channel)])
                return ModuleDefect{where + ": channel " + str(std::size_t(channel)) +
                                        " a second time, where a line holds one entry for each channel",
                                    p};
            channelsSeen[std::size_t(channel)] = true;
            const bool hasParameter = (m[p + 2] & 0x0F) != 0;
            if (hasParameter)
                if (auto d = need(m, p, 4, where + ": an entry")) return d;
            p += hasParameter ? 4 : 3;
            if (channelByte & music::lastBit) break;
        }
        if ((lineByte & music::lastBit) || line == music::linesPerPattern - 1) return std::nullopt;
        previous = line;
    }
}

std::optional<ModuleDefect> patterns(Bytes m, std::size_t tableStart) {
    if (auto d = need(m, tableStart, 2 * music::patternCount, "the pattern table")) return d;
    for (int n = 0; n < music::patternCount; ++n) {
        const std::size_t entry = tableStart + 2 * std::size_t(n);
        const std::size_t start = m[entry] | std::size_t(m[entry + 1]) << 8;
        if (start == 0) continue; // not stored: 64 empty lines
        if (start >= m.size())
            return ModuleDefect{"pattern " + str(n) + " starts at byte " + str(start) +
                                    ", outside the file (" + str(m.size()) + " bytes)",
                                entry};
        if (auto d = pattern(m, n, start)) return d;
    }
    return std::nullopt;
}

std::optional<ModuleDefect> firstDefect(std::span<const std::uint8_t> m) {
    if (m.empty()) return ModuleDefect{"the file is empty", 0};
    if (m.size() > maxModuleSize)
        return ModuleDefect{"the file is larger than 64 KiB, more than a module's 16-bit offsets reach",
                            maxModuleSize};
    if (m.size() < 4 || std::memcmp(m.data(), "RAD ", 4) != 0)
        return ModuleDefect{"no RAD signature (a module starts with \"RAD \")", 0};
    if (auto d = need(m, 0, headerSize, "the header")) return d;
    if (m[music::versionOffset] != music::radVersion1)
        return ModuleDefect{"version byte " + hex(m[music::versionOffset]) + ", only version 1 (0x10) plays",
                            music::versionOffset};

    std::size_t p = headerSize;
    if (m[music::flagsOffset] & music::descriptionFlag) {
        const std::uint8_t* end = std::find(m.data() + p, m.data() + m.size(), 0);
        if (end == m.data() + m.size()) return ModuleDefect{"the description has no 0 byte to end it", p};
        p = std::size_t(end - m.data()) + 1;
    }
    if (auto d = instruments(m, p)) return d;
    if (auto d = orderList(m, p)) return d;
    return patterns(m, p);
}

} // namespace

host::Result<host::Done, ModuleDefect> checkModule(std::span<const std::uint8_t> module) {
    if (auto defect = firstDefect(module)) return *defect;
    return {};
}

std::optional<std::size_t> signatureDiffersAt(std::span<const std::uint8_t> module) {
    for (std::size_t i = 0; i < music::versionOffset; ++i)
        if (module[i] != std::uint8_t(music::radSignature[i])) return i;
    return std::nullopt;
}

} // namespace radplay
