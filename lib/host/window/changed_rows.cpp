// Which rows of a picture differ from the one shown before it.
#include "host/window/changed_rows.h"

#include <cstring>

namespace host::window {

// Trims matching rows from the top, then from the bottom, so matching rows between two changes
// stay in: changes in rows 3 and 9 give {3, 10}.
RowSpan changedRows(const pc::Frame& shown, const pc::Frame& next) {
    // The row comparison reads both pictures at the same offsets, which needs equal sizes.
    if (shown.width != next.width || shown.height != next.height) return {0, next.height};
    const std::size_t rowBytes = std::size_t(next.width) * sizeof(std::uint32_t);
    auto same = [&](int row) {
        const std::size_t at = std::size_t(row) * std::size_t(next.width);
        return std::memcmp(shown.pixels.data() + at, next.pixels.data() + at, rowBytes) == 0;
    };
    RowSpan span{0, next.height};
    while (!span.empty() && same(span.first)) ++span.first;
    while (!span.empty() && same(span.end - 1)) --span.end;
    // Equal 400-row pictures end the trimming at {400, 400}, returned as {0, 0}.
    return span.empty() ? RowSpan{} : span;
}

} // namespace host::window
