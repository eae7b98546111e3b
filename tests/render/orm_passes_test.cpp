// The object passes through the stand-in device: instance splits, register dumps against the layouts,
// skeleton limits, pass states, the frame drawing the scene's twins, and the projection-row product.
#include "orm_fixture.h"

#include "raster/raster_state_cache.h"
#include "render/gfx_orm_batch_controls.h"
#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

using Reg = D3D9Register;
using Regs = std::vector<Reg>;

class ORMPasses : public test::ORMFixture {
protected:
    void SetUp() override {
        ORMFixture::SetUp();
        // A camera and shadow rows that mix every axis, so a transposed product shows.
        MixedProjection();
        scene->camera.position = {50, 60, 70};
        scene->shadowProjector.textureRows = {{{0.5f, 0, 0, 0.25f}, {0, 0.5f, 0, 0.75f}, {0, 0, 0.5f, 0}}};
        scene->sunDirection = {1, 0, 0};
        scene->ambientColour = {0.5f, 0.625f, 0.75f};
        scene->playerColours[2] = {0.25f, 0.5f, 0.75f, 1.0f};
    }

    // Turned a quarter about z, standing at (100, 200, 10), of player 2, water 8 deep 2 below it.
    GFXModeledObject& TurnedTwin(uint32_t id) {
        auto& twin = MakeTwin<GFXModeledObject>(id);
        twin.matrix = {0, -1, 0, 100, 1, 0, 0, 200, 0, 0, 1, 10};
        twin.playerIndex = 2;
        twin.waterHeight = 8.0f;
        twin.waterDepth = 2.0f;
        twin.waterColour = 0x11223344;
        return twin;
    }

    Regs Slice(const Regs& registers, size_t from, size_t count) {
        return Regs(registers.begin() + from, registers.begin() + from + count);
    }
};

// The first nine registers of the turned twin in every layout that has them.
const Regs TurnedCommon{{0, -1, 0, 1},         {0, -2, 0, 201}, {3, 0, 0, 602},
                        {0, 0, 4, 43},         {1, -1, 1, 315}, {0, -0.5f, 0, 50.25f},
                        {0.5f, 0, 0, 100.75f}, {0, 0, 0.5f, 5}, {1, 1, 1, 0}};

TEST_F(ORMPasses, PlainInstancesAboveWaterMatchTheLayout) {
    {
        GFXORMFrame frame(orm(), true);
        frame.mainSet.AddStatic(TurnedTwin(1));
        ForgetCalls();
        frame.DrawAboveWaterOpaque(*scene, 0.5f);
    }
    ASSERT_EQ(Draws().size(), 1u);
    const Regs registers = VertexRegisters(0);
    EXPECT_EQ(registers[2], (Reg{11, 0, 0, 0}));
    Regs expected = TurnedCommon;
    expected.push_back({0.25f, 0.5f, 0.75f, 1});
    expected.push_back({0.5f, 0.625f, 0.75f, 0});
    EXPECT_EQ(Slice(registers, 3, 11), expected);
    // The shared constants below: the lit and shadowed parts of the sun.
    const float s = scene->shadowProjector.strength;
    EXPECT_EQ(registers[0], (Reg{(1 - s) * 0.75f, (1 - s) * 0.75f, (1 - s) * 0.75f, 0}));
    EXPECT_EQ(registers[1], (Reg{s * 0.75f, s * 0.75f, s * 0.75f, 0}));
    EXPECT_EQ(Draws()[0].vertexShader, orm().nrmVertexSet[0] ? orm().nrmVertexSet[0]->shader : nullptr);
}

