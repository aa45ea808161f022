// The intro's angle tables and zoom renderer: the tables' telling values, and the texel each screen
// pixel shows for the cases that tell a right renderer from a nearly right one.
#include <cmath>
#include <numbers>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc_fixture.h"
#include "rotozoom.h"
#include "texture.h"

namespace {

using adintro::pixelCos;
using adintro::pixelSin;
using adintro::rowCos;
using adintro::rowSin;

TEST(AngleTables, TellingValues) {
    adintro::buildAngleTables();
    EXPECT_EQ(pixelSin[0], 0);
    EXPECT_EQ(pixelCos[0], 256);
    EXPECT_EQ(pixelSin[32], 181);
    EXPECT_EQ(pixelCos[32], 181);
    EXPECT_EQ(pixelSin[64], 256);
    EXPECT_EQ(pixelCos[64], 0);
    EXPECT_EQ(pixelCos[128], -256);
    EXPECT_EQ(pixelSin[192], -256);
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rowSin[i], pixelCos[i]);
        EXPECT_EQ(rowCos[i], -pixelSin[i]);
        // The same integers as with pi itself.
        const double t = i * std::numbers::pi / 128;
        EXPECT_EQ(pixelSin[i], std::lround(256 * std::sin(t)));
        EXPECT_EQ(pixelCos[i], std::lround(256 * std::cos(t)));
    }
}

TEST(AngleTables, StepsTruncateTowardZero) {
    EXPECT_EQ(adintro::scaledStep(10, -181), std::uint16_t(-7)); // -7.07, not -8
    EXPECT_EQ(adintro::scaledStep(10, 181), 7);
    EXPECT_EQ(adintro::scaledStep(260, -256), std::uint16_t(-260));
    EXPECT_EQ(adintro::scaledStep(65535, 256), 65535); // the low 16 bits of the product over 256
    EXPECT_EQ(adintro::scaledStep(0, -256), 0);
}

// Two textures that name each texel: one holds its column, the other its row. A render of each tells,
// for every pixel, which texel it showed.
alignas(64) adintro::Texture columnTexture, rowTexture;

struct Shown {
    int column, row;
};

class RendererTest : public PcTest {
  protected:
    void SetUp() override {
        PcTest::SetUp();
        for (std::size_t i = 0; i < adintro::textureSize; ++i) {
            columnTexture[i] = std::uint8_t(i & 0xFF);
            rowTexture[i] = std::uint8_t(i >> 8);
        }
        adintro::buildAngleTables();
    }
    void TearDown() override {
        adintro::texture = nullptr;
        PcTest::TearDown();
    }

    // Renders with both textures; shown[y * 320 + x] is the texel pixel (x, y) showed.
    std::vector<Shown> render(std::uint16_t u, std::uint16_t v, std::uint16_t zoom, std::uint16_t angle) {
        std::vector<Shown> shown(64000);
        const std::uint8_t* screen = pc::farPtr(pc::graphicsSegment, 0);
        adintro::texture = &columnTexture;
        adintro::renderRotozoom(u, v, zoom, angle);
        for (int i = 0; i < 64000; ++i) shown[i].column = screen[i];
        adintro::texture = &rowTexture;
        adintro::renderRotozoom(u, v, zoom, angle);
        for (int i = 0; i < 64000; ++i) shown[i].row = screen[i];
        return shown;
    }
};

TEST_F(RendererTest, ZoomZeroShowsTheCentreTexelEverywhere) {
    const auto shown = render(32000, 32000, 0, 0);
    for (int i = 0; i < 64000; ++i) {
        ASSERT_EQ(shown[i].column, 125) << i;
        ASSERT_EQ(shown[i].row, 125) << i;
    }
}

