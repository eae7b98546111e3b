// The sky and the water normal map: the star field from its seed, the cloud scroll, the dome's and
// clouds' constants in the main image and the mirrored reflection, and the water's phase.
#include "render_frame_fixture.h"

#include "raster/resource_file_writers.h"
#include "render/gfx_sky.h"
#include "render/gfx_water.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

namespace {

using Register = std::array<float, 4>;
using Stars = std::vector<float>;

constexpr std::array<float, 16> Identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Stars MakeStars() {
    Stars stars(GFXSkyStarCount * 4);
    GFXMakeStars(std::span<float, GFXSkyStarCount * 4>(stars.data(), stars.size()));
    return stars;
}

TEST(SkyStars, TheSameFieldOfUnitDirectionsAboveTheHorizonOnEveryRun) {
    const Stars stars = MakeStars();
    EXPECT_EQ(stars, MakeStars());
    for (uint32_t i = 0; i < GFXSkyStarCount; ++i) {
        const float* star = &stars[i * 4];
        EXPECT_NEAR(std::sqrt(star[0] * star[0] + star[1] * star[1] + star[2] * star[2]), 1.0f, 1e-5f) << i;
        EXPECT_GE(star[2], 0.0f) << i;
        EXPECT_TRUE(star[3] >= 0.0f && star[3] <= 1.0f) << i;
    }
    // The first star from the generator seeded with 2027: draws x, y, z until the point lies in the
    // unit ball, then one more for the brightness.
    std::mt19937 generator(2027u);
    const auto u = [&] { return static_cast<float>(static_cast<double>(generator()) / 4294967296.0); };
    float x, y, z, length;
    do {
        x = 2 * u() - 1, y = 2 * u() - 1, z = u();
        length = std::sqrt(x * x + y * y + z * z);
    } while (length > 1.0f);
    EXPECT_EQ((std::vector<float>(stars.begin(), stars.begin() + 4)),
              (std::vector<float>{x / length, y / length, z / length, u()}));
}

TEST(SkyClouds, TheScrollMovesAlongItsDirectionAndWrapsIntoOne) {
    GFXCloudScroll scroll;
    scroll.Advance(0.0f, 5000.0f);
    EXPECT_EQ(scroll.u, 0.5f);
    EXPECT_EQ(scroll.v, 0.0f);
    scroll.Advance(0.0f, 5000.0f);
    EXPECT_EQ(scroll.u, 0.0f) << "1.0 comes back to 0";
    scroll.Advance(180.0f, 2500.0f);
    EXPECT_NEAR(scroll.u, 0.75f, 1e-6f) << "below 0 comes back by adding 1";
    const GFXCloudScroll before = scroll;
    scroll.Advance(123.0f, 0.0f);
    EXPECT_EQ(scroll.u, before.u) << "speed 0 stands still";
    EXPECT_EQ(scroll.v, before.v);
}

TEST(WaterPhase, RepeatsEveryFourSteps) {
    EXPECT_EQ(GFXWaterPhase(3, 0.5f), GFXWaterPhase(7, 0.5f));
    EXPECT_FLOAT_EQ(GFXWaterPhase(1, 0.25f), 1.25f * 3.1415927f);
    EXPECT_EQ(GFXWaterPhase(4, 0.0f), 0.0f);
}

class SkyAndWater : public test::RenderFrameFixture {
protected:
    void StartWithDome() {
        const auto quad = test::StaticMesh(
            {test::StaticVertex({0, 0, 0}), test::StaticVertex({1, 0, 0}), test::StaticVertex({0, 1, 0})},
            {0, 1, 2});
        std::filesystem::create_directories("resource/gaia/skydome");
        test::WriteFile("resource/gaia/skydome/skycolordome.twm", quad.str());
        test::WriteFile("resource/gaia/skydome/cloudplane.twm", quad.str());
        StartDevice();
    }
    std::vector<const D3D9DrawCall*> Draws() {
        std::vector<const D3D9DrawCall*> draws;
        for (const D3D9DrawCall& draw : Device().CurrentFrame().Draws())
            draws.push_back(&draw);
        return draws;
    }
    Register At(const D3D9DrawCall& draw, size_t at, bool pixel = false) {
        const auto registers = Device().CurrentFrame().RegistersAt(draw, pixel);
        return {registers[at][0], registers[at][1], registers[at][2], registers[at][3]};
    }
    void DrawSky(bool reflected) {
        ForgetCalls();
        modules.sky.Draw(sky, Identity, {100.0f, 200.0f, 300.0f}, {0.0f, 0.6f, 0.8f}, reflected);
    }
    GSkySettings sky;
};

TEST_F(SkyAndWater, WithoutTheDomeMeshNothingIsDrawnAndTheCloudsStayPut) {
    StartDevice();
    sky.SkyCloudSpeed = 100.0f;
    DrawSky(false);
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(modules.sky.DomeScroll().u, 0.0f);
}

TEST_F(SkyAndWater, TheDomeStarsAndCloudsWithTheirConstants) {
    StartWithDome();
    sky.SkyTimeofDay = 18.0f;
    sky.SkyNightStarColor = {0.5f, 0.5f, 1.0f, 0.75f};
    sky.SkyCloudOpacity = 0.5f;
    sky.SkyCloudSpeed = 5000.0f;
    sky.SkyCloudStretch = 4.0f;
    sky.SkySunDrawColor = {2.0f, 3.0f, 4.0f, 0.5f};
    DrawSky(false);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 3u);
    // The dome: time constant, then the view-projection times the dome's scale around the eye.
    EXPECT_EQ(At(*draws[0], 0), (Register{0.5f, 0, 0, 0}));
    EXPECT_EQ(At(*draws[0], 1), (Register{5000, 0, 0, 100}));
    EXPECT_EQ(At(*draws[0], 3), (Register{0, 0, 5000, 0}));
    EXPECT_EQ(At(*draws[0], 1, true), (Register{1.0f, 1.5f, 2.0f, 3000.0f}));
    EXPECT_EQ(At(*draws[0], 3, true), (Register{0.5f, 0, 1.0f, 0}));
    // The stars: one point list of the whole field.
    EXPECT_EQ(draws[1]->type, D3DPT_POINTLIST);
    EXPECT_EQ(draws[1]->primitiveCount, GFXSkyStarCount);
    EXPECT_EQ(At(*draws[1], 1), (Register{0.5f, 0.5f, 1.0f, 0.75f}));
    // The clouds with the second scroll, raised 750 units.
    EXPECT_EQ(At(*draws[2], 1), (Register{0.5f, 0, 4.0f, 0}));
    EXPECT_EQ(At(*draws[2], 4), (Register{0, 0, 200000, 750}));
    EXPECT_EQ(Device().State().renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CCW));
}