TEST_F(ORMPasses, PlainInstancesBelowWaterCarryTheClipPlaneAndWaterBlock) {
    {
        GFXORMFrame frame(orm(), true);
        frame.belowSet.AddStatic(TurnedTwin(1));
        ForgetCalls();
        frame.DrawBelowWaterOpaque(*scene, 0.5f);
    }
    ASSERT_EQ(Draws().size(), 1u);
    const Regs registers = VertexRegisters(0);
    EXPECT_EQ(registers[3], (Reg{16, 0, 0, 0}));
    Regs expected = TurnedCommon;
    expected.push_back({0.25f, 0.5f, 0.75f, 1});
    // -(z - (8 + 4)) with z = 10.
    expected.push_back({-0.0f, -0.0f, -1, 2});
    expected.push_back({0, -1, 0, 100});
    expected.push_back({1, 0, 0, 200});
    expected.push_back({0, 0, 1, 10});
    expected.push_back({50, 60, 70, 4});
    expected.push_back({34.0f / 255.0f, 51.0f / 255.0f, 68.0f / 255.0f, 0.5f});
    EXPECT_EQ(Slice(registers, 4, 16), expected);
    EXPECT_EQ(registers[0], (Reg{0.5f, 0.625f, 0.75f, 0}));
}

TEST_F(ORMPasses, TheReflectionMirrorsAboutTheSectionsWaterLevel) {
    auto& twin = TurnedTwin(1);
    twin.Section()->waterLevel = 20.0f;
    {
        GFXORMFrame frame(orm(), true);
        frame.reflectionSet.AddStatic(twin);
        ForgetCalls();
        frame.DrawReflectionOpaque(*scene, 0.5f);
    }
    ASSERT_EQ(Draws().size(), 1u);
    const Regs registers = VertexRegisters(0);
    // Mr's third row is (0, 0, -1, 2 x 20 - 10): the projected rows change, the shadow rows do not.
    EXPECT_EQ(Slice(registers, 4, 9), (Regs{{0, -1, 0, 1},
                                            {0, -2, 0, 201},
                                            {3, 0, 0, 602},
                                            {0, 0, -4, 123},
                                            {1, -1, -1, 335},
                                            {0, -0.5f, 0, 50.25f},
                                            {0.5f, 0, 0, 100.75f},
                                            {0, 0, 0.5f, 5},
                                            {1, 1, 1, 0}}));
    EXPECT_EQ(Draws()[0].textures[0], Raster().builtIns.colorTextures[ColorWhite]->base->DeviceTexture());
}

TEST_F(ORMPasses, VegetationAndBumpLayouts) {
    auto& plant = TurnedTwin(1);
    plant.objectTemplate = fern.get();
    auto& bumpy = TurnedTwin(2);
    bumpy.normalMap.Set(&bumps);
    auto& painted = TurnedTwin(3);
    painted.normalMap.Set(&bumps);
    painted.overlay.Set(&stripes);
    {
        GFXORMFrame frame(orm(), true);
        frame.mainSet.AddStatic(plant);
        frame.mainSet.AddStatic(bumpy);
        frame.mainSet.AddStatic(painted);
        ForgetCalls();
        frame.DrawAboveWaterOpaque(*scene, 0.5f);
    }
    ASSERT_EQ(Draws().size(), 3u);
    const Regs vegetation = VertexRegisters(0);
    EXPECT_EQ(vegetation[5], (Reg{11, 0, 0, 0}));
    Regs expected{{0, -1, 0, 100}, {1, 0, 0, 200}, {0, 0, 1, 10}};
    expected.insert(expected.end(), TurnedCommon.begin() + 1, TurnedCommon.begin() + 8);
    expected.push_back({0.25f, 0.5f, 0.75f, 1});
    EXPECT_EQ(Slice(vegetation, 6, 11), expected);
    EXPECT_EQ(vegetation[3], (Reg{0, 0, 0, 0}));

    // One twin per draw from register 0; ambient, player colour to the pixel registers from 2.
    const Regs bump = VertexRegisters(1);
    EXPECT_EQ(Slice(bump, 0, 9), TurnedCommon);
    const Regs pixel = PixelRegisters(1);
    EXPECT_EQ(Slice(pixel, 2, 2), (Regs{{0.5f, 0.625f, 0.75f, 0}, {0.25f, 0.5f, 0.75f, 1}}));
    EXPECT_EQ(Draws()[1].frequencies[0], 1u);

    // Bump overlay: registers 9 to 35 left for the shader's own use; the player colour from pixel register 3.
    const Regs overlay = VertexRegisters(2);
    EXPECT_EQ(Slice(overlay, 0, 9), TurnedCommon);
    EXPECT_EQ(Slice(overlay, 9, 27), Regs(27, Reg{}));
    EXPECT_EQ(PixelRegisters(2)[3], (Reg{0.25f, 0.5f, 0.75f, 1}));
}

