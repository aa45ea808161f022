// Screenshots and icons as PNG files, encoded with libpng in memory and written as an output file,
// which takes the path only once it is complete.
#include "host/png/png.h"

#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "host/core/output_file.h"

namespace host {

namespace {

// libpng reports errors by calling this and expects it not to return; the message is kept for the
// caller and the jump lands back in writeRows. The encoded file collects in `bytes`.
struct Encoding {
    std::string message;
    std::string bytes;
};

void onPngError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<Encoding*>(png_get_error_ptr(png));
    if (sink) sink->message = message ? message : "libpng error";
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void onPngBytes(png_structp png, png_bytep data, png_size_t size) {
    static_cast<Encoding*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<const char*>(data), size);
}

void onPngFlush(png_structp) {}

// Kept free of C++ objects with destructors: a longjmp out of libpng must not skip any.
bool writeRows(const pc::Frame& frame, int colourType, png_bytep* rows, Encoding& sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onPngError, onPngWarning);
    if (!png) {
        sink.message = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        sink.message = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, onPngBytes, onPngFlush);
    png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// RGB, or RGBA with each pixel's top byte its opacity.
Status writeFrame(const std::string& path, const pc::Frame& frame, bool withAlpha) {
    auto fail = [&](const std::string& why) { return Failure{path + ": " + why}; };
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() != std::size_t(frame.width) * std::size_t(frame.height))
        return fail("frame has no picture");

    const std::size_t channels = withAlpha ? 4 : 3;
    std::vector<png_byte> bytes(frame.pixels.size() * channels);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        std::uint32_t p = frame.pixels[i];
        png_byte* out = &bytes[channels * i];
        out[0] = png_byte(p >> 16);
        out[1] = png_byte(p >> 8);
        out[2] = png_byte(p);
        if (withAlpha) out[3] = png_byte(p >> 24);
    }
    std::vector<png_bytep> rows(std::size_t(frame.height));
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = &bytes[y * std::size_t(frame.width) * channels];

    Encoding sink;
    if (!writeRows(frame, withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, rows.data(), sink))
        return fail(sink.message);
    return writeWholeFile(path, sink.bytes);
}

} // namespace

Status writePng(const std::string& path, const pc::Frame& frame) {
    return writeFrame(path, frame, false);
}

Status writePngWithAlpha(const std::string& path, const pc::Frame& frame) {
    return writeFrame(path, frame, true);
}

} // namespace host
