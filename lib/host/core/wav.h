// 16-bit mono PCM samples written to a file as they come, for recording what the FM chip plays and for
// the renderer: as a WAV file (the header's sizes filled in when the file is closed) or raw, signed
// little-endian (.pcm). The file is an output file (host/core/output_file.h): it takes its path only
// once it is complete, and one that fails leaves the path as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/core/output_file.h"
#include "host/core/result.h"

namespace host {

enum class SampleFormat { wav, raw };

// The most sample data a WAV file holds: its sizes are 32-bit, the RIFF size counting the 36 header
// bytes after it too. Of 16-bit samples at the FM chip's 49,716 Hz that is 11 h 59 min 55 s.
inline constexpr std::uint64_t mostWavDataBytes = 0xFFFFFFFFull - 36;

// The most samples a WAV file holds.
inline constexpr std::uint64_t wavSamplesAtMost = mostWavDataBytes / 2;

class SampleFileWriter {
  public:
    SampleFileWriter() = default;
    SampleFileWriter(const SampleFileWriter&) = delete;
    SampleFileWriter& operator=(const SampleFileWriter&) = delete;
    ~SampleFileWriter(); // completes the file if still open (errors are then lost: call close() to see them)

    // Starts the file that will replace `path`.
    Status open(const std::string& path, unsigned sampleRate, SampleFormat format = SampleFormat::wav);
    // A write the file refuses gives the file up at once (the path stays as it was): what is missing
    // cannot be made good. More samples than a WAV file holds are refused, the file kept as it stands.
    Status append(const std::int16_t* samples, std::size_t count);
    // Completes the header and puts the file in place (nothing to do once the file was given up).
    Status close();
    // Gives the file up: the path stays as it was before open().
    void discard();

  private:
    Failure failed(const char* what, const FileError& error) const;
    Status flush(); // the pending bytes to the file

    std::optional<OutputFile> file_;
    std::string path_;
    SampleFormat format_ = SampleFormat::wav;
    unsigned sampleRate_ = 0;
    std::uint64_t dataBytes_ = 0;
    std::vector<std::uint8_t> pending_; // written a block at a time, the header first
};

// A whole WAV file at once.
Status writeWav(const std::string& path, const std::int16_t* samples, std::size_t count, unsigned sampleRate);

} // namespace host