TEST_F(SkyAndWater, TheReflectionMirrorsTheSkyAndNoStarsOrCloudsMeansOnlyTheDome) {
    StartWithDome();
    sky.SkyCloudOpacity = 0.0f;
    sky.SkyCloudSpeed = 1000.0f;
    DrawSky(true);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u) << "stars' strength 0 and opacity 0";
    EXPECT_EQ(At(*draws[0], 3), (Register{0, 0, -5000, 0}));
    EXPECT_EQ(Device().State().renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CW));
    // Without clouds drawn both offsets still moved.
    EXPECT_NEAR(modules.sky.CloudScroll().u, 0.1f, 1e-6f);
}

// In the frame the sky goes into the reflection image after its terrain and first into the main
// image; the water normal map is redrawn between them.
TEST_F(SkyAndWater, TheFrameDrawsTheSkyIntoTheReflectionAndTheMainImage) {
    Set("ToneMaping", false);
    Set("Bloom", false);
    StartWithDome();
    scene->waterVisible = 1;
    scene->sky.SkyCloudOpacity = 0.0f;
    Passes();
    // The one-triangle dome and the normal map's strip, in draw order.
    std::vector<std::string> order;
    for (const D3D9DrawCall& draw : Device().CurrentFrame().Draws()) {
        if (draw.call == D3D9Call::DrawIndexedPrimitive && draw.vertexCount == 3 && draw.primitiveCount == 1)
            order.push_back("dome");
        if (draw.call == D3D9Call::DrawPrimitive && draw.type == D3DPT_TRIANGLESTRIP &&
            draw.renderTarget == modules.water.NormalMap()->GetSurface()->surface)
            order.push_back("normal map");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"dome", "normal map", "dome"}));
}

TEST_F(SkyAndWater, TheNormalMapIsRedrawnWithTheStepsPhase) {
    StartDevice();
    ForgetCalls();
    GTexture* normalMap = modules.water.UpdateNormalMap(6, 0.5f);
    ASSERT_NE(normalMap, nullptr);
    EXPECT_EQ(normalMap->GetWidth(), 256u);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->type, D3DPT_TRIANGLESTRIP);
    const float phase = 2.5f * 3.1415927f;
    EXPECT_EQ(At(*draws[0], 2, true), (Register{phase, phase, phase, phase}));
    EXPECT_EQ(At(*draws[0], 1, true), (Register{2.0f * 3.1415927f, 0, 0, 0}));
}

} // namespace
