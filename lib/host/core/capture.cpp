// The capture formats, as a path asks for them.
#include "host/core/capture.h"

#include <algorithm>
#include <cctype>

namespace host {

// Compares the path's tail with each known ending and folds only the path's letters to lower case,
// so the endings passed in must be lower case already.
std::optional<VideoFormat> videoFormatOf(std::string_view path) {
    auto endsWith = [&](std::string_view ending) {
        // A bare ".mp4" has no name before its ending and is refused.
        if (path.size() <= ending.size()) return false;
        std::string_view tail = path.substr(path.size() - ending.size());
        return std::equal(tail.begin(), tail.end(), ending.begin(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    if (endsWith(".mkv")) return VideoFormat::matroska;
    if (endsWith(".mp4")) return VideoFormat::mp4;
    return std::nullopt;
}

} // namespace host
