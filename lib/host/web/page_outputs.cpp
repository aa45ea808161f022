// The page's sound card, screenshots and disk.
#include "host/web/page_outputs.h"

#include <map>
#include <vector>

#include "host/core/output_file.h"
#include "host/files/linux_file_system.h"
#include "host/web/page.h"
#include "host/web/stored_png.h"
#include "pc/devices/opl2.h"

namespace host::page {

namespace {

// The card's samples, at the chip's own rate, to the page's audio worklet (site/vyo_sound.js), which
// the page's audio context runs at that rate.
class PageSoundCard final : public SoundCard, public pc::SampleSink {
  public:
    ~PageSoundCard() override { vyo_page_sound_paused(1); }
    void pause(bool paused) override { vyo_page_sound_paused(paused); }
    pc::SampleSink& sink() override { return *this; }

    void takeSamples(const std::int16_t* samples, std::size_t count) override {
        floats_.resize(count);
        for (std::size_t i = 0; i < count; ++i) floats_[i] = float(samples[i]) / 32768.0f;
        vyo_page_play(floats_.data(), int(count));
    }

  private:
    std::vector<float> floats_;
};

// The Linux rules for the runtime's files, on the page's file system; each file, once closed complete,
// is offered to the person.
class PageDisk final : public Disk {
  public:
    int create(const std::string& name, int& handle) override {
        const int code = files_.create(name, handle);
        if (code == 0) names_[handle] = name;
        return code;
    }
    int write(int handle, std::string_view bytes) override { return files_.write(handle, bytes); }
    int close(int handle) override {
        const int code = files_.close(handle);
        if (code == 0) vyo_page_offer_file(names_[handle].c_str());
        names_.erase(handle);
        return code;
    }
    void discard(int handle) override {
        files_.discard(handle);
        names_.erase(handle);
    }
    const std::string& refusal() const override { return files_.refusal(); }

  private:
    LinuxFileSystem files_;
    std::map<int, std::string> names_;
};

} // namespace

OpenedSoundCard openSoundCard() {
    if (!vyo_page_sound_here(int(pc::Opl2::sampleRate))) return Failure{"no page to play it on"};
    return std::unique_ptr<SoundCard>(std::make_unique<PageSoundCard>());
}

Status writePng(const std::string& path, const pc::Frame& frame) {
    Status written = writeWholeFile(path, storedPng(frame));
    if (written) vyo_page_offer_file(path.c_str());
    return written;
}

std::unique_ptr<Disk> makeDisk() {
    return std::make_unique<PageDisk>();
}

} // namespace host::page
