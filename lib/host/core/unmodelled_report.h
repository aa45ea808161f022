// What the program touched that this PC does not model (a port nobody answers, a timer channel, a BIOS
// function), as --verbose reports it at the end of the run: so that bringing up a program shows at once
// what it relied on that is not there.
#pragma once

#include <string>

namespace host {

// One line for each thing the machine noted since power-on, with how often, e.g.
// "appform: not modelled: port 0201h (read), 3 times"; empty when there was nothing.
std::string unmodelledReport(const char* program);

} // namespace host
