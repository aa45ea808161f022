// --video: captures decoded again with FFmpeg's libraries and held against the emulated PC they came
// from: every frame's time stamp against the retrace it was taken at, a frame against the screenshot of
// the same moment, the sound against --record's, fast against realtime, and the errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "bios/keyboard.h"
#include "bios/power_on.h"
#include "host/core/options.h"
#include "host/core/run.h"
#include "host/core/sound_record.h"
#include "host/core/wings.h"
#include "host/video/video_capture.h"
#include "intro.h"
#include "menu.h"
#include "pc/devices/devices.h"
#include "pc/devices/opl2_port.h"
#include "pc/devices/vga.h"
#include "pc/machine.h"
#include "pc_fixture.h"
#include "program.h"
#include "runtime/runtime.h"

namespace {

namespace fs = std::filesystem;

constexpr double refreshHz = 25'175'000.0 / (800 * 449); // mode 13h (pc-facts.md §1.3)

// ---- reading a capture back --------------------------------------------------------------------

struct DecodedFrame {
    double seconds; // the time stamp, as the container stores it
    int width, height;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, as pc::Frame holds them (for RGB streams)
};

struct Decoded {
    std::string videoCodec, audioCodec;
    int width = 0, height = 0;
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    AVRational sampleAspect{0, 1};
    int sampleRate = 0;
    double duration = 0; // of the whole file, seconds
    std::vector<DecodedFrame> frames;
    std::vector<std::int16_t> samples16; // FLAC
    std::size_t samples = 0;             // samples of whatever format
    double firstSoundSeconds = 0, soundSeconds = 0;
};

// Decodes every packet of every stream of `path`.
Decoded decode(const std::string& path) {
    Decoded result;
    AVFormatContext* file = nullptr;
    if (avformat_open_input(&file, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return result;
    }
    avformat_find_stream_info(file, nullptr);
    result.duration = double(file->duration) / AV_TIME_BASE;
    std::vector<AVCodecContext*> decoders(file->nb_streams, nullptr);
    for (unsigned i = 0; i < file->nb_streams; ++i) {
        const AVCodecParameters* p = file->streams[i]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(p->codec_id);
        decoders[i] = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoders[i], p);
        decoders[i]->pkt_timebase = file->streams[i]->time_base;
        decoders[i]->thread_count = 4;
        avcodec_open2(decoders[i], codec, nullptr);
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            result.videoCodec = codec->name;
            result.width = p->width;
            result.height = p->height;
            result.pixelFormat = AVPixelFormat(p->format);
            result.sampleAspect = file->streams[i]->sample_aspect_ratio;
        } else {
            result.audioCodec = codec->name;
            result.sampleRate = p->sample_rate;
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto take = [&](unsigned stream) {
        AVCodecContext* c = decoders[stream];
        const AVRational base = file->streams[stream]->time_base;
        while (avcodec_receive_frame(c, frame) == 0) {
            const double seconds = double(frame->best_effort_timestamp) * av_q2d(base);
            if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
                DecodedFrame f{seconds, frame->width, frame->height, {}};
                for (int y = 0; y < frame->height; ++y) {
                    const std::uint8_t* row = frame->data[0] + y * frame->linesize[0];
                    if (frame->format == AV_PIX_FMT_0RGB32) {
                        auto* words = reinterpret_cast<const std::uint32_t*>(row);
                        f.pixels.insert(f.pixels.end(), words, words + frame->width);
                    } else if (frame->format == AV_PIX_FMT_RGB24) { // a PNG screenshot
                        for (int x = 0; x < frame->width; ++x, row += 3)
                            f.pixels.push_back(std::uint32_t(row[0] << 16 | row[1] << 8 | row[2]));
                    }
                }
                result.frames.push_back(std::move(f));
            } else {
                if (result.samples == 0) result.firstSoundSeconds = seconds;
                if (frame->format == AV_SAMPLE_FMT_S16) {
                    auto* s = reinterpret_cast<const std::int16_t*>(frame->data[0]);
                    result.samples16.insert(result.samples16.end(), s, s + frame->nb_samples);
                }
                result.samples += std::size_t(frame->nb_samples);
                result.soundSeconds = seconds + double(frame->nb_samples) / frame->sample_rate;
            }
        }
    };
    while (av_read_frame(file, packet) >= 0) {
        avcodec_send_packet(decoders[unsigned(packet->stream_index)], packet);
        take(unsigned(packet->stream_index));
        av_packet_unref(packet);
    }
    for (unsigned i = 0; i < file->nb_streams; ++i) {
        avcodec_send_packet(decoders[i], nullptr);
        take(i);
        avcodec_free_context(&decoders[i]);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&file);
    return result;
}

// The captures and recordings go to the test's scratch directory, named by their whole path.
class VideoCaptureTest : public ScratchDirectoryTest {
  protected:
    std::string path(const char* name) const { return (directory / name).string(); }
    // The samples of a recording there, after its 44-byte header.
    std::vector<std::int16_t> wavSamples(const char* name) const {
        const std::string bytes = contents(path(name));
        std::vector<std::int16_t> samples((bytes.size() - 44) / 2);
        std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
        return samples;
    }
};

// ---- the intro, frame by frame ---------------------------------------------------------------------

// Stands where run.cpp's host stands: every retrace and raster restart to the capture, the retraces'
// ticks kept here too to hold the file against. At the first key poll 5 s into the loop the screen as
// <shot:> takes it, and again a second later with the key that ends the intro (whose mode set then
// ends that frame early).
class IntroWatcher : public pc::Host {
  public:
    explicit IntroWatcher(host::VideoCapture& capture) : capture_(capture) {}

