// The one rule for what may reach a terminal from outside.
#include "host/core/printable.h"

#include <optional>

#include "bios/cp437.h"

namespace host {

namespace {

constexpr char32_t replacement = 0xFFFD;

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

bool isCharacter(char32_t c) {
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

} // namespace

void appendPrintable(std::string& out, char32_t c) {
    bios::appendUtf8(out, isControl(c) || !isCharacter(c) ? replacement : c);
}

std::string printable(const std::string& text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        std::optional<char32_t> c = bios::decodeUtf8(text, pos);
        if (!c) ++pos; // a byte that is no UTF-8 at all
        appendPrintable(out, c.value_or(replacement));
    }
    return out;
}

} // namespace host
