// Key scripts come from the command line: any bytes must either parse or be refused with a message.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/core/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string script(reinterpret_cast<const char*>(data), size);
    host::ParsedScript parsed = host::parseKeyScript(script);
    if (!parsed) {
        if (parsed.reason().find("key script, at character ") != 0) std::abort();
        return 0;
    }
    // What the parser lets through is what the host can act on: waits of a finite, non-negative time, and
    // pictures and dumps that name a file.
    for (const host::ScriptItem& item : *parsed) {
        if (auto* wait = std::get_if<host::Wait>(&item);
            wait && !(wait->seconds >= 0 && std::isfinite(wait->seconds)))
            std::abort();
        if (auto* shot = std::get_if<host::Shot>(&item); shot && shot->path.empty()) std::abort();
        if (auto* dump = std::get_if<host::Dump>(&item); dump && dump->path.empty()) std::abort();
    }
    return 0;
}
