// Code page 437, the PC's character set, and Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace bios {

char32_t unicodeOf(std::uint8_t cp437);
std::optional<std::uint8_t> cp437Of(char32_t unicode);
void appendUtf8(std::string& out, char32_t c);
// Decodes one UTF-8 character at text[pos], moving pos past it; nullopt on a malformed sequence.
std::optional<char32_t> decodeUtf8(const std::string& text, std::size_t& pos);

} // namespace bios
