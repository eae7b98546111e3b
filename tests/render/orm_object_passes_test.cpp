// The fog-of-war and shadow object passes and the side draws (icons, labels, particles, outlines)
// through the stand-in device: batch splits, skeleton limits, the registers of a draw and the states
// around them.
#include "orm_fixture.h"

#include "raster/raster_state.h"
#include "render/gfx_sphere_icon.h"
#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Reg = D3D9Register;
using Counts = std::vector<uint32_t>;

// Files twins into a short-lived frame, draws one pass from it and compares what the device
// recorded: instance counts, vertex registers, shaders and render states. Twin places a twin in
// the fog section, Fog and Shadow hand lists of twins to Pass, and Pass files them, clears the
// record and draws. Tests of icons, highlights and empty sets build their frame themselves, as
// they use other sets. The order is the same there: file first, then ForgetCalls, then draw, and
// read the registers before another pass replaces the record.
class ORMObjectPasses : public test::ORMFixture {
protected:
    void SetUp() override {
        ORMFixture::SetUp();
        MixedProjection();
        // The rows scale by a half and shift x and y by different amounts, so swapped rows or a
        // lost translation show in the registers.
        scene->shadowProjector.clipRows = {{{0.5f, 0, 0, 0.25f}, {0, 0.5f, 0, 0.75f}, {0, 0, 0.5f, 0}}};
        scene->shadowProjector.shadowMap = modules.targets.ShadowMap();
    }

    // Static or animated twins at (x, 0, 0) in the first fog section.
    GFXModeledObject& Twin(uint32_t id, float x = 0.0f, GAnimation* bones = nullptr) {
        GFXModeledObject& twin = bones ? static_cast<GFXModeledObject&>(MakeAnimated(id, *bones))
                                       : MakeTwin<GFXModeledObject>(id, x);
        // MakeAnimated takes no position and leaves the twin at the origin, so x is written here
        // for both kinds. Element 3 is the translation of the matrix's first row.
        twin.matrix[3] = x;
        twin.fogSection = &scene->FogSections().front();
        return twin;
    }

    // The frame lives for this one call, so twins filed for one pass are not carried into the
    // next. The fog set needs to be told the twin's group, while the shadow set takes the twin
    // alone.
    template <class Draw> void Pass(const std::vector<GFXModeledObject*>& twins, bool fog, Draw draw) {
        GFXORMFrame frame(orm(), true);
        for (GFXModeledObject* twin : twins)
            if (fog)
                frame.fogSet.Add(twin->IsAnimated() ? GFXORMFogGroup::Animated : GFXORMFogGroup::Static, *twin);
            else
                frame.shadowSet.Add(*twin);
        // After the filing and before the draw, so the record holds the calls of the pass alone.
        ForgetCalls();
        draw(frame);
    }
    void Fog(const std::vector<GFXModeledObject*>& twins) {
        Pass(twins, true, [&](GFXORMFrame& frame) { frame.DrawFogOfWar(*scene, false, 0.5f); });
    }
    void Shadow(const std::vector<GFXModeledObject*>& twins) {
        Pass(twins, false, [&](GFXORMFrame& frame) { frame.DrawShadow(*scene, 0.5f); });
    }
};

// A fog instance takes 6 registers from register 1 and a shadow instance 3 from register 2. Full
// batches therefore end at 1 + 41 x 6 = 247 and 2 + 83 x 3 = 251, inside the 256 registers. The
// expected counts are the renderer's own limits: a 42nd fog instance would end at 253.
TEST_F(ORMObjectPasses, InstanceLimitsSplitTheBatches) {
    std::vector<GFXModeledObject*> hundred, twoHundred;
    for (uint32_t id = 1; id <= 200; ++id)
        (id <= 100 ? hundred : twoHundred).push_back(&Twin(id));
    // Twins 101 to 300 make up the second list, which leaves 200 - 2 x 83 = 34 for the last shadow
    // draw.
    for (uint32_t id = 201; id <= 300; ++id)
        twoHundred.push_back(&Twin(id));
    Fog(hundred);
    EXPECT_EQ(InstanceCounts(), (Counts{41, 41, 18}));
    Shadow(twoHundred);
    EXPECT_EQ(InstanceCounts(), (Counts{83, 83, 34}));
}

TEST_F(ORMObjectPasses, ATwinFiledAgainInOneFrameIsDrawnOnceAndAgainInTheNext) {
    GFXModeledObject &a = Twin(1), &b = Twin(2);
    // Every Fog or Shadow call builds a new frame, so the second round shows that the mark of a
    // filed twin does not outlast its frame.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        Fog({&a, &b, &a});
        EXPECT_EQ(InstanceCounts(), (Counts{2}));
        Shadow({&b, &a, &b, &a});
        EXPECT_EQ(InstanceCounts(), (Counts{2}));
    }
}

