// The --verbose report of what the program touched that the PC does not model.
#include "host/core/unmodelled_report.h"

#include "pc/machine.h"

namespace host {

std::string unmodelledReport(const char* program) {
    std::string report;
    for (const auto& [what, count] : pc::unmodelledAccesses()) {
        report += std::string(program) + ": not modelled: " + what + ", ";
        report += count == 1 ? std::string("once") : std::to_string(count) + " times";
        report += '\n';
    }
    return report;
}

} // namespace host
