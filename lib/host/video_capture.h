// --video=FILE: a capture of the run, every frame the VGA shows and the sound the FM card makes, timed
// by the emulated clock alone (so a fast run and a realtime run make the same file). Written with
// FFmpeg's libraries; the format follows the file name:
//   .mkv  FFV1, lossless, at the picture's own size (or --video-size), the 4:3 display aspect in the
//         stream, and FLAC at the chip's 49,716 Hz, the same samples --record writes; bit-exact mode
//         throughout, so that the same run gives the same bytes
//   .mp4  H.264 (yuv420p, CRF 18) at 1280 x 960 (or --video-size), AAC at 48 kHz, the moov atom first
//         so that browsers play it while it loads
// Each frame is stamped with the emulated tick its vertical retrace began at; a sample with its index
// on the chip's clock (288 ticks a sample). Encoding runs on a worker thread behind a short queue: when
// the encoder falls behind, the queue fills and the emulation waits, so no frame is ever dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/ac_coupling.h"
#include "host/video_size.h"
#include "pc/devices/opl2_port.h"
#include "pc/devices/vga_render.h"

namespace host {

enum class VideoFormat { matroska, mp4 };

// The format a capture path asks for by its ending (.mkv or .mp4, any case); nullopt for others.
std::optional<VideoFormat> videoFormatOf(std::string_view path);

class VideoCapture final : public pc::SampleSink {
  public:
    // Opens `path` and writes its header, so that a file that cannot be written is known before the
    // run. `size` is --video-size; without it a .mkv keeps `picture` (the program's own picture size:
    // a video track has one frame size, and frames of another mode are scaled to it the sharp way).
    static std::unique_ptr<VideoCapture> open(const std::string& path, std::optional<VideoSize> size,
                                              VideoSize picture, std::string* error);
    ~VideoCapture() override;
    VideoCapture(const VideoCapture&) = delete;
    VideoCapture& operator=(const VideoCapture&) = delete;

    // A picture buffer to render the next frame into (one the worker is done with, when there is one).
    pc::Frame spareFrame();
    // The picture shown from `shownFrom` (a retrace's start) until the next frame. Waits while the
    // queue is full.
    void addFrame(pc::Frame&& picture, pc::Ticks shownFrom);
    // The FM card's samples, from power-on, through the card's output stage as --record takes them.
    void takeSamples(const std::int16_t* samples, std::size_t count) override;
    // On a fast run at a terminal: emulated time done and the speed on one line of stderr, rewritten
    // as the capture goes on and cleared at the end.
    void showProgress(const char* program);

    // The run ended at `end`: the last frame lasts until then, the encoders are drained and the file
    // completed. False, with the first thing that went wrong (path and reason), if anything did.
    bool finish(pc::Ticks end, std::string* error);

  private:
    struct Encoding;
    explicit VideoCapture(std::unique_ptr<Encoding> encoding);
    void passOn(pc::Frame&& picture, pc::Ticks shownFrom, bool last);
    void reportProgress(pc::Ticks now);

    std::unique_ptr<Encoding> encoding_;
    AcCoupling output_;
    std::vector<std::int16_t> sound_; // filtered samples not yet passed to the worker
    const char* progressProgram_ = nullptr;
    double progressStartWall_ = 0, lastProgressWall_ = 0;
    bool progressShown_ = false;
    pc::Ticks lastShownFrom_ = 0;
    bool finished_ = false;
};

} // namespace host
