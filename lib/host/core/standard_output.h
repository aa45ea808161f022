// What the programs print on standard output: the help, the version, a module's title, the screen a
// program leaves. Behind stdout may be a full disk or a closed pipe as behind any other output, and
// text that never arrived is a failure to report, not a success.
#pragma once

#include <string_view>

#include "host/core/result.h"

namespace host {

// Writes `text` to stdout and flushes it, so that a failure is known now and not lost at exit.
Status printOut(std::string_view text);

// For a command whose whole work is printing (--help, --version): 0 once printed, else the reason said
// on stderr and exitOutputFailed.
int printOnly(std::string_view text);

} // namespace host
