// Asking the terminal about its pictures and reading its answers.
#include "host/terminal/graphics_query.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>
#include <vector>

#include "host/terminal/terminal_output.h"

namespace host::tty {

namespace {

constexpr char esc = '\x1b';
// More than any answer: a longer sequence is not one, and what waits for its end is dropped.
constexpr std::size_t longestAnswer = 4096;
// The kitty query's image number; its answer names it.
constexpr std::string_view kittyQueryAnswer = "\x1b_Gi=31;";

// The numbers of a parameter string "1;2;3" (an empty one is 0); none at all when a parameter is more
// than digits (a sign, another character), which no terminal's answer has: such an answer is not taken.
std::vector<int> parameters(std::string_view text) {
    std::vector<int> numbers;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = std::min(text.find(';', at), text.size());
        int n = 0;
        if (text.substr(at, end - at).find_first_not_of("0123456789") != std::string_view::npos) return {};
        std::from_chars(text.data() + at, text.data() + end, n);
        numbers.push_back(n);
        if (end == text.size()) return numbers;
        at = end + 1;
    }
}

// Where the sequence starting with ESC at `at` ends (one past it); 0 when `text` ends inside it.
std::size_t sequenceEnd(std::string_view text, std::size_t at) {
    if (at + 1 >= text.size()) return 0;
    const char kind = text[at + 1];
    if (kind == '[') { // CSI: parameter and intermediate bytes, one final byte
        for (std::size_t i = at + 2; i < text.size(); ++i)
            if (std::uint8_t(text[i]) >= 0x40 && std::uint8_t(text[i]) <= 0x7E) return i + 1;
        return 0;
    }
    if (kind == '_' || kind == 'P' || kind == ']') { // APC, DCS, OSC: up to ST (or BEL for OSC)
        for (std::size_t i = at + 2; i < text.size(); ++i) {
            if (text[i] == '\a' && kind == ']') return i + 1;
            if (text[i] == esc && i + 1 < text.size() && text[i + 1] == '\\') return i + 2;
            if (text[i] == esc && i + 1 == text.size()) return 0;
        }
        return 0;
    }
    return at + 2; // ESC and one more: not an answer
}

} // namespace

std::string_view graphicsQuestions() {
    // kitty: is a 1 x 1 RGB image sent in place (t=d) one it would take (a=q: checked, not kept)?
    // CSI 16 t: the cell's size in pixels. XTSMGRAPHICS: sixel's colour registers (1) and largest
    // image (2), as they stand. DA1: the device attributes.
    return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
           "\x1b[16t"
           "\x1b[?1;1;0S\x1b[?2;1;0S"
           "\x1b[c";
}

void AnswerReader::feed(std::string_view bytes) {
    pending_.append(bytes);
    const std::string_view text = pending_;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] != esc) {
            ++at;
            continue;
        }
        const std::size_t end = sequenceEnd(text, at);
        if (end == 0) break;
        take(text.substr(at, end - at));
        at = end;
    }
    pending_.erase(0, at);
    if (pending_.size() > longestAnswer) pending_.clear();
}

void AnswerReader::take(std::string_view s) {
    if (s.starts_with(kittyQueryAnswer)) {
        answers_.kitty = s.substr(kittyQueryAnswer.size()).starts_with("OK");
        return;
    }
    if (!s.starts_with("\x1b[") || s.size() < 3) return;
    const char final = s.back();
    const std::string_view body = s.substr(2, s.size() - 3);
    if (final == 'c' && body.starts_with('?')) { // DA1: ESC [ ? class ; attribute ... c
        answers_.attributesAnswered = true;
        const std::vector<int> attributes = parameters(body.substr(1));
        for (std::size_t i = 1; i < attributes.size(); ++i)
            if (attributes[i] == 4) answers_.sixel = true;
    } else if (final == 't') { // ESC [ 6 ; height ; width t
        const std::vector<int> p = parameters(body);
        if (p.size() == 3 && p[0] == 6 && p[1] > 0 && p[2] > 0) {
            answers_.cellHeight = p[1];
            answers_.cellWidth = p[2];
        }
    } else if (final == 'S' && body.starts_with('?')) { // ESC [ ? item ; status ; value... S
        const std::vector<int> p = parameters(body.substr(1));
        if (p.size() >= 3 && p[1] == 0) {
            if (p[0] == 1) answers_.colourRegisters = p[2];
            if (p[0] == 2 && p.size() == 4) {
                answers_.sixelWidth = p[2];
                answers_.sixelHeight = p[3];
            }
        }
    }
}

bool underMultiplexer() {
    for (const char* name : {"TMUX", "STY", "ZELLIJ"})
        if (const char* value = std::getenv(name); value && *value) return true;
    const char* term = std::getenv("TERM");
    const std::string_view type = term ? term : "";
    return type.starts_with("screen") || type.starts_with("tmux");
}

PixelProtocol chooseProtocol(TerminalGraphics asked, const GraphicsAnswers& answers, bool multiplexer) {
    switch (asked) {
    case TerminalGraphics::kitty: return PixelProtocol::kitty;
    case TerminalGraphics::sixel: return PixelProtocol::sixel;
    case TerminalGraphics::blocks: return PixelProtocol::none;
    case TerminalGraphics::automatic: break;
    }
    if (answers.cellWidth <= 0 || answers.cellHeight <= 0) return PixelProtocol::none;
    if (answers.kitty && !multiplexer) return PixelProtocol::kitty;
    constexpr int dacColours = 256;
    if (answers.sixel && (answers.colourRegisters == 0 || answers.colourRegisters >= dacColours))
        return PixelProtocol::sixel;
    return PixelProtocol::none;
}

GraphicsAnswers askTerminal(std::chrono::milliseconds timeout, std::string& read) {
    const std::int64_t deadline = monotonicMilliseconds() + timeout.count();
    const std::string_view questions = graphicsQuestions();
    writeWithin(questions.data(), questions.size(), deadline);
    AnswerReader reader;
    char buffer[512];
    while (!reader.answers().attributesAnswered) {
        const std::int64_t left = deadline - monotonicMilliseconds();
        if (left <= 0) break;
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&in, 1, int(left));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // the terminal is gone
        read.append(buffer, std::size_t(n));
        reader.feed(std::string_view(buffer, std::size_t(n)));
    }
    return reader.answers();
}

} // namespace host::tty
