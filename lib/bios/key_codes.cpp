// The key words for function keys and for typed characters, by the US keyboard's scan codes.
#include "bios/key_codes.h"

namespace bios {

namespace key {

std::uint16_t function(int n) {
    return std::uint16_t((0x3A + n) << 8);
}

std::uint16_t forCharacter(std::uint8_t c) {
    // Scan codes of the US keyboard for the printable characters, with the Shift variants on the same key.
    // clang-format off
    static constexpr const char* rows[] = {
        "\x02" "1!", "\x03" "2@", "\x04" "3#", "\x05" "4$", "\x06" "5%", "\x07" "6^", "\x08" "7&", "\x09" "8*",
        "\x0A" "9(", "\x0B" "0)", "\x0C" "-_", "\x0D" "=+", "\x10" "qQ", "\x11" "wW", "\x12" "eE", "\x13" "rR",
        "\x14" "tT", "\x15" "yY", "\x16" "uU", "\x17" "iI", "\x18" "oO", "\x19" "pP", "\x1A" "[{", "\x1B" "]}",
        "\x1E" "aA", "\x1F" "sS", "\x20" "dD", "\x21" "fF", "\x22" "gG", "\x23" "hH", "\x24" "jJ", "\x25" "kK",
        "\x26" "lL", "\x27" ";:", "\x28" "'\"", "\x29" "`~", "\x2B" "\\|", "\x2C" "zZ", "\x2D" "xX", "\x2E" "cC",
        "\x2F" "vV", "\x30" "bB", "\x31" "nN", "\x32" "mM", "\x33" ",<", "\x34" ".>", "\x35" "/?", "\x39" "  "};
    // clang-format on
    for (const char* row : rows) {
        if (std::uint8_t(row[1]) == c || std::uint8_t(row[2]) == c)
            return std::uint16_t(std::uint8_t(row[0]) << 8 | c);
    }
    switch (c) {
    case 8: return backspace;
    case 9: return tab;
    case 13: return enter;
    case 27: return escape;
    default: break;
    }
    // Ctrl + letter gives 01h-1Ah on the letter's key.
    if (c >= 1 && c <= 26) return std::uint16_t((forCharacter(std::uint8_t(c + 0x60)) & 0xFF00) | c);
    // Anything else (code-page-437 graphics and the like) is typed with Alt + keypad digits: no scan code.
    return std::uint16_t(c);
}

} // namespace key

} // namespace bios