struct SplitCase {
    const char* name;
    bool belowWater;
    uint32_t twins;
    std::vector<uint32_t> instances;
};

TEST_F(ORMPasses, StaticLeavesSplitAtTheRegisterLimit) {
    const SplitCase cases[] = {{"above water, stride 11", false, 40, {22, 18}},
                               {"below water, stride 16", true, 40, {15, 15, 10}},
                               {"exactly one draw", false, 22, {22}}};
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            GFXORMFrame frame(orm(), true);
            GFXORMBatchSet& set = c.belowWater ? frame.belowSet : frame.mainSet;
            for (uint32_t id = 1; id <= c.twins; ++id)
                set.AddStatic(MakeTwin<GFXModeledObject>(1000 + id));
            ForgetCalls();
            if (c.belowWater)
                frame.DrawBelowWaterOpaque(*scene, 0.5f);
            else
                frame.DrawAboveWaterOpaque(*scene, 0.5f);
        }
        EXPECT_EQ(InstanceCounts(), c.instances);
    }
}

TEST_F(ORMPasses, TwinsOfALeafAreDrawnInObjectIdOrder) {
    {
        GFXORMFrame frame(orm(), true);
        for (const uint32_t id : {9u, 3u, 5u}) {
            auto& twin = MakeTwin<GFXModeledObject>(id, static_cast<float>(id));
            frame.mainSet.AddStatic(twin);
        }
        ForgetCalls();
        frame.DrawAboveWaterOpaque(*scene, 0.5f);
    }
    const Regs registers = VertexRegisters(0);
    // The x translation reaches register 1's w through the projection's x row (2 x + 1).
    EXPECT_EQ(registers[4][3], 7.0f);
    EXPECT_EQ(registers[15][3], 11.0f);
    EXPECT_EQ(registers[26][3], 19.0f);
}

TEST_F(ORMPasses, BoneCountsBreakRunsAndOversizedSkeletonsAreSkippedOnce) {
    GAnimation &bones20 = Bones(20), &bones24 = Bones(24), &bones100 = Bones(100);
    {
        GFXORMFrame frame(orm(), true);
        frame.mainSet.AddAnimated(MakeAnimated(1, bones20));
        frame.mainSet.AddAnimated(MakeAnimated(2, bones20));
        frame.mainSet.AddAnimated(MakeAnimated(3, bones100));
        frame.mainSet.AddAnimated(MakeAnimated(4, bones24));
        auto& bumpy = MakeAnimated(5, bones100);
        bumpy.normalMap.Set(&bumps);
        frame.mainSet.AddAnimated(bumpy);
        ForgetCalls();
        frame.DrawAboveWaterOpaque(*scene, 0.5f);
        frame.DrawAboveWaterOpaque(*scene, 0.5f);
    }
    // Twice: two 20-bone twins together, the 24-bone one alone; the 100-bone twins (plain and bump) never.
    EXPECT_EQ(InstanceCounts(), (std::vector<uint32_t>{2, 1, 2, 1}));
    EXPECT_EQ(VertexRegisters(0)[2], (Reg{71, 0, 0, 0}));
    EXPECT_EQ(VertexRegisters(1)[2], (Reg{83, 0, 0, 0}));
    // A bone's three rows follow the 11 registers of its instance: the identity pose.
    EXPECT_EQ(Slice(VertexRegisters(0), 3 + 11, 3), (Regs{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}));
    EXPECT_LE(HighestRegisterReached(), 256u);
    EXPECT_EQ(test::LogCountStarting("Object draw: animation \"bones100\" has 100 bones"), 1u);
}

