// A module's title for the terminal: the first line of its description, in UTF-8. The text comes from
// a file from outside and goes to a terminal, so none of it may act as a control code there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace radplay {

inline constexpr std::size_t maxTitleCharacters = 80;

// The description up to its first CR, LF or 0 byte, from code page 437 to UTF-8, each control
// character replaced by U+FFFD, at most 80 characters, spaces trimmed; empty when there is none.
std::string moduleTitle(std::span<const std::uint8_t> module);

} // namespace radplay
