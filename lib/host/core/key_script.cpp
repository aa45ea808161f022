// The key-script reader: key names, characters, waits, shots and dumps, with faults placed where the
// person wrote them.
#include "host/core/key_script.h"

#include <map>
#include <optional>

#include "bios/cp437.h"
#include "bios/key_codes.h"
#include "host/core/options.h"

namespace host {

namespace {

// Turns script text into a list of items in one pass from left to right, with pos as the cursor. A
// '<' opens a literal <<, a key name from this table, or a wait, shot or dump with its argument;
// other text is decoded one UTF-8 character at a time into a code page 437 key. The first fault
// ends the pass and drops the items read so far. Its place is worked out from pos, so pos must
// stand at the faulty item when fail is called.
const std::map<std::string, std::uint16_t>& namedKeys() {
    static const std::map<std::string, std::uint16_t> keys = [] {
        std::map<std::string, std::uint16_t> k = {
            {"Enter", bios::key::enter}, {"Esc", bios::key::escape}, {"Backspace", bios::key::backspace},
            {"Tab", bios::key::tab},     {"Up", bios::key::up},      {"Down", bios::key::down},
            {"Left", bios::key::left},   {"Right", bios::key::right}};
        for (int n = 1; n <= 10; ++n) k[std::string("F").append(std::to_string(n))] = bios::key::function(n);
        return k;
    }();
    return keys;
}

} // namespace

ParsedScript parseKeyScript(const std::string& script, LineEnds lineEnds) {
    KeyScript items;
    std::size_t pos = 0;
    auto fail = [&](const std::string& why) -> ParsedScript {
        // Counted in characters as the person wrote them (UTF-8 continuation bytes add none), by line in
        // a script laid out over lines.
        std::size_t line = 1, character = 1;
        // Counts again from the start, since only a fault needs the place. In "é<x>" the é is two
        // bytes but one character, so the fault is at character 2.
        for (std::size_t i = 0; i < pos; ++i) {
            if (lineEnds == LineEnds::layout && script[i] == '\n') {
                ++line;
                character = 1;
            } else {
                character += (std::uint8_t(script[i]) & 0xC0) != 0x80;
            }
        }
        return Failure{lineEnds == LineEnds::layout
                           ? "line " + std::to_string(line) + ", character " + std::to_string(character) +
                                 ": " + why
                           : "key script, at character " + std::to_string(character) + ": " + why};
    };
    while (pos < script.size()) {
        if (lineEnds == LineEnds::layout && (script[pos] == '\n' || script[pos] == '\r')) {
            ++pos;
            continue;
        }
        if (script[pos] == '<') {
            // Tested before the search for '>', so that << is never read as the start of a name.
            if (pos + 1 < script.size() && script[pos + 1] == '<') {
                items.push_back(PressKey{bios::key::forCharacter('<')});
                pos += 2;
                continue;
            }
            // pos stays on the '<' until the item is accepted, so the faults below point at its
            // start.
            std::size_t close = script.find('>', pos);
            if (close == std::string::npos) return fail("'<' without a closing '>' (write << for a <)");
            std::string name = script.substr(pos + 1, close - pos - 1);
            // A bare "wait:" gives an empty string, not nullopt, so its own branch reports the
            // fault instead of calling the key unknown.
            auto argument = [&](const char* prefix) -> std::optional<std::string> {
                std::string p = prefix;
                if (name.compare(0, p.size(), p) != 0) return std::nullopt;
                return name.substr(p.size());
            };
            // Names match exactly, case included: <enter> is an unknown key.
            if (auto found = namedKeys().find(name); found != namedKeys().end()) {
                items.push_back(PressKey{found->second});
            } else if (name == "Ctrl-Break") {
                items.push_back(PressCtrlBreak{});
            } else if (auto seconds = argument("wait:")) {
                std::optional<double> value = numberWithin(*seconds, 0, longestSeconds);
                if (!value)
                    return fail("<wait:S> takes a number of seconds from 0 to " +
                                std::to_string(int(longestSeconds)) + ", not '" + *seconds + "'");
                items.push_back(Wait{*value});
            } else if (auto path = argument("shot:")) {
                if (path->empty()) return fail("<shot:FILE.png> needs a file name");
                items.push_back(Shot{*path});
            } else if (auto path = argument("dump:")) {
                if (path->empty()) return fail("<dump:FILE> needs a file name");
                items.push_back(Dump{*path});
            } else {
                return fail("unknown key <" + name + ">");
            }
            pos = close + 1;
            continue;
        }
        // Decoding moves pos, so the start is kept to put a fault back on the character's first
        // byte.
        std::size_t start = pos;
        auto c = bios::decodeUtf8(script, pos);
        if (!c) {
            pos = start;
            return fail("not UTF-8 text");
        }
        auto code = bios::cp437Of(*c);
        if (!code) {
            pos = start;
            return fail("a character the PC's keyboard cannot type");
        }
        items.push_back(PressKey{bios::key::forCharacter(*code)});
    }
    return items;
}

} // namespace host