TEST_F(ORMPasses, ALargeSkeletonThatStillFitsIsDrawnAlone) {
    // 11 + 3 x 80 = 251 registers: one instance per draw, inside the array.
    GAnimation& bones80 = Bones(80);
    {
        GFXORMFrame frame(orm(), true);
        for (uint32_t id = 1; id <= 3; ++id)
            frame.mainSet.AddAnimated(MakeAnimated(id, bones80));
        ForgetCalls();
        frame.DrawAboveWaterOpaque(*scene, 0.5f);
    }
    EXPECT_EQ(InstanceCounts(), (std::vector<uint32_t>{1, 1, 1}));
    EXPECT_LE(HighestRegisterReached(), 256u);
}

TEST_F(ORMPasses, PassStatesFollowTheirTable) {
    auto& plant = MakeTwin<GFXModeledObject>(2);
    plant.objectTemplate = fern.get();
    auto& glass = MakeTwin<GFXModeledObject>(3);
    glass.opacity = 0.5f;
    const auto states = [&] {
        std::vector<std::string> lines;
        for (const D3D9CallRecord& r : Device().CurrentFrame().Calls())
            if (r.call == D3D9Call::SetRenderState || r.call == D3D9Call::DrawIndexedPrimitive)
                lines.push_back(test::FrameLine(r, {}));
        return lines;
    };
    {
        GFXORMFrame frame(orm(), true);
        frame.reflectionSet.AddStatic(MakeTwin<GFXModeledObject>(1));
        frame.reflectionSet.AddStatic(plant);
        // The opposite of what the pass wants, so each of its states shows as a call.
        RasterDisableAlphaBlend();
        RasterEnableAlphaTest(0);
        RasterSetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        ForgetCalls();
        frame.DrawReflectionOpaque(*scene, 0.5f);
    }
    const std::vector<std::string> reflection = states();
    // Cull mode 22: clockwise (2) for the plain draw, none (1) for the vegetation.
    const auto cull = [](const std::vector<std::string>& lines) {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.rfind("state 22=", 0) == 0) found.push_back(line);
        return found;
    };
    EXPECT_EQ(cull(reflection), (std::vector<std::string>{"state 22=2", "state 22=1"}));
    // Blending on (27), alpha test greater than 127 (24).
    EXPECT_NE(std::find(reflection.begin(), reflection.end(), "state 27=1"), reflection.end());
    EXPECT_NE(std::find(reflection.begin(), reflection.end(), "state 24=127"), reflection.end());

    {
        GFXORMFrame frame(orm(), true);
        frame.mainSet.AddStatic(glass);
        RasterEnableZBuffer();
        RasterEnableAlphaTest(127);
        ForgetCalls();
        frame.DrawAboveWaterOpaque(*scene, 0.5f);
        // Only transparent twins: the opaque pass sets nothing at all.
        EXPECT_TRUE(Device().CurrentFrame().Calls().empty());
        frame.DrawAboveWaterTransparent(*scene, 0.5f, true);
    }
    const std::vector<std::string> transparent = states();
    EXPECT_NE(std::find(transparent.begin(), transparent.end(), "state 14=0"), transparent.end());
    EXPECT_NE(std::find(transparent.begin(), transparent.end(), "state 24=0"), transparent.end());
    EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(ORMPasses, TwinsWithoutTextureOrDrawableMeshAreHarmless) {
    {
        GFXORMFrame frame(orm(), true);
        auto& bare = MakeTwin<GFXModeledObject>(1);
        auto& hollow = MakeTwin<GFXModeledObject>(2);
        hollow.SetMesh(emptyMesh.get());
        frame.mainSet.AddStatic(bare);
        frame.mainSet.AddStatic(hollow);
        ForgetCalls();
        frame.DrawAboveWaterOpaque(*scene, 0.5f);
    }
    // The textureless twin draws with nothing on stage 1; the mesh without buffers draws nothing.
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].textures[1], nullptr);
    EXPECT_EQ(test::LogCountStarting("Raster Error"), 0u);
}

