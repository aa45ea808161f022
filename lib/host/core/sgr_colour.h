// 24-bit colours in the terminal's escape sequences (SGR 38;2 and 48;2), for the terminal front end and
// for the text screen a run leaves on stdout.
#pragma once

#include <cstdint>
#include <string>

namespace host::tty {

// A colour outside 24-bit RGB: the terminal's own default foreground or background.
inline constexpr std::uint32_t terminalDefault = 0xFF000000u;

// The SGR parameters that set a 24-bit foreground or background colour (or the terminal's default).
void appendColour(std::string& out, bool foreground, std::uint32_t rgb);

} // namespace host::tty
