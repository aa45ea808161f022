// The terminal's keyboard: the bytes a terminal sends for key presses as the PC's keys, read as they come.
#include "host/terminal/terminal_input.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <utility>

#include "bios/cp437.h"
#include "bios/keyboard.h"

namespace host::tty {

namespace {

constexpr char esc = '\x1b';

KeyAction keyOf(std::uint16_t keyWord) {
    return pushKey(keyWord);
}

// The key a control code or a character types. 0 when it types nothing the PC has a key for.
std::uint16_t keyWordOfCharacter(char32_t c) {
    switch (c) {
    case 0x7F:
    case 0x08: return bios::key::backspace; // terminals differ in what their Backspace sends
    case '\r':
    case '\n': return bios::key::enter;
    case '\t': return bios::key::tab;
    case 0x00: return 0; // Ctrl-Space: no character on the PC's keyboard
    default: return keyForText(c);
    }
}

std::uint16_t keyWordOfFinal(char final) {
    switch (final) {
    case 'A': return bios::key::up;
    case 'B': return bios::key::down;
    case 'C': return bios::key::right;
    case 'D': return bios::key::left;
    case 'H': return bios::key::home;
    case 'F': return bios::key::end;
    case 'P': return bios::key::function(1);
    case 'Q': return bios::key::function(2);
    case 'R': return bios::key::function(3);
    case 'S': return bios::key::function(4);
    case 'Z': return bios::key::shiftTab;
    case 'M': return bios::key::enter; // keypad Enter in application mode
    default: return 0;
    }
}

// ESC [ n ~, the VT220 way of sending the editing and function keys.
std::uint16_t keyWordOfTilde(int n) {
    switch (n) {
    case 1:
    case 7: return bios::key::home;
    case 2: return bios::key::insert;
    case 3: return bios::key::del;
    case 4:
    case 8: return bios::key::end;
    case 5: return bios::key::pageUp;
    case 6: return bios::key::pageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return bios::key::function(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return bios::key::function(n - 11);
    default: return 0;
    }
}

// ESC and one of these begin a control string, which runs to ST (ESC \\; OSC also to BEL): the device
// control string, application program command, operating system command, privacy message and start of
// string. Terminals send them as answers, never for a key.
bool isStringIntroducer(char c) {
    return c == 'P' || c == '_' || c == ']' || c == '^' || c == 'X';
}
// Longer than any answer a terminal gives: a control string that has not ended by then is dropped.
constexpr std::size_t longestString = 4096;

int utf8Length(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0; // a stray continuation byte or worse
}

} // namespace

bool InputDecoder::decodeOne(std::string_view text, std::size_t& pos, std::vector<KeyAction>& out) {
    const std::size_t size = text.size();
    const std::uint8_t first = std::uint8_t(text[pos]);
    const bool afterCr = std::exchange(pastedCr_, false);
    if (pasting_ && first != std::uint8_t(esc)) {
        pastedCr_ = first == '\r';
        if ((first == '\n' && afterCr) || first == 0x03 || first == 0x1A) {
            ++pos;
            return true;
        }
    }
    if (first == 0x03) { // ISIG is off, so Ctrl-C arrives as its byte: the PC's Ctrl-Break
        out.push_back({KeyAction::Kind::ctrlBreak});
        ++pos;
        return true;
    }
    if (first == 0x1A) { // and Ctrl-Z as its byte: the terminal's suspend
        out.push_back({KeyAction::Kind::suspend});
        ++pos;
        return true;
    }
    if (first != std::uint8_t(esc)) {
        int length = utf8Length(first);
        if (length == 0) {
            ++pos; // not a character: dropped
            return true;
        }
        if (pos + std::size_t(length) > size) return false;
        std::string one(text.substr(pos, std::size_t(length)));
        std::size_t at = 0;
        auto c = bios::decodeUtf8(one, at);
        pos += std::size_t(length);
        if (c) {
            if (std::uint16_t word = keyWordOfCharacter(*c)) out.push_back(keyOf(word));
        }
        return true;
    }

    if (pos + 1 >= size) return false; // ESC alone so far: Esc, or the start of a sequence
    const char second = text[pos + 1];
    if (second == 'O') { // SS3: one final byte
        if (pos + 2 >= size) return false;
        if (std::uint16_t word = keyWordOfFinal(text[pos + 2])) out.push_back(keyOf(word));
        pos += 3;
        return true;
    }
    if (isStringIntroducer(second)) { // a terminal's answer (DCS, APC, OSC, PM, SOS): types nothing
        for (std::size_t at = pos + 2; at < size; ++at) {
            if (text[at] == '\a' && second == ']') {
                pos = at + 1;
                return true;
            }
            if (text[at] != esc) continue;
            if (at + 1 >= size) return false;
            pos = text[at + 1] == '\\' ? at + 2 : at; // ST, or another sequence that cuts it short
            return true;
        }
        if (size - pos > longestString) pos = size; // no answer is this long: not one, dropped
        return pos == size;
    }
    if (second == '[') {
        std::size_t at = pos + 2;
        // A private parameter string (ESC [ ? ... c, the device attributes) is an answer, never a key.
        if (at < size && text[at] >= '<' && text[at] <= '?') {
            while (at < size && std::uint8_t(text[at]) >= 0x20 && std::uint8_t(text[at]) <= 0x3F) ++at;
            if (at >= size) return false;
            pos = std::uint8_t(text[at]) >= 0x40 && std::uint8_t(text[at]) <= 0x7E ? at + 1 : at;
            return true;
        }
        if (at < size && text[at] == '[') { // the Linux console's F1-F5: ESC [ [ A..E
            if (at + 1 >= size) return false;
            char final = text[at + 1];
            if (final >= 'A' && final <= 'E') out.push_back(keyOf(bios::key::function(final - 'A' + 1)));
            pos = at + 2;
            return true;
        }
        // CSI: parameter bytes, intermediate bytes, one final byte.
        int firstParameter = 0;
        bool inFirst = true;
        while (at < size && std::uint8_t(text[at]) >= 0x30 && std::uint8_t(text[at]) <= 0x3F) {
            char c = text[at++];
            if (c >= '0' && c <= '9' && inFirst)
                firstParameter = std::min(firstParameter * 10 + (c - '0'), 9999);
            else
                inFirst = false;
        }
        while (at < size && std::uint8_t(text[at]) >= 0x20 && std::uint8_t(text[at]) <= 0x2F) ++at;
        if (at >= size) return false;
        const std::uint8_t final = std::uint8_t(text[at]);
        if (final < 0x40 || final > 0x7E) { // broken off: drop what was read, go on from the odd byte
            pos = at;
            return true;
        }
        if (final == '~' && (firstParameter == 200 || firstParameter == 201)) { // a paste's markers
            pasting_ = firstParameter == 200;
            pos = at + 1;
            return true;
        }
        std::uint16_t word = final == '~' ? keyWordOfTilde(firstParameter) : keyWordOfFinal(char(final));
        if (word) out.push_back(keyOf(word)); // modifiers (ESC [ 1 ; 5 A) are not the PC's to see
        pos = at + 1;
        return true;
    }
    // ESC before anything else is the Esc key pressed just before it.
    out.push_back(keyOf(bios::key::escape));
    ++pos;
    return true;
}

void InputDecoder::feed(std::string_view bytes, std::vector<KeyAction>& out) {
    pending_.append(bytes);
    std::string_view text = pending_;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!decodeOne(text, pos, out)) break;
    }
    pending_.erase(0, pos);
}

