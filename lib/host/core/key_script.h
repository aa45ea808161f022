// A key script types keys as a person at the keyboard would: each time the program waits on an empty
// keyboard, the script's next items happen in order up to and including the next key.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "host/core/result.h"
#include "pc/pc.h"

namespace host {

struct PressKey {
    std::uint16_t keyWord;
};
struct PressCtrlBreak {};
struct Wait {
    double seconds;
};
struct Shot {
    std::string path;
};
struct Dump {
    std::string path;
};
using ScriptItem = std::variant<PressKey, PressCtrlBreak, Wait, Shot, Dump>;

using KeyScript = std::vector<ScriptItem>;
// The script's items, or where and why it is not a script.
using ParsedScript = Result<KeyScript>;

// How a script's line ends count: as the characters they are (a script given on the command line), or
// only as its layout (a script file), where a fault is placed by line and character.
enum class LineEnds { typed, layout };
ParsedScript parseKeyScript(const std::string& script, LineEnds lineEnds = LineEnds::typed);

} // namespace host
