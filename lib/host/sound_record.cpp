#include "host/sound_record.h"

#include "pc/devices/opl2.h"

namespace host {

std::unique_ptr<Recording> Recording::create(const std::string& path, std::string* error) {
    std::unique_ptr<Recording> recording(new Recording);
    if (!recording->wav_.open(path, pc::Opl2::sampleRate, error)) return nullptr;
    return recording;
}

// A write error is kept for the end of the run rather than reported in the middle of the picture;
// the file keeps what was written before it.
void Recording::takeSamples(const std::int16_t* samples, std::size_t count) {
    if (!error_.empty()) return;
    if (wav_.append(samples, count, &error_)) written_ += count;
}

bool Recording::finish(std::string* error) {
    std::string closing;
    bool closed = wav_.close(&closing);
    if (error_.empty() && !closed) error_ = closing;
    if (error_.empty()) return true;
    if (error) *error = error_;
    return false;
}

} // namespace host