void InputDecoder::flush(std::vector<KeyAction>& out) {
    if (pending_.empty()) return;
    if (pending_[0] == esc) {
        const bool privateSequence =
            pending_.size() > 2 && pending_[1] == '[' && pending_[2] >= '<' && pending_[2] <= '?';
        if ((pending_.size() > 2 && isStringIntroducer(pending_[1])) ||
            privateSequence) { // an answer cut off
            pending_.clear();
            return;
        }
        out.push_back(keyOf(bios::key::escape));
        // ESC [ or ESC O alone: Esc followed by that character, as typed.
        std::string rest = pending_.substr(1);
        pending_.clear();
        if (rest.size() == 1) {
            if (std::uint16_t word = keyWordOfCharacter(char32_t(std::uint8_t(rest[0]))))
                out.push_back(keyOf(word));
        }
        return;
    }
    pending_.clear(); // an unfinished UTF-8 character: nothing to type
}

void TerminalKeys::read(std::vector<KeyAction>& out) {
    const auto now = std::chrono::steady_clock::now();
    bool arrived = !ahead_.empty();
    if (arrived) {
        decoder_.feed(ahead_, out);
        ahead_.clear();
    }
    char buffer[512];
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer); // VMIN 0, VTIME 0: never blocks
        if (n > 0) {
            decoder_.feed(std::string_view(buffer, std::size_t(n)), out);
            arrived = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (arrived) {
        waitingSince_ = now;
    } else if (decoder_.waiting() && now - waitingSince_ >= escapeTimeout) {
        decoder_.flush(out);
    }
}

} // namespace host::tty