TEST_F(ORMObjectPasses, SkeletonsOfOtherSizesDrawApartAndTooLargeOnesAreNeverWritten) {
    GAnimation &b16 = Bones(16), &b20 = Bones(20), &b100 = Bones(100);
    // The two 16-bone twins are kept apart in the list, so sharing a draw depends on the sets
    // bringing them together.
    const std::vector<GFXModeledObject*> twins{&Twin(1, 0, &b16), &Twin(2, 0, &b20), &Twin(3, 0, &b100),
                                               &Twin(4, 0, &b16)};
    for (const bool fog : {true, false}) {
        SCOPED_TRACE(fog ? "fog" : "shadow");
        // The oversized skeleton is reported once until the warnings are forgotten. The log itself
        // is not cleared, so the count below grows from 1 to 2.
        GFXORMForgetWarnings();
        if (fog)
            Fog(twins);
        else
            Shadow(twins);
        Counts counts = InstanceCounts();
        // Sorted because the test does not fix which skeleton is drawn first.
        std::sort(counts.begin(), counts.end());
        // Twins of one skeleton share a draw; the 100-bone twin is in none.
        EXPECT_EQ(counts, (Counts{1, 2}));
        // The helper returns one past the highest register, so 256 still means that register 255
        // was the last. The 100-bone twin alone would need 300 registers for its bones.
        EXPECT_LE(HighestRegisterReached(), 256u);
        // Once per pass: the warnings were forgotten in between.
        EXPECT_EQ(test::LogCountStarting("Object draw: animation \"bones100\" has 100 bones"), fog ? 1u : 2u);
    }
}

// Two-bone animations of two one-second frames whose bones stand at x = 100 animation + 10 frame + bone.
std::unique_ptr<GAnimation> MarkedAnimation(uint32_t id, uint32_t mark) {
    auto animation = test::StillAnimation(id, 2);
    animation->frameCount = 2;
    animation->length = 2.0f;
    animation->frameTime = 1.0f;
    // The still animation already holds two keys; left in place they would push the marked ones
    // back by a whole frame.
    animation->boneKeys.clear();
    // Keys are stored frame by frame, bone by bone within a frame. Mark 2, frame 1, bone 1 stands
    // at x = 200 + 10 + 1 = 211, so a wrong value tells which of the three was mixed up.
    for (uint32_t frame = 0; frame < 2; ++frame)
        for (uint32_t bone = 0; bone < 2; ++bone)
            animation->boneKeys.push_back({0, 0, 0, 1, static_cast<float>(100 * mark + 10 * frame + bone), 0, 0});
    return animation;
}

TEST_F(ORMObjectPasses, TwinsSharingADrawTakeTheBonesOfTheirOwnAnimationAndTime) {
    GAnimation& first = Keep(MarkedAnimation(301, 1));
    GAnimation& second = Keep(MarkedAnimation(302, 2));
    // Animation mark and position (the frame at the frame's step fraction 0.5) of each twin, in drawing
    // order: from one twin to the next the time alone changes, the animation alone, the time again,
    // nothing, both, nothing.
    const struct {
        uint32_t mark;
        float position;
    } poses[] = {{1, 0.0f}, {1, 1.0f}, {2, 1.0f}, {2, 0.0f}, {2, 0.0f}, {1, 1.0f}, {1, 1.0f}};
    std::vector<GFXModeledObject*> twins;
    for (uint32_t i = 0; i < std::size(poses); ++i) {
        // Ids rise with the index, so that instance i of the draw can be checked against poses[i].
        // Twin starts the animation at time 0 and the next line moves it to the pose's position.
        GFXModeledObject& twin = Twin(i + 1, 0.0f, poses[i].mark == 1 ? &first : &second);
        twin.SetAnimation(poses[i].mark == 1 ? &first : &second, poses[i].position);
        twins.push_back(&twin);
    }
    const struct {
        const char* pass;
        bool fog;
        // The register of the first instance and the registers before an instance's bones.
        uint32_t start, head;
    } passes[] = {{"fog", true, 1, 6}, {"shadow", false, 2, 3}};
    for (const auto& pass : passes) {
        SCOPED_TRACE(pass.pass);
        if (pass.fog)
            Fog(twins);
        else
            Shadow(twins);
        // Both animations have two bones, so different animations and times must still share one
        // draw.
        ASSERT_EQ(Draws().size(), 1u);
        const std::vector<Reg> registers = VertexRegisters(0);
        // Three rows for each of the two bones follow the head: 12 registers an instance for fog,
        // 9 for shadow.
        const uint32_t stride = pass.head + 3 * 2;
        for (uint32_t i = 0; i < std::size(poses); ++i)
            for (uint32_t bone = 0; bone < 2; ++bone) {
                SCOPED_TRACE("twin " + std::to_string(i) + " bone " + std::to_string(bone));
                // The first of the bone's three rows, whose last component is the x translation.
                // For shadow, twin 2, bone 1 it is 2 + 2 x 9 + 3 + 3 = 26, expected to hold 211.
                const uint32_t at = pass.start + i * stride + pass.head + 3 * bone;
                ASSERT_LT(at, registers.size());
                const float frame = poses[i].position;
                EXPECT_EQ(registers[at][3], static_cast<float>(100 * poses[i].mark) + 10 * frame + bone);
            }
    }
}

