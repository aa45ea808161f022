// Key scripts come from the command line: any bytes must either parse or be refused with a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string script(reinterpret_cast<const char*>(data), size);
    host::ParsedScript parsed = host::parseKeyScript(script);
    if (!parsed.error.empty() && parsed.error.find("key script, at character ") != 0) std::abort();
    for (const host::ScriptItem& item : parsed.items)
        if (auto* wait = std::get_if<host::Wait>(&item); wait && !(wait->seconds >= 0)) std::abort();
    return 0;
}