    void retraceStarted() override {
        retraces.push_back(pc::vga().lastRetraceStart());
        capture_.retraceStarted();
    }
    void rasterRestarting() override { capture_.rasterRestarting(); }
    void keyboardIdle() override {
        if (!firstPoll) firstPoll = pc::now();
        const pc::Ticks loopTime = pc::now() - *firstPoll;
        if (shots.size() < 2 && loopTime >= pc::ticksFromSeconds(double(5 + shots.size()))) {
            shots.push_back({pc::now(), {}});
            pc::renderFrame(pc::vga(), pc::memoryBase(), pc::vga().frameNumber(pc::now()),
                            shots.back().picture);
            if (shots.size() == 2) bios::pushKey(bios::key::forCharacter('x'));
        }
    }

    struct Shot {
        pc::Ticks at;
        pc::Frame picture;
    };
    std::vector<pc::Ticks> retraces;
    std::optional<pc::Ticks> firstPoll;
    std::vector<Shot> shots;

  private:
    host::VideoCapture& capture_;
};

TEST_F(VideoCaptureTest, IntroFramesAreTheRetracesAndTheSoundIsTheRecording) {
    auto opened = host::VideoCapture::open(path("intro.mkv"), std::nullopt, {320, 200});
    ASSERT_TRUE(opened) << opened.reason();
    auto& capture = *opened;
    auto created = host::Recording::create(path("intro.wav"));
    ASSERT_TRUE(created) << created.reason();
    auto& recording = *created;
    IntroWatcher watcher(*capture);
    pc::attachHost(nullptr);
    pc::setSpeed(pc::Speed::fast);
    bios::powerOn();
    pc::opl2Port().addListener(capture.get());
    pc::opl2Port().addListener(recording.get());
    pc::attachHost(&watcher);
    EXPECT_EQ(runtime::runProgram(adintro::adintroProgram), 0);
    pc::attachHost(nullptr);
    pc::opl2Port().catchUp(pc::now());
    pc::opl2Port().removeListener(capture.get());
    pc::opl2Port().removeListener(recording.get());
    const pc::Ticks end = pc::now();
    const host::Status captured = capture->finish(), recorded = recording->finish();
    ASSERT_TRUE(captured) << captured.reason();
    ASSERT_TRUE(recorded) << recorded.reason();
    ASSERT_EQ(watcher.shots.size(), 2u);

    const Decoded d = decode(path("intro.mkv"));
    EXPECT_EQ(d.videoCodec, "ffv1");
    EXPECT_EQ(d.audioCodec, "flac");
    EXPECT_EQ(d.width, 320);
    EXPECT_EQ(d.height, 200);
    EXPECT_EQ(d.pixelFormat, AV_PIX_FMT_0RGB32);
    EXPECT_EQ(av_cmp_q(d.sampleAspect, AVRational{5, 6}), 0) << "320 x 200 shown 4:3";
    EXPECT_EQ(d.sampleRate, 49716);

    // A frame from each retrace to the next (the last to the run's end), each stamped in whole
    // milliseconds within half a millisecond of the retrace it began at.
    ASSERT_EQ(d.frames.size(), watcher.retraces.size());
    for (std::size_t i = 0; i < d.frames.size(); ++i)
        ASSERT_NEAR(d.frames[i].seconds, pc::secondsFromTicks(watcher.retraces[i]), 0.0005) << "frame " << i;
    // The file lasts to the run's end; at the VGA's 70.086 Hz (a little more in the text modes at
    // either end) that makes its length times the refresh rate in frames, give or take one.
    EXPECT_NEAR(d.duration, pc::secondsFromTicks(end), 0.001);
    EXPECT_NEAR(double(d.frames.size()), d.duration * refreshHz, 1.0);

    // A shot shows what the loop rendered after the retrace before it, which the beam draws in the
    // frame under way: the capture's frame of that moment, also when the mode set that follows the key
    // cuts that frame short. The frame before shows another picture.
    for (const IntroWatcher::Shot& shot : watcher.shots) {
        std::size_t during = 0;
        while (during + 1 < watcher.retraces.size() && watcher.retraces[during + 1] <= shot.at) ++during;
        ASSERT_EQ(d.frames[during].pixels.size(), shot.picture.pixels.size());
        EXPECT_TRUE(d.frames[during].pixels == shot.picture.pixels) << "frame " << during;
        EXPECT_FALSE(d.frames[during - 1].pixels == shot.picture.pixels) << "frame " << during - 1;
    }

    // The sound track is --record's, sample for sample, starting at the run's start.
    EXPECT_EQ(d.firstSoundSeconds, 0.0);
    EXPECT_TRUE(d.samples16 == wavSamples("intro.wav"))
        << d.samples16.size() << " samples against " << wavSamples("intro.wav").size();
}

// ---- through the host, as the programs run ------------------------------------------------------

host::Options formRun(const std::string& video, pc::Speed speed, const std::string& keys) {
    host::Options o;
    o.display = host::Display::none;
    o.audio = host::Audio::none;
    o.speed = speed;
    o.video = video;
    o.keys = keys;
    return o;
}

int runForm(const host::Options& options) {
    appform::exitRequested = false; // what the program's image starts with, left by an earlier run
    appform::menuAction = appform::actionSelect;
    return host::runOnPc(
        options,
        {.name = "appform", .description = "the VyO application form", .wings = host::screenProgramWings()},
        appform::appformProgram);
}

// The form fades its menu in, and once it waits for a key leaves by its last item: a short run.
constexpr const char* formKeys = "<Up><Enter>";

TEST_F(VideoCaptureTest, FastAndRealtimeCapturesAreTheSameBytes) {
    host::Options fast = formRun(path("fast.mkv"), pc::Speed::fast, formKeys);
    fast.record = path("fast.wav");
    ASSERT_EQ(runForm(fast), 0);
    ASSERT_EQ(runForm(formRun(path("realtime.mkv"), pc::Speed::realtime, formKeys)), 0);
    const std::string fastBytes = contents(path("fast.mkv")), realtimeBytes = contents(path("realtime.mkv"));
    EXPECT_GT(fastBytes.size(), 10'000u);
    EXPECT_TRUE(fastBytes == realtimeBytes) << fastBytes.size() << " bytes against " << realtimeBytes.size();

    const Decoded d = decode(path("fast.mkv"));
    EXPECT_EQ(d.width, 720); // the form's text, 80 cells of 9 dots by 50 rows of 8 lines
    EXPECT_EQ(d.height, 400);
    EXPECT_EQ(av_cmp_q(d.sampleAspect, AVRational{20, 27}), 0) << "720 x 400 shown 4:3";
    EXPECT_NEAR(double(d.frames.size()), d.duration * refreshHz, 1.0);
    EXPECT_TRUE(d.samples16 == wavSamples("fast.wav"));
}

// A <shot:> of a screen that stands still is the capture's frame of the same moment, pixel for pixel.
TEST_F(VideoCaptureTest, ShotOfTheMenuIsAFrame) {
    const std::string keys = "<wait:0.2><shot:" + path("menu.png") + "><wait:0.2><Up><Enter>";
    ASSERT_EQ(runForm(formRun(path("menu.mkv"), pc::Speed::fast, keys)), 0);
    const Decoded shot = decode(path("menu.png")), capture = decode(path("menu.mkv"));
    ASSERT_EQ(shot.frames.size(), 1u);
    ASSERT_EQ(shot.frames[0].pixels.size(), 720u * 400u);
    int equal = 0;
    for (const DecodedFrame& frame : capture.frames) equal += frame.pixels == shot.frames[0].pixels;
    EXPECT_GT(equal, 0) << "no frame of the capture is the shot";
    EXPECT_LT(equal, int(capture.frames.size())) << "the shell's screen came first";
}

TEST_F(VideoCaptureTest, Mp4IsH264AndAacAtTheRightLengthAndSizesAreKept) {
    ASSERT_EQ(runForm(formRun(path("form.mp4"), pc::Speed::fast, formKeys)), 0);
    host::Options sized = formRun(path("form.mkv"), pc::Speed::fast, formKeys);
    sized.videoSize = host::VideoSize{640, 480};
    ASSERT_EQ(runForm(sized), 0);
    const Decoded mp4 = decode(path("form.mp4")), mkv = decode(path("form.mkv"));
    EXPECT_EQ(mp4.videoCodec, "h264");
    EXPECT_EQ(mp4.pixelFormat, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(mp4.width, 1280);
    EXPECT_EQ(mp4.height, 960);
    EXPECT_EQ(mp4.audioCodec, "aac");
    EXPECT_EQ(mp4.sampleRate, 48000);
    EXPECT_EQ(mkv.width, 640); // --video-size: square pixels at 640 x 480
    EXPECT_EQ(mkv.height, 480);
    EXPECT_EQ(av_cmp_q(mkv.sampleAspect, AVRational{1, 1}), 0);
    EXPECT_EQ(mp4.frames.size(), mkv.frames.size());
    EXPECT_NEAR(mp4.duration, mkv.duration, 0.015);
    EXPECT_NEAR(double(mp4.samples) / 48000, mkv.duration, 0.03); // the encoder's last frame padded
    // Browsers start playing before the end arrives: the index (moov) comes before the media (mdat).
    const std::string bytes = contents(path("form.mp4"));
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
}

// A capture that cannot be written is the program's failure to make its output: a message with the
// program and the path, and EX_IOERR (74) for a run that itself went well; whether the file cannot be
// created or fills the disk in the middle of the run.
TEST_F(VideoCaptureTest, UnwritableCaptureIsAnOutputError) {
    fs::create_symlink("/dev/full", path("full.mkv"));
    for (const std::string& file : {path("missing/a.mkv"), path("full.mkv")}) {
        ::testing::internal::CaptureStderr();
        const int code = runForm(formRun(file, pc::Speed::fast, formKeys));
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 74) << file;
        EXPECT_EQ(said.rfind("appform: ", 0), 0u) << said;
        EXPECT_NE(said.find(file + ": "), std::string::npos) << said;
    }
}

// Only a program with a screen has something to capture.
TEST_F(VideoCaptureTest, SoundOnlyProgramRefusesVideo) {
    host::Options o = formRun(path("tune.mkv"), pc::Speed::fast, "");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(host::runOnPc(o, {"radplay", "a player", false}, [] {}), 2);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("radplay: --video"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("tune.mkv")));
}

// A front end asked for by name that cannot be had refuses the run (status 1) before the program
// starts; the capture opened before it, which would hold nothing, is not left behind.
TEST_F(VideoCaptureTest, AFrontEndThatCannotBeHadRefusesTheRunAndClosesTheCapture) {
    host::Options o = formRun(path("refused.mkv"), pc::Speed::fast, "");
    o.display = host::Display::terminal;
    host::Wings wings = host::screenProgramWings();
    wings.openTerminal = [](host::TerminalGraphics) -> host::OpenedFrontEnd {
        return host::Failure{"no terminal here"};
    };
    static bool ran;
    ran = false;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(
        host::runOnPc(o, {.name = "appform", .description = "a test", .wings = wings}, [] { ran = true; }),
        1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "appform: cannot use the terminal: no terminal here\n");
    EXPECT_FALSE(ran);
    EXPECT_FALSE(fs::exists(path("refused.mkv")));
}

} // namespace
