// What a terminal sends comes from outside: key presses, pastes and the terminal's answers to the
// graphics questions, in reads cut anywhere. Any bytes must decode to keys the PC has, and the same keys
// and answers however the reads cut them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/terminal/graphics_query.h"
#include "host/terminal/terminal_input.h"

namespace {

std::vector<host::KeyAction> keysOf(std::string_view bytes, std::size_t cut) {
    host::tty::InputDecoder decoder;
    std::vector<host::KeyAction> keys;
    decoder.feed(bytes.substr(0, cut), keys);
    decoder.feed(bytes.substr(cut), keys);
    decoder.flush(keys);
    return keys;
}

host::tty::GraphicsAnswers answersOf(std::string_view bytes, std::size_t cut) {
    host::tty::AnswerReader reader;
    reader.feed(bytes.substr(0, cut));
    reader.feed(bytes.substr(cut));
    return reader.answers();
}

bool same(const host::tty::GraphicsAnswers& a, const host::tty::GraphicsAnswers& b) {
    return a.attributesAnswered == b.attributesAnswered && a.sixel == b.sixel && a.kitty == b.kitty &&
           a.cellWidth == b.cellWidth && a.cellHeight == b.cellHeight &&
           a.colourRegisters == b.colourRegisters && a.sixelWidth == b.sixelWidth &&
           a.sixelHeight == b.sixelHeight;
}

} // namespace

// The first byte says where the second read begins; the rest is what the terminal sent.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = data[0] % (bytes.size() + 1);

    const std::vector<host::KeyAction> whole = keysOf(bytes, bytes.size());
    if (keysOf(bytes, cut) != whole) std::abort();
    for (const host::KeyAction& key : whole)
        if (key.kind == host::KeyAction::Kind::none ||
            (key.kind == host::KeyAction::Kind::pushKey && key.keyWord == 0))
            std::abort();

    const host::tty::GraphicsAnswers answers = answersOf(bytes, bytes.size());
    if (!same(answersOf(bytes, cut), answers)) std::abort();
    if (answers.cellWidth < 0 || answers.cellHeight < 0 || answers.colourRegisters < 0 ||
        answers.sixelWidth < 0 || answers.sixelHeight < 0)
        std::abort();
    return 0;
}
