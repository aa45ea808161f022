// What the host says to the person on stderr, each line headed by the program's name. While the
// terminal shows the PC's screen a line would land on the picture, so lines wait until the terminal
// is the shell's again.
#pragma once

#include <string_view>

namespace host::messages {

void setProgramName(const char* name);
// "program: text" and a line end, now or once the terminal is given back. The text may quote anything
// from outside: what a terminal would take as an instruction is shown as U+FFFD (host/core/printable.h).
void tell(std::string_view text);
// The terminal front end holds lines while it draws and lets them out when it gives the terminal back.
void hold();
void release();

} // namespace host::messages
