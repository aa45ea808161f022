// The frame size of a video capture, as --video-size gives it and the scaler takes it.
#pragma once

namespace host {

struct VideoSize {
    int width = 0, height = 0;
    friend bool operator==(VideoSize, VideoSize) = default;
};

} // namespace host
