// The host's messages on stderr, made printable and held while the terminal shows the PC's screen.
#include "host/core/messages.h"

#include <cstdio>
#include <string>

#include "host/core/printable.h"

namespace host::messages {

namespace {

const char* programName = "";
bool holding = false;
std::string held;

} // namespace

void setProgramName(const char* name) {
    programName = name;
}

void tell(std::string_view text) {
    std::string line = std::string(programName) + ": ";
    line += printable(std::string(text));
    line += '\n';
    if (holding) {
        held += line;
        return;
    }
    std::fputs(line.c_str(), stderr);
}

void hold() {
    holding = true;
}

void release() {
    holding = false;
    std::fputs(held.c_str(), stderr);
    held.clear();
}

} // namespace host::messages
