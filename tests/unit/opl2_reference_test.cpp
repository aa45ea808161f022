// Renders every shared register script with our chip and compares it with the recorded outputs:
// the gate-level die model (die-model/*.die.pcm) and the two software emulators. The figures must not
// get worse than those recorded in tests/opl2/figures.txt, and on every die-model script our SNR
// against the die model must be at least that of the closer software emulator. The die-timing cases
// must match the die model sample for sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pc/devices/opl2_script.h"

namespace {

namespace fs = std::filesystem;

const fs::path referenceDir = fs::path(VYO_SHARED_DIR) / "opl2-reference";
const fs::path figuresFile = fs::path(VYO_SOURCE_DIR) / "tests" / "opl2" / "figures.txt";

std::vector<std::int16_t> readPcm(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::int16_t> samples;
    unsigned char b[2];
    while (in.read(reinterpret_cast<char*>(b), 2))
        samples.push_back(static_cast<std::int16_t>(b[0] | (b[1] << 8)));
    return samples;
}

// The YM3014B input format, for comparing the linear output of the OPL3 model with a YM3812.
std::int16_t dacFormat(std::int32_t v) {
    v = std::clamp(v, -32768, 32767);
    int shift = 0;
    while ((v >> shift) < -512 || (v >> shift) > 511) ++shift;
    return static_cast<std::int16_t>((v >> shift) * (1 << shift));
}

struct Agreement {
    int lag = 0;
    double identical = 0; // share of samples, percent
    double snrDb = 0;
};

// Agreement of `ours` with `reference` (reference[n] against ours[n − lag]) at the lag in −3..+3 with
// the best SNR; samples without a partner count as not identical.
Agreement compare(const std::vector<std::int16_t>& reference, const std::vector<std::int16_t>& ours) {
    Agreement best{0, 0, -1e300};
    for (int lag = -3; lag <= 3; ++lag) {
        double signal = 0, noise = 0;
        std::size_t same = 0;
        for (std::size_t i = 0; i < reference.size(); ++i) {
            const auto j = static_cast<std::ptrdiff_t>(i) - lag;
            const double r = reference[i];
            const double o = (j >= 0 && j < static_cast<std::ptrdiff_t>(ours.size())) ? ours[j] : 0.0;
            signal += r * r;
            noise += (r - o) * (r - o);
            if (j >= 0 && j < static_cast<std::ptrdiff_t>(ours.size()) && reference[i] == ours[j]) ++same;
        }
        const double snr = noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
        if (snr > best.snrDb) best = {lag, 100.0 * same / reference.size(), snr};
    }
    return best;
}

struct Recorded {
    double identical = 0, snrDb = 0;
};

// Lines "<folder>/<script> <identical %> <SNR dB>"; '#' starts a comment.
std::map<std::string, Recorded> readFigures() {
    std::map<std::string, Recorded> figures;
    std::ifstream in(figuresFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        Recorded r;
        if (fields >> name >> r.identical >> r.snrDb) figures[name] = r;
    }
    return figures;
}

std::vector<fs::path> scriptsIn(const fs::path& folder) {
    std::vector<fs::path> scripts;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".regs") scripts.push_back(entry.path());
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

std::vector<std::int16_t> render(const fs::path& script, pc::Opl2ScriptTiming timing) {
    std::string error;
    const auto parsed = pc::loadOpl2Script(script.string(), &error);
    EXPECT_TRUE(parsed) << error;
    if (!parsed) return {};
    auto out = pc::renderOpl2Script(*parsed, timing);
    EXPECT_EQ(out.size(), parsed->sampleCount);
    return out;
}

void checkAgainstRecord(const std::string& name, const Agreement& measured) {
    static const auto figures = readFigures();
    // Printed so that an improvement can be copied into the figures file.
    std::printf("%s %.2f %.2f\n", name.c_str(), std::floor(measured.identical * 100) / 100,
                std::floor(measured.snrDb * 100) / 100);
    const auto it = figures.find(name);
    ASSERT_NE(it, figures.end()) << "no recorded figures for " << name << " in " << figuresFile;
    EXPECT_GE(measured.identical, it->second.identical) << name << ": identical samples got worse";
    EXPECT_GE(measured.snrDb, it->second.snrDb) << name << ": SNR got worse";
}

// The reference recordings live beside the repository, not in it; a checkout without them has
// nothing to compare with.
class Opl2Reference : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::is_directory(referenceDir)) GTEST_SKIP() << "no reference recordings at " << referenceDir;
    }
};

TEST_F(Opl2Reference, DieModelScriptsMatchTheDieModel) {
    const auto scripts = scriptsIn(referenceDir / "die-model");
    ASSERT_EQ(scripts.size(), 12u);
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.filename().string());
        const std::string stem = script.stem().string();
        const auto die = readPcm(referenceDir / "die-model" / (stem + ".die.pcm"));
        auto nuked = readPcm(referenceDir / "die-model" / (stem + ".nuked.pcm"));
        const auto ymfm = readPcm(referenceDir / "die-model" / (stem + ".ymfm.pcm"));
        ASSERT_FALSE(die.empty());
        for (auto& s : nuked) s = dacFormat(s);

        const auto ours = render(script, pc::Opl2ScriptTiming::dieBus);
        ASSERT_EQ(ours.size(), die.size());
        const Agreement measured = compare(die, ours);
        EXPECT_EQ(measured.lag, 0) << "our bus timing is meant to line up with the die model";
        // The bar: at least as close to the die model as the closer of the two software emulators.
        const double closerReference = std::max(compare(die, nuked).snrDb, compare(die, ymfm).snrDb);
        EXPECT_GE(measured.snrDb, closerReference);
        checkAgainstRecord("die-model/" + stem, measured);
    }
}

// The short cases of the die's timing behaviours (die-timing/, one behaviour each, with its control
// cases): every sample as the die model makes it.
TEST_F(Opl2Reference, DieTimingCasesAreBitExactWithTheDieModel) {
    const auto scripts = scriptsIn(referenceDir / "die-timing");
    ASSERT_EQ(scripts.size(), 11u);
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.filename().string());
        const auto die = readPcm(referenceDir / "die-timing" / (script.stem().string() + ".die.pcm"));
        ASSERT_FALSE(die.empty());
        const auto ours = render(script, pc::Opl2ScriptTiming::dieBus);
        ASSERT_EQ(ours.size(), die.size());
        const auto [d, o] = std::mismatch(die.begin(), die.end(), ours.begin());
        EXPECT_TRUE(d == die.end()) << "first difference at sample " << (d - die.begin()) << ": die " << *d
                                    << ", ours " << *o;
    }
}

TEST_F(Opl2Reference, TopLevelScriptsAgreeWithTheSoftwareEmulators) {
    const auto scripts = scriptsIn(referenceDir);
    ASSERT_EQ(scripts.size(), 12u);
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.filename().string());
        const std::string stem = script.stem().string();
        auto nuked = readPcm(referenceDir / (stem + ".nuked.pcm"));
        const auto ymfm = readPcm(referenceDir / (stem + ".ymfm.pcm"));
        for (auto& s : nuked) s = dacFormat(s);
        const auto ours = render(script, pc::Opl2ScriptTiming::sampleStart);
        ASSERT_EQ(ours.size(), nuked.size());
        const Agreement withNuked = compare(nuked, ours);
        const Agreement withYmfm = compare(ymfm, ours);
        checkAgainstRecord(stem + "/nuked", withNuked);
        checkAgainstRecord(stem + "/ymfm", withYmfm);
    }
}

} // namespace
