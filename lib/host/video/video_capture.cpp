// The capture's encoders and muxer (libavcodec, libavformat, libswresample) and the worker thread that
// drives them. Everything the encoders see is a function of emulated time: frames stamped with their
// retrace's tick, sound cut into the encoder's fixed frame size by sample index, whatever sizes the
// card's blocks came in. With bit-exact encoders and muxer and fixed slice threading the bytes are
// therefore the same however fast the run went.
#include "host/video/video_capture.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "host/core/output_file.h"
#include "host/video/video_scale.h"
#include "pc/devices/devices.h"
#include "pc/devices/opl2.h"
#include "pc/devices/vga.h"

namespace host {

namespace {

// Emulated time in FFmpeg's terms: a tick of the crystal (11 / 157,500,000 s), and a sample of the
// chip (288 ticks, 11 / 546,875 s; the chip's rate of 49,716 Hz is this, rounded).
constexpr AVRational tickBase{int(pc::crystalDenominator), int(pc::crystalNumerator)};
static_assert(pc::crystalNumerator % pc::Opl2Port::ticksPerSample == 0);
constexpr AVRational chipSampleBase{int(pc::crystalDenominator),
                                    int(pc::crystalNumerator / pc::Opl2Port::ticksPerSample)};

// For .mp4 the chip's samples become 48 kHz ones at the exact ratio of the two clocks: 546,875 / 11
// Hz to 48,000 Hz is 546,875 to 528,000, whole numbers the resampler takes as they are.
constexpr int mp4SampleRate = 48'000;
constexpr int resampleIn = chipSampleBase.den, resampleOut = mp4SampleRate * chipSampleBase.num;

constexpr VideoSize mp4DefaultSize{1280, 960};
constexpr std::size_t queueFrames = 8; // the worker's backlog before the emulation waits for it

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

struct VideoCapture::Encoding {
    std::string path;
    VideoFormat format = VideoFormat::matroska;
    AVFormatContext* muxer = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    std::unique_ptr<SharpScaler> scaler;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr; // sound ready for the encoder, in its own sample format
    std::int64_t soundPts = 0;   // the next audio frame's first sample
    std::map<std::int64_t, std::int64_t> frameLengths; // video pts to duration, for the packets
    std::optional<OutputFile> file; // what the muxer writes to, put in place when the capture is complete
    std::string error;              // the first failure; nothing more is encoded after it

    // The worker's queue: a frame with the sound made up to its end.
    struct Item {
        pc::Frame frame; // none: the frame had no picture of its own to show
        pc::Ticks shownFrom = 0, shownUntil = 0;
        std::vector<std::int16_t> sound;
        bool last = false; // the end of the run
    };
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Item> queue;
    std::vector<pc::Frame> spare;
    std::thread worker;

    ~Encoding() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        swr_free(&resampler);
        if (fifo) av_audio_fifo_free(fifo);
        if (muxer) {
            if (muxer->pb) avio_closep(&muxer->pb);
            avformat_free_context(muxer);
        }
    }

    bool fail(const std::string& what, int code) {
        if (error.empty()) error = path + ": " + what + (code ? ": " + avError(code) : "");
        return false;
    }

    // ---- set-up (on the PC's thread, before the run) --------------------------------------------

    AVCodecContext* openEncoder(const char* name, const std::function<void(AVCodecContext*)>& settings,
                                AVDictionary** options) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (!codec) {
            fail(std::string("this FFmpeg has no ") + name + " encoder", 0);
            return nullptr;
        }
        AVCodecContext* context = avcodec_alloc_context3(codec);
        if (!context) {
            fail("out of memory", AVERROR(ENOMEM));
            return nullptr;
        }
        context->flags |= AV_CODEC_FLAG_BITEXACT;
        if (muxer->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        settings(context);
        if (int code = avcodec_open2(context, codec, options); code < 0) {
            avcodec_free_context(&context);
            fail(std::string("cannot open the ") + name + " encoder", code);
            return nullptr;
        }
        return context;
    }

