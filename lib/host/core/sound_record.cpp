// --record: the card's output written to a WAV file as emulated time makes it.
#include "host/core/sound_record.h"

#include "pc/devices/opl2.h"

namespace host {

Result<std::unique_ptr<Recording>> Recording::create(const std::string& path) {
    std::unique_ptr<Recording> recording(new Recording);
    if (Status opened = recording->wav_.open(path, pc::Opl2::sampleRate); !opened) return opened.failure();
    return recording;
}

// A write error is kept for the end of the run rather than reported in the middle of the picture. A
// recording that reaches the WAV size limit keeps what was written before it; one that the disk
// refuses is given up, the path left as it was.
void Recording::takeSamples(const std::int16_t* samples, std::size_t count) {
    if (!written_.ok()) return;
    written_ = wav_.append(samples, count);
    if (written_) samplesWritten_ += count;
}

Status Recording::finish() {
    Status closed = wav_.close();
    return written_ ? closed : written_;
}

} // namespace host