TEST_F(ORMObjectPasses, FogRegistersMapTheFogSectionOntoTheTexture) {
    // The test's fog section covers the 4 x 4 sections: x from 0 to 2048.
    Fog({&Twin(1, 0.0f), &Twin(2, 2048.0f)});
    ASSERT_EQ(Draws().size(), 1u);
    const std::vector<Reg> registers = VertexRegisters(0);
    // Register 0 carries the registers per instance, so the second twin starts at register 7.
    EXPECT_EQ(registers[0], (Reg{6, 0, 0, 0}));
    std::vector<float> u{registers[1 + 4][3], registers[7 + 4][3]};
    // Sorted so that the check does not depend on which twin is written first.
    std::sort(u.begin(), u.end());
    EXPECT_EQ(u, (std::vector<float>{0.0f, 1.0f}));
    // One world unit is 1 / 2048 of the texture.
    EXPECT_EQ(registers[5][0], 1.0f / 2048.0f);
}

TEST_F(ORMObjectPasses, ShadowRegistersAreTheLightRowsTimesTheMatrix) {
    GFXModeledObject& twin = Twin(1, 10.0f);
    // Register 0 is expected to hold this axis with its sign turned, (0, 0, 1).
    scene->shadowProjector.lightAxis = {0, 0, -1};
    Shadow({&twin});
    ASSERT_EQ(Draws().size(), 1u);
    const std::vector<Reg> registers = VertexRegisters(0);
    // Read from the map so that the expected w of register 0 follows its size.
    const float size = static_cast<float>(modules.targets.ShadowMap()->GetWidth());
    EXPECT_EQ(registers[0], (Reg{0, 0, 1, 3.0f / size}));
    EXPECT_EQ(registers[1], (Reg{3, 0, 0, 0}));
    // The twin's x = 10 passes through the first clip row: 0.5 x 10 + 0.25 = 5.25. The other two
    // rows keep their own offsets, as y and z are 0.
    EXPECT_EQ(registers[2], (Reg{0.5f, 0, 0, 5.25f}));
    EXPECT_EQ(registers[3], (Reg{0, 0.5f, 0, 0.75f}));
    EXPECT_EQ(registers[4], (Reg{0, 0, 0.5f, 0}));
}

TEST_F(ORMObjectPasses, CutOutTexturesDrawAlphaTestedWithTheirTexture) {
    GFXModeledObject& solid = Twin(1);
    GFXModeledObject& cutOut = Twin(2);
    solid.texture.Set(&paint);
    // A render target counts as having transparent texels.
    cutOut.texture.Set(modules.targets.BelowImage());
    // Without alpha here both twins would take the plain depth shader, and the checks below would
    // say nothing about cut-outs.
    ASSERT_TRUE(cutOut.texture.Get() && cutOut.texture.Get()->HasAlpha());
    Shadow({&solid, &cutOut});
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws()[0].pixelShader, Raster().builtIns.pixelShaders[PixelTexToDepth]->shader);
    EXPECT_EQ(Draws()[1].pixelShader, Raster().builtIns.pixelShaders[PixelTexToDepthPlusAlpha]->shader);
    // The alpha variant has to sample a texture to test its alpha, so stage 0 must not be empty.
    EXPECT_NE(Draws()[1].textures[0], nullptr);
}