    AVStream* addStream(AVCodecContext* context, AVRational timeBase) {
        AVStream* stream = avformat_new_stream(muxer, nullptr);
        if (!stream) return nullptr;
        stream->time_base = timeBase;
        stream->sample_aspect_ratio = context->sample_aspect_ratio;
        if (avcodec_parameters_from_context(stream->codecpar, context) < 0) return nullptr;
        return stream;
    }

    // What every video encoder is told: the frame, its pixels shown 4:3, stamped in ticks.
    static void describePicture(AVCodecContext* c, VideoSize size, AVPixelFormat pixels) {
        c->width = size.width;
        c->height = size.height;
        c->pix_fmt = pixels;
        // The 4:3 monitor whatever the frame's own shape: pixels as wide as that takes.
        av_reduce(&c->sample_aspect_ratio.num, &c->sample_aspect_ratio.den, 4LL * size.height,
                  3LL * size.width, 1 << 16);
        c->time_base = tickBase;
        const pc::RasterTiming raster; // the nominal rate, for the encoder's rate control
        c->framerate = {int(raster.dotClockHz), int(raster.dotsPerFrame())};
    }

    // The archive copy: FFV1 and FLAC, lossless, the sound at the chip's own rate.
    bool openMatroskaEncoders(VideoSize size) {
        AVDictionary* videoOptions = nullptr;
        // Version 3 (slices, each with a CRC) and the Golomb-Rice coder: on two cores the intro is
        // captured at 10 to 11 times real time, the range coder's half-size file at only 6 to 8.
        av_dict_set(&videoOptions, "level", "3", 0);
        av_dict_set(&videoOptions, "slicecrc", "1", 0);
        av_dict_set(&videoOptions, "context", "0", 0);
        av_dict_set(&videoOptions, "coder", "rice", 0);
        video = openEncoder(
            "ffv1",
            [&](AVCodecContext* c) {
                describePicture(c, size, AV_PIX_FMT_0RGB32);
                // Slices fixed in number: the threads only share them out, the bits stay the same.
                c->slices = 12;
                c->thread_count = 4;
                c->thread_type = FF_THREAD_SLICE;
                c->gop_size = 70; // a key frame a second, for seeking
            },
            &videoOptions);
        av_dict_free(&videoOptions);
        if (!video) return false;
        audio = openEncoder(
            "flac",
            [&](AVCodecContext* c) {
                c->sample_fmt = AV_SAMPLE_FMT_S16;
                c->sample_rate = int(pc::Opl2::sampleRate);
                c->ch_layout = AV_CHANNEL_LAYOUT_MONO;
                c->time_base = chipSampleBase;
            },
            nullptr);
        return audio != nullptr;
    }

    // The copy for sharing: H.264 in BT.709 at limited range and AAC at 48 kHz, as browsers play them.
    bool openMp4Encoders(VideoSize size) {
        AVDictionary* videoOptions = nullptr;
        // superfast rather than veryfast: at CRF 18 the two pictures are 49.5 dB apart on the
        // intro, and only superfast keeps ahead of realtime on two cores.
        av_dict_set(&videoOptions, "preset", "superfast", 0);
        av_dict_set(&videoOptions, "crf", "18", 0);
        av_dict_set(&videoOptions, "profile", "high", 0);
        video = openEncoder(
            "libx264",
            [&](AVCodecContext* c) {
                describePicture(c, size, AV_PIX_FMT_YUV420P);
                c->thread_count = 4;
                c->gop_size = 140;
                c->color_range = AVCOL_RANGE_MPEG;
                c->colorspace = AVCOL_SPC_BT709;
                c->color_primaries = AVCOL_PRI_BT709;
                c->color_trc = AVCOL_TRC_BT709;
            },
            &videoOptions);
        av_dict_free(&videoOptions);
        if (!video) return false;
        audio = openEncoder(
            "aac",
            [&](AVCodecContext* c) {
                c->sample_fmt = AV_SAMPLE_FMT_FLTP;
                c->sample_rate = mp4SampleRate;
                c->ch_layout = AV_CHANNEL_LAYOUT_MONO;
                c->time_base = AVRational{1, mp4SampleRate};
                c->bit_rate = 160'000;
            },
            nullptr);
        if (!audio) return false;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        if (int code = swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLTP, resampleOut, &mono,
                                           AV_SAMPLE_FMT_S16, resampleIn, 0, nullptr);
            code < 0)
            return fail("cannot set up the resampler", code);
        if (int code = swr_init(resampler); code < 0) return fail("cannot set up the resampler", code);
        return true;
    }

