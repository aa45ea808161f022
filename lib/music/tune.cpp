// startTune: a RAD v1 module checked, indexed in place and set playing.
#include "music/tune.h"

#include "music/opl.h"
#include "music/tick_rate.h"

namespace music {

RadModule moduleBase;
std::array<ModulePos, instrumentCount + 1> instrumentTable;
ModulePos orderStart;
std::uint16_t orderLength;
ModulePos patternTable;
std::uint16_t orderPos;
ModulePos patternPos;
std::uint8_t currentLine;
std::uint8_t speed;
std::uint8_t tickCounter;

std::uint8_t moduleByte(ModulePos pos) {
    return pos < moduleBase.size() ? moduleBase[pos] : 0;
}

bool insideModule(ModulePos pos) {
    return pos < moduleBase.size();
}

ModulePos patternStart(std::uint8_t pattern) {
    if (pattern >= patternCount) return none;
    ModulePos entry = patternTable + 2 * ModulePos(pattern);
    ModulePos offset = ModulePos(moduleByte(entry) | moduleByte(entry + 1) << 8);
    return insideModule(offset) ? offset : none;
}

std::uint8_t startTune(RadModule module) {
    if (playerInstalled == 0) return 1;
    stopTune();
    setChipModes();
    moduleBase = module;
    if (moduleByte(0) != 'R' || moduleByte(1) != 'A' || moduleByte(2) != 'D' || moduleByte(3) != ' ')
        return 2;
    if (moduleByte(versionOffset) != radVersion1) return 3;
    const std::uint8_t flags = moduleByte(flagsOffset);
    speed = flags & speedBits;
    selectTickRate(flags & standardRateFlag ? TickRate::standard : TickRate::fast);

    ModulePos p = descriptionOffset;
    if (flags & descriptionFlag) {
        while (insideModule(p) && moduleByte(p) != 0) ++p;
        ++p;
    }
    // Slots from an earlier tune would point into this one's bytes: each tune starts with its own.
    instrumentTable.fill(none);
    for (;;) {
        std::uint8_t number = moduleByte(p++);
        if (number == 0) break;
        // A record cut off by the module's end, or numbered beyond the table, is not taken.
        if (number <= instrumentCount && insideModule(p + instrumentRecordSize - 1))
            instrumentTable[number] = p;
        p += instrumentRecordSize;
    }
    orderLength = moduleByte(p++);
    orderStart = p;
    patternTable = p + orderLength;
    patternPos = patternStart(moduleByte(orderStart));
    orderPos = 0;
    tickCounter = 0;
    currentLine = 0;
    tunePlaying = 1;
    return 0;
}

} // namespace music
