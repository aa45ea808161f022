// Which pictures the terminal shows, found by asking it as terminal programs do: the kitty graphics
// protocol's query, the primary device attributes (attribute 4 is sixel), the size of a character cell
// in pixels and sixel's colour registers and largest image. Its answers are read here, off the keyboard's
// bytes, and never reach the program.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "host/core/options.h"

namespace host::tty {

enum class PixelProtocol { none, kitty, sixel }; // none: text and half blocks

// What the terminal answered; zero where it did not say.
struct GraphicsAnswers {
    bool attributesAnswered = false; // the device attributes, asked last: once they are in, all are
    bool sixel = false;
    bool kitty = false;
    int cellWidth = 0, cellHeight = 0;
    int colourRegisters = 0;
    int sixelWidth = 0, sixelHeight = 0; // the largest image it takes
};

// The questions, to be written at once: every terminal answers the device attributes, and answers in
// the order asked, so that answer says the others are in or will not come.
std::string_view graphicsQuestions();

// Reads the answers out of what the terminal sends, sequence by sequence; a sequence cut off waits for
// its rest, and anything else (a key typed meanwhile) is passed over.
class AnswerReader {
  public:
    void feed(std::string_view bytes);
    const GraphicsAnswers& answers() const { return answers_; }

  private:
    void take(std::string_view sequence);
    std::string pending_;
    GraphicsAnswers answers_;
};

// The protocol --terminal-graphics asks for, or for `automatic` the one the answers offer: kitty, else
// sixel with registers for the DAC's 256 colours (or none said), else none. Neither without the cell
// size, which places the picture; and kitty not under a multiplexer (tmux, screen), which would not
// know the image is there, while sixel there is the multiplexer's own answer.
PixelProtocol chooseProtocol(TerminalGraphics asked, const GraphicsAnswers& answers, bool multiplexer);

// Whether TMUX, STY or ZELLIJ is set or TERM names screen or tmux.
bool underMultiplexer();

// How long the terminal gets to answer: a local one takes a few milliseconds, one over a network a
// round trip.
inline constexpr auto answerTimeout = std::chrono::milliseconds(300);

// Asks the terminal on stdout and reads stdin (in raw mode, VMIN 0) until it has answered the device
// attributes or `timeout` has passed. Every byte read is appended to `read`, for the keyboard's decoder,
// which types none of the answers either.
GraphicsAnswers askTerminal(std::chrono::milliseconds timeout, std::string& read);

} // namespace host::tty