    bool open(VideoSize size) {
        const bool mkv = format == VideoFormat::matroska;
        if (int code =
                avformat_alloc_output_context2(&muxer, nullptr, mkv ? "matroska" : "mp4", path.c_str());
            code < 0)
            return fail("cannot set up the file", code);
        muxer->flags |= AVFMT_FLAG_BITEXACT;
        if (!(mkv ? openMatroskaEncoders(size) : openMp4Encoders(size))) return false;

        videoStream = addStream(video, mkv ? tickBase : AVRational{1, 90'000});
        audioStream = addStream(audio, audio->time_base);
        if (!videoStream || !audioStream) return fail("cannot add the streams", AVERROR(ENOMEM));

        picture = av_frame_alloc();
        sound = av_frame_alloc();
        packet = av_packet_alloc();
        fifo = av_audio_fifo_alloc(audio->sample_fmt, 1, audio->frame_size ? audio->frame_size : 4096);
        if (!picture || !sound || !packet || !fifo) return fail("out of memory", AVERROR(ENOMEM));
        scaler = std::make_unique<SharpScaler>(size, video->pix_fmt);

        auto output = OutputFile::create(path);
        if (!output) return fail("cannot create the file", AVERROR(output.failure().number));
        file.emplace(std::move(*output));
        // The muxer opens the file by name (the MP4 muxer opens it once more to move the index to the
        // front), as a plain file whatever a colon in its name says.
        const std::string url = "file:" + file->writingPath();
        av_freep(&muxer->url);
        muxer->url = av_strdup(url.c_str());
        if (!muxer->url) return fail("out of memory", AVERROR(ENOMEM));
        if (int code = avio_open(&muxer->pb, muxer->url, AVIO_FLAG_WRITE); code < 0)
            return fail("cannot create the file", code);
        AVDictionary* muxerOptions = nullptr;
        if (!mkv) av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
        int code = avformat_write_header(muxer, &muxerOptions);
        av_dict_free(&muxerOptions);
        if (code < 0) return fail("cannot write the header", code);
        worker = std::thread([this] { work(); });
        return true;
    }

    // ---- the worker ------------------------------------------------------------------------------

    void work() {
        for (;;) {
            Item item;
            {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return !queue.empty(); });
                item = std::move(queue.front());
                queue.pop_front();
            }
            changed.notify_all();
            const bool last = item.last;
            if (error.empty()) process(item);
            if (last) break;
            std::lock_guard guard(lock);
            if (item.frame.pixels.capacity() && spare.size() < queueFrames)
                spare.push_back(std::move(item.frame));
        }
    }

    void process(Item& item) {
        if (!item.frame.pixels.empty() && !encodePicture(item.frame, item.shownFrom, item.shownUntil)) return;
        if (!addSound(item.sound)) return;
        if (!item.last) return;
        if (!drainSound() || !flush(video, videoStream) || !flush(audio, audioStream)) return;
        if (int code = av_write_trailer(muxer); code < 0) fail("cannot complete the file", code);
        if (int code = avio_closep(&muxer->pb); code < 0) fail("cannot close the file", code);
    }

    bool encodePicture(const pc::Frame& frame, pc::Ticks from, pc::Ticks until) {
        if (!scaler->scale(frame, picture)) return fail("cannot scale a frame", AVERROR(ENOMEM));
        picture->pts = from;
        frameLengths[from] = until - from;
        return send(video, videoStream, picture);
    }

