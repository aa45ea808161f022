// The title from the description bytes, as the PC's character set shows them.
#include "module_title.h"

#include "bios/cp437.h"
#include "host/core/printable.h"
#include "music/tune.h"

namespace radplay {

namespace {

// The description's bytes are code page 437, whose lower half in a text is ASCII: the ROM draws
// pictures for the bytes below 20h and for 7Fh, but here they are tabs, escapes and bells.
char32_t characterOf(std::uint8_t byte) {
    return byte < 0x80 ? char32_t(byte) : bios::unicodeOf(byte);
}

} // namespace

std::string moduleTitle(std::span<const std::uint8_t> module) {
    if (module.size() <= music::descriptionOffset || !(module[music::flagsOffset] & music::descriptionFlag))
        return {};
    std::span<const std::uint8_t> text = module.subspan(music::descriptionOffset);
    std::size_t end = 0;
    while (end < text.size() && text[end] != 0 && text[end] != '\r' && text[end] != '\n') ++end;
    std::size_t first = 0;
    while (first < end && text[first] == ' ') ++first;
    while (end > first && text[end - 1] == ' ') --end;
    std::string title;
    for (std::size_t i = first; i < end && i - first < maxTitleCharacters; ++i)
        host::appendPrintable(title, characterOf(text[i]));
    return title;
}

} // namespace radplay
