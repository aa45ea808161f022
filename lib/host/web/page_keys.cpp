// The browser's key names mapped onto the PC's keys, as the window maps SDL's.
#include "host/web/page_keys.h"

#include <array>
#include <charconv>
#include <optional>
#include <utility>

#include "bios/key_codes.h"

namespace host::page {

namespace {

// The one code point a key that types a character names (UTF-8), or none when `key` is a key's name
// ("Enter") or not one character.
std::optional<char32_t> singleCharacter(std::string_view key) {
    if (key.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(key[0]);
    const std::size_t length = lead < 0x80         ? 1
                               : lead >> 5 == 0x6  ? 2
                               : lead >> 4 == 0xE  ? 3
                               : lead >> 3 == 0x1E ? 4
                                                   : 0;
    if (length == 0 || key.size() != length) return std::nullopt;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(key[i]);
        if (next >> 6 != 0x2) return std::nullopt;
        c = c << 6 | (next & 0x3F);
    }
    return c;
}

} // namespace

KeyAction actionForKey(std::string_view key, unsigned modifiers) {
    using Kind = KeyAction::Kind;
    const bool ctrl = modifiers & modifier::ctrl, alt = modifiers & modifier::alt;
    const bool shift = modifiers & modifier::shift;
    if (modifiers & modifier::meta) return {}; // the desktop's own shortcuts
    static constexpr std::array<std::pair<std::string_view, std::uint16_t>, 13> named = {{
        {"Escape", bios::key::escape},
        {"Backspace", bios::key::backspace},
        {"ArrowUp", bios::key::up},
        {"ArrowDown", bios::key::down},
        {"ArrowLeft", bios::key::left},
        {"ArrowRight", bios::key::right},
        {"Home", bios::key::home},
        {"End", bios::key::end},
        {"PageUp", bios::key::pageUp},
        {"PageDown", bios::key::pageDown},
        {"Insert", bios::key::insert},
        {"Delete", bios::key::del},
        {"Enter", bios::key::enter},
    }};
    if (key == "Enter" && alt) return {Kind::toggleFullScreen, 0};
    if (key == "Tab") return pushKey(shift ? bios::key::shiftTab : bios::key::tab);
    for (const auto& [name, keyWord] : named)
        if (key == name) return pushKey(keyWord);
    // Ctrl+Pause comes as "Cancel" (the key's Ctrl+Break label), Ctrl+Scroll Lock as itself.
    if (key == "Cancel" || ((key == "Pause" || key == "ScrollLock") && ctrl)) return {Kind::ctrlBreak, 0};
    if (key.size() >= 2 && key[0] == 'F') { // F1 to F10; the PC's keyboard has no F11 or F12
        int n = 0;
        const char* end = key.data() + key.size();
        if (auto [stop, error] = std::from_chars(key.data() + 1, end, n); error == std::errc() && stop == end)
            return n >= 1 && n <= 10 ? pushKey(bios::key::function(n)) : KeyAction{};
    }
    const std::optional<char32_t> character = singleCharacter(key);
    if (!character) return {}; // Shift, Control, CapsLock and the like alone, or keys the PC has not
    // Ctrl + letter types a control code; with Alt as well it is AltGr composing a character.
    if (ctrl && !alt) {
        const char32_t lower = *character >= 'A' && *character <= 'Z' ? *character - 'A' + 'a' : *character;
        if (lower >= 'a' && lower <= 'z') return controlKey(char(lower));
        return {};
    }
    if (std::uint16_t keyWord = keyForText(*character)) return pushKey(keyWord);
    return {};
}

} // namespace host::page
