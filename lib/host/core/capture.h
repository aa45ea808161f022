// A capture of the run as the run sees it: every frame the VGA shows and the sound the FM card makes,
// timed by the emulated clock alone. The video wing makes one (FFmpeg's libraries).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/result.h"
#include "host/core/video_size.h"
#include "pc/devices/opl2_port.h"

namespace host {

enum class VideoFormat { matroska, mp4 };

// The format a capture path asks for by its ending (.mkv or .mp4, any case); nullopt for others.
std::optional<VideoFormat> videoFormatOf(std::string_view path);

class Capture : public pc::SampleSink {
  public:
    // A vertical retrace has begun (the machine's Host hook): the frame since the last one is complete.
    virtual void retraceStarted() = 0;
    // A mode set is about to restart the raster (the machine's Host hook).
    virtual void rasterRestarting() = 0;
    // On a fast run at a terminal: emulated time done and the speed on one line of stderr.
    virtual void showProgress(const char* program) = 0;
    // The run has ended: the last frame lasts until now and the file is completed. A failure names the
    // first thing that went wrong (path and reason).
    virtual Status finish() = 0;
    // The run never started (another output refused it): the file begun for it holds nothing of use
    // and goes, the path left as it was.
    virtual void discard() = 0;
};

using OpenedCapture = Result<std::unique_ptr<Capture>>;

} // namespace host