    bool addSound(const std::vector<std::int16_t>& samples) {
        if (samples.empty()) return true;
        if (resampler) {
            // The resampler's output for these samples, however many come out now.
            const int room = swr_get_out_samples(resampler, int(samples.size()));
            std::vector<float> out(std::size_t(std::max(room, 1)));
            std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(out.data())};
            const std::uint8_t* inPlanes[1] = {reinterpret_cast<const std::uint8_t*>(samples.data())};
            int made = swr_convert(resampler, outPlanes, room, inPlanes, int(samples.size()));
            if (made < 0) return fail("cannot resample the sound", made);
            if (av_audio_fifo_write(fifo, reinterpret_cast<void**>(outPlanes), made) < made)
                return fail("out of memory", AVERROR(ENOMEM));
        } else {
            void* planes[1] = {const_cast<std::int16_t*>(samples.data())};
            if (av_audio_fifo_write(fifo, planes, int(samples.size())) < int(samples.size()))
                return fail("out of memory", AVERROR(ENOMEM));
        }
        while (av_audio_fifo_size(fifo) >= audio->frame_size)
            if (!encodeSound(audio->frame_size)) return false;
        return true;
    }

    // The resampler's last samples, then whatever is left as a short last frame.
    bool drainSound() {
        if (resampler) {
            std::vector<float> out(4096);
            std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(out.data())};
            for (int made; (made = swr_convert(resampler, outPlanes, int(out.size()), nullptr, 0)) > 0;)
                av_audio_fifo_write(fifo, reinterpret_cast<void**>(outPlanes), made);
        }
        while (av_audio_fifo_size(fifo) > 0)
            if (!encodeSound(std::min(av_audio_fifo_size(fifo), audio->frame_size))) return false;
        return true;
    }

    bool encodeSound(int samples) {
        av_frame_unref(sound);
        sound->nb_samples = samples;
        sound->format = audio->sample_fmt;
        sound->sample_rate = audio->sample_rate;
        if (av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout) < 0 ||
            av_frame_get_buffer(sound, 0) < 0)
            return fail("out of memory", AVERROR(ENOMEM));
        av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), samples);
        sound->pts = soundPts;
        soundPts += samples;
        return send(audio, audioStream, sound);
    }

    bool send(AVCodecContext* encoder, AVStream* stream, AVFrame* frame) {
        if (int code = avcodec_send_frame(encoder, frame); code < 0) return fail("cannot encode", code);
        return receive(encoder, stream);
    }

    bool flush(AVCodecContext* encoder, AVStream* stream) {
        if (int code = avcodec_send_frame(encoder, nullptr); code < 0) return fail("cannot encode", code);
        return receive(encoder, stream);
    }

    bool receive(AVCodecContext* encoder, AVStream* stream) {
        for (;;) {
            int code = avcodec_receive_packet(encoder, packet);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
            if (code < 0) return fail("cannot encode", code);
            if (encoder == video) {
                if (auto found = frameLengths.find(packet->pts); found != frameLengths.end()) {
                    packet->duration = found->second;
                    frameLengths.erase(found);
                }
            }
            packet->stream_index = stream->index;
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            if (code = av_interleaved_write_frame(muxer, packet); code < 0) return fail("cannot write", code);
        }
    }
};

// ---- the PC's side --------------------------------------------------------------------------------

VideoCapture::VideoCapture(std::unique_ptr<Encoding> encoding) : encoding_(std::move(encoding)) {}

// A run that did not get to finish() (unwound by an error) still leaves a complete file.
VideoCapture::~VideoCapture() {
    if (!finished_) (void)finish();
}

