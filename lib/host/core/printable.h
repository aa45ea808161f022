// Text from outside made safe for a terminal. A file name, a path from the command line, a name the
// person typed or a module's description can hold anything, and a terminal takes its control characters
// as instructions (an escape sequence retitles the window, moves the cursor, clears the screen), so
// whatever the programs print is passed through here first.
#pragma once

#include <string>

namespace host {

// `c` in UTF-8, or U+FFFD in its place when a terminal would take it as an instruction (C0, DEL, C1) or
// it is no character at all (a surrogate, past U+10FFFF).
void appendPrintable(std::string& out, char32_t c);

// The text with UTF-8 kept, and control characters and bytes that are no UTF-8 replaced by U+FFFD.
std::string printable(const std::string& text);

} // namespace host