TEST_F(RendererTest, ZoomOneTexelAPixelAtAngleZero) {
    const auto shown = render(32000, 32000, 256, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            ASSERT_EQ(shown[y * 320 + x].column, (x + 222) % 256) << x << "," << y;
            ASSERT_EQ(shown[y * 320 + x].row, y + 25) << x << "," << y;
        }
    // Texel column 0 at screen column 34; columns 0-29 twice on every row.
    EXPECT_EQ(shown[34].column, 0);
    EXPECT_EQ(shown[290].column, 0);
    EXPECT_EQ(shown[100 * 320 + 319].column, 29);
}

TEST_F(RendererTest, EveryPixelShowsTheTexelOfTheStepFormula) {
    struct Case {
        std::uint16_t u, v, zoom, angle;
    };
    // Quarter turn; an angle above 255 (only its low byte counts); a negative step that truncates
    // (cos of step 96 is -181); centres at the wrap-around in both directions; zoom past a texel a pixel.
    const Case cases[] = {{32000, 32000, 100, 64},  {32000, 32000, 120, 256 + 32}, {1000, 64000, 10, 96},
                          {0xFF80, 0x0040, 256, 0}, {0x0100, 0xFF00, 200, 200},    {32000, 32000, 260, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "centre " << c.u << "," << c.v << " zoom " << c.zoom << " angle " << c.angle);
        const std::uint8_t a = std::uint8_t(c.angle);
        auto step = [&](int entry) { return std::int32_t(std::trunc(double(c.zoom) * entry / 256)); };
        const int du = step(pixelCos[a]), dv = step(pixelSin[a]), ru = step(rowCos[a]), rv = step(rowSin[a]);
        const auto shown = render(c.u, c.v, c.zoom, c.angle);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const int column = ((c.u + (x - 159) * du + (y - 100) * ru) & 0xFFFF) >> 8;
                const int row = ((c.v + (x - 159) * dv + (y - 100) * rv) & 0xFFFF) >> 8;
                ASSERT_EQ(shown[y * 320 + x].column, column) << x << "," << y;
                ASSERT_EQ(shown[y * 320 + x].row, row) << x << "," << y;
            }
    }
}

TEST_F(RendererTest, FirstPixelIsOneStepPastTheRowStart) {
    // With one texel a pixel at angle 0, a renderer sampling at the row start would show the centre
    // column at x = 160, not 159; and the quarter turn steps down the texture's rows along a screen row.
    auto shown = render(0x4080, 0x2080, 256, 0);
    EXPECT_EQ(shown[100 * 320 + 159].column, 0x40);
    EXPECT_EQ(shown[100 * 320 + 159].row, 0x20);
    EXPECT_EQ(shown[100 * 320 + 0].column, 0x40 - 159 + 256);
    shown = render(0x4080, 0x2080, 256, 64);
    EXPECT_EQ(shown[100 * 320 + 159].column, 0x40);
    EXPECT_EQ(shown[100 * 320 + 160].row, 0x21);
    EXPECT_EQ(shown[101 * 320 + 159].column, 0x3F);
}

TEST_F(RendererTest, WrapsPastTheLastColumnAndRow) {
    // Centre texel (254, 254) at one texel a pixel: texel column 255 and then 0 on the same row, row 255
    // and then row 0.
    const auto shown = render(0xFE80, 0xFE80, 256, 0);
    EXPECT_EQ(shown[100 * 320 + 160].column, 255);
    EXPECT_EQ(shown[100 * 320 + 161].column, 0);
    EXPECT_EQ(shown[100 * 320 + 161].row, 254);
    EXPECT_EQ(shown[101 * 320 + 159].row, 255);
    EXPECT_EQ(shown[102 * 320 + 159].row, 0);
}

TEST_F(RendererTest, AFrameCostsSixtyFourThousandVideoWrites) {
    adintro::texture = &columnTexture;
    const pc::Ticks start = pc::now();
    const std::uint64_t accesses = pc::busAccessCount();
    adintro::renderRotozoom(32000, 32000, 130, 0);
    EXPECT_EQ(pc::now() - start, 64000 * pc::videoAccessTicks);
    EXPECT_EQ(pc::busAccessCount() - accesses, 64000u);
}

} // namespace
