// The terminal's keyboard: what the bytes a terminal sends mean, in the key map's terms, and reading them
// as they come.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/key_map.h"

namespace host::tty {

// Turns the bytes a terminal sends for key presses (UTF-8 text, control codes, escape sequences) into
// the PC's keys (Ctrl-Z, the
// terminal's suspend character, as the suspend action: no key for the PC). A sequence cut off at the end of
// what arrived waits for the rest: the Esc key is a lone ESC byte, told apart from the start of a sequence
// only by nothing following it in time.
//
// A terminal's answers to questions (control strings such as kitty's ESC _ G ... ESC \, and control
// sequences with a private parameter such as the device attributes' ESC [ ? 62 ; 4 c) type nothing.
//
// A paste comes between the bracketed-paste markers ESC [ 200 ~ and ESC [ 201 ~ (the terminal sends
// them once asked to with ESC [ ? 2004 h). The markers type nothing; inside them a line end (CR, LF or
// CR LF) is one Enter, and Ctrl-C and Ctrl-Z are pasted text, not commands, so they are dropped.
class InputDecoder {
  public:
    void feed(std::string_view bytes, std::vector<KeyAction>& out);
    // Nothing more came in time: what waits is taken as it stands (a lone ESC is the Esc key).
    void flush(std::vector<KeyAction>& out);
    bool waiting() const { return !pending_.empty(); }

  private:
    // Decodes one key at text[pos]; false when the text ends inside it.
    bool decodeOne(std::string_view text, std::size_t& pos, std::vector<KeyAction>& out);
    std::string pending_;
    bool pasting_ = false;
    bool pastedCr_ = false; // the last pasted byte was CR: an LF right after it ends the same line
};

// How long a lone ESC waits for the rest of a sequence before it counts as the Esc key.
inline constexpr auto escapeTimeout = std::chrono::milliseconds(40);

// The keys standard input holds, read without waiting (the terminal set to VMIN 0, VTIME 0) and
// decoded; a sequence cut off waits for its rest until escapeTimeout passes with nothing more.
class TerminalKeys {
  public:
    void read(std::vector<KeyAction>& out);
    // Bytes that someone read from stdin first (the terminal's answers to a question, and what was
    // typed meanwhile), decoded with the next read.
    void readAhead(std::string_view bytes) { ahead_.append(bytes); }

  private:
    InputDecoder decoder_;
    std::string ahead_;
    std::chrono::steady_clock::time_point waitingSince_{};
};

} // namespace host::tty
