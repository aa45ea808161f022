// The title from the description bytes, as the PC's character set shows them.
#include "module_title.h"

#include "bios/cp437.h"
#include "music/tune.h"

namespace radplay {

namespace {

constexpr char32_t replacement = 0xFFFD;

// The description's bytes are code page 437, where bytes below 0x20 and 0x7F are the ASCII control
// codes (the ROM draws pictures for them, but in a text they are tabs, escapes and bells).
bool isControl(std::uint8_t byte) {
    return byte < 0x20 || byte == 0x7F;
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
        bios::appendUtf8(title, isControl(text[i]) ? replacement : bios::unicodeOf(text[i]));
    return title;
}

std::string printable(const std::string& text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        std::optional<char32_t> c = bios::decodeUtf8(text, pos);
        if (!c) ++pos; // a byte that is no UTF-8 at all
        bool control = !c || *c < 0x20 || (*c >= 0x7F && *c < 0xA0);
        bios::appendUtf8(out, control ? replacement : *c);
    }
    return out;
}

} // namespace radplay
