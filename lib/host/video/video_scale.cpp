// The sharp scale of a captured picture: whole-number nearest blow-up, then libswscale's Lanczos for
// the rest, in bit-exact mode so that the same pictures always give the same frames.
#include "host/video/video_scale.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace host {

namespace {

// pc::Frame holds 0x00RRGGBB words: in memory on a little-endian host the bytes B, G, R, 0.
constexpr AVPixelFormat pictureFormat = AV_PIX_FMT_0RGB32;
// The smooth scale's slices, shared by this many threads (a fixed number, so the result never depends
// on the machine).
constexpr int scaleThreads = 4;

// A smooth scale from `from` (the blown-up raster) to `to` in `format`: Lanczos where it enlarges, area
// averaging where it only shrinks (a text screen in a smaller frame: as good, at a fraction of the
// work). Full-range RGB in, and for YUV out the BT.709 matrix at limited range that browsers and
// players assume for HD video.
SwsContext* smoothScale(VideoSize from, VideoSize to, AVPixelFormat format) {
    SwsContext* context = sws_alloc_context();
    if (!context) return nullptr;
    const bool yuv = !(av_pix_fmt_desc_get(format)->flags & AV_PIX_FMT_FLAG_RGB);
    const bool shrinks = to.width <= from.width && to.height <= from.height;
    bool good = av_opt_set_int(context, "srcw", from.width, 0) >= 0 &&
                av_opt_set_int(context, "srch", from.height, 0) >= 0 &&
                av_opt_set_int(context, "src_format", pictureFormat, 0) >= 0 &&
                av_opt_set_int(context, "dstw", to.width, 0) >= 0 &&
                av_opt_set_int(context, "dsth", to.height, 0) >= 0 &&
                av_opt_set_int(context, "dst_format", format, 0) >= 0 &&
                av_opt_set_int(context, "sws_flags",
                               (shrinks ? SWS_AREA : SWS_LANCZOS) | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT |
                                   SWS_BITEXACT,
                               0) >= 0 &&
                av_opt_set_int(context, "threads", scaleThreads, 0) >= 0 &&
                sws_init_context(context, nullptr, nullptr) >= 0;
    if (good && yuv)
        good = sws_setColorspaceDetails(context, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                        sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16) >= 0;
    if (!good) sws_freeContext(context);
    return good ? context : nullptr;
}

} // namespace

SharpScaler::SharpScaler(VideoSize target, AVPixelFormat format) : target_(target), format_(format) {}

SharpScaler::~SharpScaler() {
    sws_freeContext(smooth_);
}

bool SharpScaler::scale(const pc::Frame& picture, AVFrame* out) {
    if (!out->data[0]) {
        out->width = target_.width;
        out->height = target_.height;
        out->format = format_;
        if (av_frame_get_buffer(out, 0) < 0) return false;
    }
    if (av_frame_make_writable(out) < 0) return false;

    const VideoSize raster{picture.width, picture.height};
    const VideoSize factor = wholeScaleFactors(raster, target_);
    const VideoSize blown{raster.width * factor.width, raster.height * factor.height};
    const std::uint32_t* source = picture.pixels.data();
    if (factor.width > 1 || factor.height > 1) {
        blownUp_.resize(std::size_t(blown.width) * std::size_t(blown.height));
        std::uint32_t* row = blownUp_.data();
        for (int y = 0; y < raster.height; ++y) {
            const std::uint32_t* in = source + std::size_t(y) * std::size_t(raster.width);
            std::uint32_t* first = row;
            for (int x = 0; x < raster.width; ++x) row = std::fill_n(row, factor.width, in[x]);
            for (int copy = 1; copy < factor.height; ++copy) row = std::copy(first, first + blown.width, row);
        }
        source = blownUp_.data();
    }

    if (blown == target_ && format_ == pictureFormat) { // the raster itself, as lossless as it comes
        for (int y = 0; y < blown.height; ++y)
            std::memcpy(out->data[0] + std::ptrdiff_t(y) * out->linesize[0],
                        source + std::size_t(y) * std::size_t(blown.width), std::size_t(blown.width) * 4);
        return true;
    }
    if (!smooth_ || smoothFrom_ != blown) {
        sws_freeContext(smooth_);
        smooth_ = smoothScale(blown, target_, format_);
        smoothFrom_ = blown;
        if (!smooth_) return false;
    }
    AVFrame in{};
    in.data[0] = reinterpret_cast<std::uint8_t*>(const_cast<std::uint32_t*>(source));
    in.linesize[0] = blown.width * 4;
    in.width = blown.width;
    in.height = blown.height;
    in.format = pictureFormat;
    return sws_scale_frame(smooth_, out, &in) >= 0;
}

} // namespace host
