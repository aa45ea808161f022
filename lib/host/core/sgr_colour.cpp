// The SGR parameters of a 24-bit colour.
#include "host/core/sgr_colour.h"

namespace host::tty {

void appendColour(std::string& out, bool foreground, std::uint32_t rgb) {
    if (rgb == terminalDefault) {
        out += foreground ? "39" : "49";
        return;
    }
    out += foreground ? "38;2;" : "48;2;";
    out += std::to_string(rgb >> 16 & 0xFF);
    out += ';';
    out += std::to_string(rgb >> 8 & 0xFF);
    out += ';';
    out += std::to_string(rgb & 0xFF);
}

} // namespace host::tty
