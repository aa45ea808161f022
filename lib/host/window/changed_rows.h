// Which rows of a picture differ from the one shown before it, so that only those are scaled and
// uploaded again: a blinking cursor or a menu's moving bar touches a few rows of a still screen.
#pragma once

#include "pc/devices/vga_render.h"

namespace host::window {

// Rows [first, end) of a picture.
struct RowSpan {
    int first = 0, end = 0;
    bool empty() const { return end <= first; }
    int size() const { return empty() ? 0 : end - first; }
    friend bool operator==(RowSpan, RowSpan) = default;
};

// The rows of `next` from its first that differs from `shown` to its last that does (empty when the two
// are the same picture); all of them when the sizes differ.
RowSpan changedRows(const pc::Frame& shown, const pc::Frame& next);

} // namespace host::window
