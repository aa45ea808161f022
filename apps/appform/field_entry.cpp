// readField: one answer typed into its field, echoed where it is typed, Backspace blanking the last cell.
#include "field_entry.h"

#include "runtime/runtime.h"
#include "screen/text_screen.h"

namespace appform {

namespace {

constexpr char backspace = 8, enter = 13;

} // namespace

void readField(std::uint8_t column, std::uint8_t row, std::uint8_t maxLength, runtime::ShortString& answer) {
    screen::setCursorPos(column, row);
    answer.clear();
    std::uint8_t count = 0;
    char key;
    do {
        key = runtime::readKey();
        if (key == backspace) {
            if (count > 0) --count;
            answer.dropLast();
            screen::setCursorPos(std::uint8_t(column + count), row);
            runtime::write(' ');
            screen::setCursorPos(std::uint8_t(column + count), row);
        } else {
            // Enter is echoed and kept like any other key: the console takes it as a carriage return.
            screen::setCursorPos(std::uint8_t(column + count), row);
            runtime::write(key);
            answer.append(key);
            ++count;
        }
    } while (key != enter && count != maxLength);
}

} // namespace appform