Result<std::unique_ptr<VideoCapture>> VideoCapture::open(const std::string& path,
                                                         std::optional<VideoSize> size, VideoSize picture) {
    auto encoding = std::make_unique<Encoding>();
    encoding->path = path;
    std::optional<VideoFormat> format = videoFormatOf(path);
    if (!format) return Failure{path + ": not a .mkv or .mp4 file name"};
    encoding->format = *format;
    av_log_set_level(AV_LOG_ERROR);
    const VideoSize frameSize = size ? *size : *format == VideoFormat::matroska ? picture : mp4DefaultSize;
    if (!encoding->open(frameSize)) return Failure{encoding->error}; // the file begun goes with it
    return std::unique_ptr<VideoCapture>(new VideoCapture(std::move(encoding)));
}

OpenedCapture openCapture(const std::string& path, std::optional<VideoSize> size, VideoSize picture) {
    auto capture = VideoCapture::open(path, size, picture);
    if (!capture) return capture.failure();
    return std::unique_ptr<Capture>(std::move(*capture));
}

void VideoCapture::renderPicture(pc::Ticks at, pc::Frame& picture) {
    {
        std::lock_guard guard(encoding_->lock);
        if (!encoding_->spare.empty()) {
            picture = std::move(encoding_->spare.back());
            encoding_->spare.pop_back();
        }
    }
    // The lines were drawn in the frame the VGA counts at `at` (its blink phase).
    pc::renderFrame(pc::vga(), pc::memoryBase(), pc::vga().frameNumber(at), picture);
}

void VideoCapture::rasterRestarting() {
    if (!frameStart_ || cutShort_) return;
    cutShort_.emplace();
    renderPicture(pc::now(), *cutShort_);
}

void VideoCapture::retraceStarted() {
    const pc::Ticks retrace = pc::vga().lastRetraceStart();
    endFrame(retrace, false);
    if (progressProgram_) reportProgress(retrace);
}

void VideoCapture::takeSamples(const std::int16_t* samples, std::size_t count) {
    sound_.insert(sound_.end(), samples, samples + count);
}

void VideoCapture::endFrame(pc::Ticks until, bool last) {
    Encoding& e = *encoding_;
    Encoding::Item item{{}, frameStart_.value_or(until), until, std::move(sound_), last};
    sound_.clear();
    if (frameStart_ && until > *frameStart_) { // the first retrace only begins the first frame
        if (cutShort_)
            item.frame = std::move(*cutShort_);
        else
            renderPicture(until, item.frame);
    }
    cutShort_.reset();
    frameStart_ = until;
    {
        std::unique_lock guard(e.lock);
        e.changed.wait(guard, [&] { return e.queue.size() < queueFrames; });
        e.queue.push_back(std::move(item));
    }
    e.changed.notify_all();
}

void VideoCapture::showProgress(const char* program) {
    if (!::isatty(STDERR_FILENO)) return;
    progressProgram_ = program;
    progressStartWall_ = lastProgressWall_ = wallSeconds();
}

void VideoCapture::reportProgress(pc::Ticks now) {
    const double wall = wallSeconds();
    if (wall - lastProgressWall_ < 0.25) return;
    lastProgressWall_ = wall;
    const double emulated = pc::secondsFromTicks(now);
    std::fprintf(stderr, "\r%s: capturing %s: %.1f s, %.1f x real time\033[K", progressProgram_,
                 encoding_->path.c_str(), emulated, emulated / (wall - progressStartWall_));
    progressShown_ = true;
}

void VideoCapture::discard() {
    (void)complete();
    encoding_->file.reset(); // the path as it was
}

Status VideoCapture::finish() {
    Encoding& e = *encoding_;
    if (complete() && e.file)
        if (auto committed = e.file->commit(); !committed)
            e.fail("cannot complete the file", AVERROR(committed.failure().number));
    e.file.reset(); // a capture that failed leaves the path as it was
    if (e.error.empty()) return {};
    return Failure{e.error};
}

bool VideoCapture::complete() {
    Encoding& e = *encoding_;
    finished_ = true;
    endFrame(pc::now(), true);
    e.worker.join(); // it ends with the last item
    if (progressShown_) std::fputs("\r\033[K", stderr);
    progressShown_ = false;
    return e.error.empty();
}

} // namespace host
