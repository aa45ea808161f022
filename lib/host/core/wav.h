// 16-bit mono PCM WAV files, written as the samples come (the header's sizes are filled in when the
// file is closed), for the renderer and for recording what the FM chip plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/core/result.h"

namespace host {

// The most sample data a WAV file holds: its sizes are 32-bit, the RIFF size counting the 36 header
// bytes after it too. Of 16-bit samples at the FM chip's 49,716 Hz that is 11 h 59 min 55 s.
inline constexpr std::uint64_t mostWavDataBytes = 0xFFFFFFFFull - 36;

class WavWriter {
  public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter(); // closes the file if still open (errors are then lost: call close() to see them)

    // Creates (replaces) `path`.
    Status open(const std::string& path, unsigned sampleRate);
    Status append(const std::int16_t* samples, std::size_t count);
    // Completes the header and closes the file.
    Status close();

  private:
    std::FILE* file_ = nullptr;
    std::string path_;
    unsigned sampleRate_ = 0;
    std::uint64_t dataBytes_ = 0;
};

// The whole file at once.
Status writeWav(const std::string& path, const std::int16_t* samples, std::size_t count, unsigned sampleRate);

} // namespace host
