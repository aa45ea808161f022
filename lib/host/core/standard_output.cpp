// Writing stdout with its failures seen: each text flushed at once, its error kept.
#include "host/core/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/core/messages.h"
#include "host/core/run.h"

namespace host {

Status printOut(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
        return {};
    return Failure{std::string("cannot write to standard output: ") + std::strerror(errno)};
}

int printOnly(std::string_view text) {
    Status printed = printOut(text);
    if (printed) return 0;
    messages::tell(printed.reason());
    return exitOutputFailed;
}

} // namespace host
