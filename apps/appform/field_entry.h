// Reading one answer into a fixed field of a form screen: echo at the field, Backspace takes back the
// last character, Enter or a full field ends the entry.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

namespace appform {

void readField(std::uint8_t column, std::uint8_t row, std::uint8_t maxLength, runtime::ShortString& answer);

} // namespace appform
