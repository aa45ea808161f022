// --video=FILE: a capture of the run, every frame the VGA shows and the sound the FM card makes, timed
// by the emulated clock alone (so a fast run and a realtime run make the same file). Written with
// FFmpeg's libraries; the format follows the file name:
//   .mkv  FFV1, lossless, at the picture's own size (or --video-size), the 4:3 display aspect in the
//         stream, and FLAC at the chip's 49,716 Hz, the same samples --record writes; bit-exact mode
//         throughout, so that the same run gives the same bytes
//   .mp4  H.264 (yuv420p, CRF 18, preset superfast) at 1280 x 960 (or --video-size), AAC at 48 kHz,
//         the moov atom first so that browsers play it while it loads
// A frame is what the monitor showed from one vertical retrace to the next, stamped with the tick the
// first began at; its picture is the video memory as the second begins, when the beam has drawn every
// line of it (so a <shot:> taken during a frame is that frame's picture). A sample is stamped with its
// index on the chip's clock (288 ticks a sample). Encoding runs on a worker thread behind a short
// queue: when the encoder falls behind, the queue fills and the emulation waits, so no frame is ever
// dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/capture.h"
#include "host/core/result.h"
#include "host/core/video_size.h"
#include "pc/devices/opl2_port.h"
#include "pc/devices/vga_render.h"

namespace host {

class VideoCapture final : public Capture {
  public:
    // Opens `path` and writes its header, so that a file that cannot be written is known before the
    // run. `size` is --video-size; without it a .mkv keeps `picture` (the program's own picture size:
    // a video track has one frame size, and frames of another mode are scaled to it the sharp way).
    static Result<std::unique_ptr<VideoCapture>> open(const std::string& path, std::optional<VideoSize> size,
                                                      VideoSize picture);
    ~VideoCapture() override;
    VideoCapture(const VideoCapture&) = delete;
    VideoCapture& operator=(const VideoCapture&) = delete;

    // A vertical retrace has begun (the machine's Host hook): the frame since the last one is complete.
    // Waits while the worker's queue is full.
    void retraceStarted() override;
    // A mode set is about to restart the raster (the machine's Host hook): the frame under way keeps
    // the old mode's picture, the last the beam drew before the monitor lost it.
    void rasterRestarting() override;
    // The FM card's samples, from power-on, as --record takes them.
    void takeSamples(const std::int16_t* samples, std::size_t count) override;
    // On a fast run at a terminal: emulated time done and the speed on one line of stderr, rewritten
    // as the capture goes on and cleared at the end.
    void showProgress(const char* program) override;

    // The run has ended: the last frame lasts until now, the encoders are drained and the file
    // completed and put in place. A failure names the first thing that went wrong (path and reason)
    // and leaves the path as it was.
    Status finish() override;
    void discard() override;

    struct Encoding;

  private:
    explicit VideoCapture(std::unique_ptr<Encoding> encoding);
    // The frame from the last retrace until `until`, with the picture as it stands now.
    void endFrame(pc::Ticks until, bool last);
    void renderPicture(pc::Ticks at, pc::Frame& picture); // into a spare buffer when there is one
    void reportProgress(pc::Ticks now);
    // The last frame ended and the worker done with the file; false when anything failed.
    bool complete();

    std::unique_ptr<Encoding> encoding_;
    std::vector<std::int16_t> sound_; // samples not yet passed to the worker
    const char* progressProgram_ = nullptr;
    double progressStartWall_ = 0, lastProgressWall_ = 0;
    bool progressShown_ = false;
    std::optional<pc::Ticks> frameStart_; // the retrace the frame under way began at
    std::optional<pc::Frame> cutShort_;   // its picture, when a mode set ended it early
    bool finished_ = false;
};

// The capture for a run (host/core/wings.h), or why it cannot be made.
OpenedCapture openCapture(const std::string& path, std::optional<VideoSize> size, VideoSize picture);

} // namespace host