TEST_F(ORMObjectPasses, EmptyPassesAndUnfileableTwinsSetNothing) {
    GFXModeledObject& meshless = Twin(1);
    meshless.SetMesh(emptyMesh.get());
    GFXModeledObject& noFog = Twin(2);
    // The fog set has to refuse a twin without a fog section, leaving it as empty as the sets that
    // were given nothing.
    noFog.fogSection = nullptr;
    {
        GFXORMFrame frame(orm(), true);
        frame.fogSet.Add(GFXORMFogGroup::Static, noFog);
        ForgetCalls();
        frame.DrawShadow(*scene, 0.5f);
        frame.DrawFogOfWar(*scene, true, 0.5f);
        frame.mainSet.DrawSphereIcons(orm(), scene->camera);
        frame.mainSet.DrawHighlights(orm(), *scene, 0.5f);
        frame.mainSet.DrawTextLabels(orm(), scene->camera);
        frame.mainSet.DrawParticles(scene->camera, {1, 1, 1}, 0.5f);
    }
    // Checked after the frame is gone, so its destruction must not touch the device either; even a
    // single state call would fail this.
    EXPECT_TRUE(Device().CurrentFrame().Calls().empty());
    // A mesh without buffers is filed but its draw has nothing to draw from.
    Shadow({&meshless});
    EXPECT_EQ(test::LogCountStarting("Raster Error"), 0u);
}

TEST_F(ORMObjectPasses, SphereIconsDrawEightyAtOnceOrOneEachBelowShaderModelThree) {
    std::vector<GFXSphereIcon*> icons;
    for (uint32_t id = 1; id <= 81; ++id)
        icons.push_back(scene->NewTwin<GFXSphereIcon>(id, nullptr, 1000.0f));
    struct Case {
        uint32_t model;
        size_t icons;
        Counts draws;
    };
    // 81 icons spill one into a second draw, exactly 80 must not leave an empty draw behind, and
    // the lower shader model draws without instancing.
    for (const Case& c : {Case{0x30, 81, {80, 1}}, Case{0x30, 80, {80}}, Case{0x20, 3, {1, 1, 1}}}) {
        Raster().shaderModel = c.model;
        {
            GFXORMFrame frame(orm(), true);
            for (size_t i = 0; i < c.icons; ++i)
                frame.mainSet.AddSphereIcon(*icons[i]);
            ForgetCalls();
            frame.mainSet.DrawSphereIcons(orm(), scene->camera);
        }
        EXPECT_EQ(InstanceCounts(), c.draws);
    }
    // Retired after the last frame that filed them has ended.
    for (GFXSphereIcon* icon : icons)
        icon->Retire();
}

TEST_F(ORMObjectPasses, HighlightsMarkTheStencilThenOutlineFourTimes) {
    GFXModeledObject& twin = Twin(1);
    {
        GFXORMFrame frame(orm(), true);
        frame.mainSet.SetHighlight(twin, {0, 1, 0, 1});
        // The second call for the same twin replaces the first colour; two entries would give ten
        // draws instead of five.
        frame.mainSet.SetHighlight(twin, {1, 0, 0, 0.5f});
        ForgetCalls();
        frame.mainSet.DrawHighlights(orm(), *scene, 0.5f);
    }
    // Once marked, four outline copies a pixel aside, in the later colour.
    ASSERT_EQ(Draws().size(), 5u);
    const std::vector<Reg> mark = VertexRegisters(0), left = VertexRegisters(1), up = VertexRegisters(3);
    // The marking draw has a fixed colour of its own, not the highlight's.
    EXPECT_EQ(mark[0], (Reg{1, 1, 0, 1}));
    EXPECT_EQ(left[0], (Reg{1, 0, 0, 0.5f}));
    // Clip space is 2 units wide, so one pixel is 2 / 640 across and 2 / 480 up.
    EXPECT_EQ(left[1], (Reg{-2.0f / 640, 0, 0, 0}));
    EXPECT_EQ(up[1], (Reg{0, 2.0f / 480, 0, 0}));
    const std::vector<std::string> states = Device().CurrentFrame().Texts(D3D9Call::SetRenderState);
    // Looks for a state anywhere in the record, whatever its place among the draws. The text holds
    // the enum's number, as in "SetRenderState(52,1)" for enabling the stencil.
    const auto has = [&](D3DRENDERSTATETYPE state, DWORD value) {
        const std::string text = "SetRenderState(" + std::to_string(state) + "," + std::to_string(value) + ")";
        return std::find(states.begin(), states.end(), text) != states.end();
    };
    EXPECT_TRUE(has(D3DRS_STENCILENABLE, TRUE));
    EXPECT_TRUE(has(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE));
    EXPECT_TRUE(has(D3DRS_COLORWRITEENABLE, 0));
    EXPECT_TRUE(has(D3DRS_STENCILFUNC, D3DCMP_EQUAL));
    EXPECT_TRUE(has(D3DRS_ALPHAREF, 63));
    // Here the place matters: the stencil test must be switched off last, or later draws would
    // still be masked by the mark.
    EXPECT_EQ(states.back(), "SetRenderState(" + std::to_string(D3DRS_STENCILENABLE) + ",0)");
}

} // namespace
