// 16-bit mono PCM WAV files: the header, the samples in little-endian order, the sizes filled in last.
#include "host/core/wav.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

constexpr std::size_t headerBytes = 44;
static_assert(mostWavDataBytes == 0xFFFFFFFFull - (headerBytes - 8),
              "the RIFF size counts the header after it");

void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, static_cast<std::uint16_t>(v));
    put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

std::array<std::uint8_t, headerBytes> header(unsigned sampleRate, std::uint32_t dataBytes) {
    std::array<std::uint8_t, headerBytes> h{};
    std::memcpy(h.data(), "RIFF", 4);
    put32(h.data() + 4, static_cast<std::uint32_t>(headerBytes - 8 + dataBytes));
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 16);             // fmt chunk size
    put16(h.data() + 20, 1);              // PCM
    put16(h.data() + 22, 1);              // mono
    put32(h.data() + 24, sampleRate);     // frames per second
    put32(h.data() + 28, sampleRate * 2); // bytes per second
    put16(h.data() + 32, 2);              // bytes per frame
    put16(h.data() + 34, 16);             // bits per sample
    std::memcpy(h.data() + 36, "data", 4);
    put32(h.data() + 40, dataBytes);
    return h;
}

Failure failed(const std::string& path, const char* what) {
    return Failure{std::string(what) + " " + path + ": " + std::strerror(errno)};
}

} // namespace

WavWriter::~WavWriter() {
    if (file_) (void)close();
}

Status WavWriter::open(const std::string& path, unsigned sampleRate) {
    if (file_) (void)close();
    path_ = path;
    sampleRate_ = sampleRate;
    dataBytes_ = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return failed(path, "cannot create");
    const auto h = header(sampleRate, 0);
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) {
        std::fclose(file_);
        file_ = nullptr;
        return failed(path, "cannot write");
    }
    return {};
}

Status WavWriter::append(const std::int16_t* samples, std::size_t count) {
    if (!file_) return Failure{"no WAV file open"};
    if (dataBytes_ + 2 * std::uint64_t{count} > mostWavDataBytes)
        return Failure{path_ + ": recording exceeds the WAV size limit"};
    std::array<std::uint8_t, 4096> buffer;
    std::size_t done = 0;
    while (done < count) {
        const std::size_t n = std::min(count - done, buffer.size() / 2);
        for (std::size_t i = 0; i < n; ++i)
            put16(buffer.data() + 2 * i, static_cast<std::uint16_t>(samples[done + i]));
        if (std::fwrite(buffer.data(), 2, n, file_) != n) return failed(path_, "cannot write");
        done += n;
    }
    dataBytes_ += 2 * std::uint64_t{count};
    return {};
}

Status WavWriter::close() {
    if (!file_) return {};
    const auto h = header(sampleRate_, static_cast<std::uint32_t>(dataBytes_));
    bool ok = std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h.data(), 1, h.size(), file_) == h.size();
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    if (!ok) return failed(path_, "cannot finish");
    return {};
}

Status writeWav(const std::string& path, const std::int16_t* samples, std::size_t count,
                unsigned sampleRate) {
    WavWriter w;
    if (Status opened = w.open(path, sampleRate); !opened) return opened;
    if (Status appended = w.append(samples, count); !appended) {
        (void)w.close();
        return appended;
    }
    return w.close();
}

} // namespace host
