// 16-bit mono PCM files: the WAV header, the samples in little-endian order, the sizes filled in last.
#include "host/core/wav.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace host {

namespace {

constexpr std::size_t headerBytes = 44;
// This is a threshold, not a chunk size handed in from outside: append() writes the gathered bytes
// out as soon as there are this many, and close() writes whatever is left.
constexpr std::size_t pendingBytes = 65536; // gathered before each write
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
    // The RIFF size leaves out the first 8 bytes, so 1000 bytes of samples give 1036 here and 1000
    // in the data chunk below.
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

} // namespace

SampleFileWriter::~SampleFileWriter() {
    if (file_) (void)close();
}

Failure SampleFileWriter::failed(const char* what, const FileError& error) const {
    return Failure{std::string(what) + " " + path_ + ": " + error.reason()};
}

Status SampleFileWriter::open(const std::string& path, unsigned sampleRate, SampleFormat format) {
    // A file still open is completed under its old path and format, so this has to come before the
    // fields below are overwritten.
    if (file_) (void)close();
    path_ = path;
    format_ = format;
    sampleRate_ = sampleRate;
    dataBytes_ = 0;
    pending_.clear();
    pending_.reserve(pendingBytes + 1);
    auto created = OutputFile::create(path);
    if (!created) return failed("cannot create", created.failure());
    file_.emplace(std::move(*created));
    if (format_ == SampleFormat::wav) {
        // A header with a data size of 0 takes up the first 44 bytes, so that the samples land
        // behind it; close() overwrites it once the size is known.
        const auto h = header(sampleRate, 0);
        pending_.assign(h.begin(), h.end());
    }
    return {};
}

Status SampleFileWriter::append(const std::int16_t* samples, std::size_t count) {
    if (!file_) return Failure{"no sample file open"};
    // Checked before any sample is queued, so a refused call changes neither the file nor the
    // count. The limit is odd and samples take two bytes, so the largest total that passes is
    // 4294967258 bytes. Raw files have no such limit.
    if (format_ == SampleFormat::wav && dataBytes_ + 2 * std::uint64_t{count} > mostWavDataBytes)
        return Failure{path_ + ": recording exceeds the WAV size limit"};
    for (std::size_t i = 0; i < count; ++i) {
        // Going through the unsigned type keeps the bit pattern: -2 becomes FFFEh and is stored as
        // FE FF.
        const auto v = static_cast<std::uint16_t>(samples[i]);
        pending_.push_back(static_cast<std::uint8_t>(v));
        pending_.push_back(static_cast<std::uint8_t>(v >> 8));
        if (pending_.size() >= pendingBytes)
            if (Status flushed = flush(); !flushed) return flushed;
    }
    dataBytes_ += 2 * std::uint64_t{count};
    return {};
}

// Needs an open file. After a failure the file is gone, so a later append() is refused and a later
// close() has nothing to do.
Status SampleFileWriter::flush() {
    auto written = file_->write(pending_.data(), pending_.size());
    pending_.clear();
    if (written) return {};
    file_.reset();
    return failed("cannot write", written.failure());
}

Status SampleFileWriter::close() {
    if (!file_) return {};
    if (Status flushed = flush(); !flushed) return flushed;
    // Taken out of the member first, so that the writer counts as closed whichever way the steps
    // below end.
    OutputFile file = std::move(*file_);
    file_.reset();
    if (format_ == SampleFormat::wav) {
        const auto h = header(sampleRate_, static_cast<std::uint32_t>(dataBytes_));
        // Writes at offset 0, over the provisional header. The cast to 32 bits above loses
        // nothing, because append() keeps the total within the limit.
        if (::pwrite(file.descriptor(), h.data(), h.size(), 0) != ssize_t(h.size()))
            return failed("cannot finish", FileError{errno, FileStep::write});
    }
    if (auto committed = file.commit(); !committed) return failed("cannot finish", committed.failure());
    return {};
}

void SampleFileWriter::discard() {
    file_.reset();
    pending_.clear();
}

Status writeWav(const std::string& path, const std::int16_t* samples, std::size_t count,
                unsigned sampleRate) {
    SampleFileWriter w;
    if (Status opened = w.open(path, sampleRate); !opened) return opened;
    if (Status appended = w.append(samples, count); !appended) {
        // Without this, a refusal for size would leave the file open and the writer's destructor
        // would put it in place.
        w.discard();
        return appended;
    }
    return w.close();
}

} // namespace host