TEST_F(ORMPasses, TheFrameDrawsTheScenesTwins) {
    scene->flyMode = 1;
    scene->camera.position = {1024, 600, 400};
    scene->camera.forward = {0, 0.6f, -0.8f};
    scene->camera.nearDistance = 1;
    scene->camera.farDistance = 5000;
    scene->camera.fieldOfView = 60;
    for (uint32_t id = 1; id <= 5; ++id)
        MakeTwin<GFXModeledObject>(id, 1000.0f + 10.0f * static_cast<float>(id), 1024.0f);
    MakeTwin<GFXModeledObject>(6, 1000.0f, 1030.0f).Detach();
    MakeTwin<GFXModeledObject>(7, 1010.0f, 1030.0f).opacity = 0.0f;
    MakeTwin<GFXModeledObject>(8, 1020.0f, 1030.0f).opacity = std::numeric_limits<float>::quiet_NaN();
    Frame();
    std::vector<uint32_t> instances;
    for (const D3D9DrawCall& draw : Draws())
        if (draw.frequencies[0] & D3DSTREAMSOURCE_INDEXEDDATA)
            instances.push_back(draw.frequencies[0] & 0xFFFFu);
    // The six in the shadow map, the five opaque twins in one draw, then the NaN-opacity twin in the
    // transparent pass; the detached twin and the one of opacity 0 nowhere.
    EXPECT_EQ(instances, (std::vector<uint32_t>{6, 5, 1}));
}

} // namespace

// The four-lane product of a projection row and a twin's matrix keeps the bits of the plain sums in
// their order: zeros keep their signs, infinities stay, and rounding follows (a b + c d) + e f. A NaN
// stays a NaN; which of two NaN operands' bits a sum keeps is the compiler's choice in either form.
TEST(ORMRowTimes, KeepsTheBitsOfThePlainSums) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e30f, -1e30f, 3e-39f, inf, -inf, nan, 16777217.0f, 0.1f};
    uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // Mostly ordinary values of mixed magnitudes, a special one in eight.
        if ((seed >> 29) == 0) return specials[(seed >> 8) % std::size(specials)];
        return static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) * std::ldexp(1.0f, static_cast<int>(seed % 40) - 30);
    };
    for (int trial = 0; trial < 20000; ++trial) {
        GFXVec4 row;
        GFXMatrix34 m;
        for (float& v : row)
            v = next();
        for (float& v : m)
            v = next();
        // Zero rows and columns as the projections and turned twins have them.
        if (trial % 5 == 0) row[trial % 3] = (trial & 8) ? -0.0f : 0.0f;
        GFXConstantRegister plain;
        for (int j = 0; j < 4; ++j)
            plain[j] = row[0] * m[j] + row[1] * m[4 + j] + row[2] * m[8 + j];
        plain[3] += row[3];
        const GFXConstantRegister lanes = GFXORMRowTimes(row, m);
        for (int j = 0; j < 4; ++j) {
            if (std::isnan(plain[j])) {
                ASSERT_TRUE(std::isnan(lanes[j])) << "trial " << trial << " lane " << j;
                continue;
            }
            ASSERT_EQ(std::bit_cast<uint32_t>(lanes[j]), std::bit_cast<uint32_t>(plain[j]))
                << "trial " << trial << " lane " << j;
        }
    }
}
