// Filing twins into a batch set: group, half, tree and leaf; bad light-set sizes; empty sets.
#include "orm_fixture.h"

#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using test::ORMFixture;

// The first six values are the input: what the twin carries, whether the set was begun with normal
// map units, and its opacity and fade. The rest is the expected result: group, half, and whether
// the leaf key names the overlay and the normal map.
struct FilingCase {
    const char* name;
    bool normalMap, overlay, vegetation, normalMapUnits;
    float opacity, fadeSlope;
    GFXORMGroup group;
    bool transparent, overlayKey, normalKey;
};

// Taken together the rows give the order of precedence: a usable normal map beats vegetation, and
// vegetation beats a lone overlay. A twin is opaque only with opacity 1 and a zero fade slope. NaN
// must land in the transparent half, so a plain "opacity < 1" test, false for NaN, would not do.
const FilingCase filingCases[] = {
    {"plain", false, false, false, true, 1.0f, 0.0f, GFXORMGroup::Plain, false, false, false},
    {"bump", true, false, false, true, 1.0f, 0.0f, GFXORMGroup::Bump, false, false, true},
    {"bump overlay", true, true, false, true, 1.0f, 0.0f, GFXORMGroup::BumpOverlay, false, true, true},
    {"normal map ignored when off", true, true, false, false, 1.0f, 0.0f, GFXORMGroup::Overlay, false, true,
     false},
    {"vegetation keeps no overlay key", false, true, true, true, 1.0f, 0.0f, GFXORMGroup::Vegetation, false,
     false, false},
    {"vegetation with a normal map is bump", true, false, true, true, 1.0f, 0.0f, GFXORMGroup::Bump, false,
     false, true},
    {"negative zero fade is opaque", false, false, false, true, 1.0f, -0.0f, GFXORMGroup::Plain, false, false,
     false},
    {"opacity below one", false, false, false, true, 0.999f, 0.0f, GFXORMGroup::Plain, true, false, false},
    {"fading", false, false, false, true, 1.0f, 0.01f, GFXORMGroup::Plain, true, false, false},
    {"NaN opacity", false, false, false, true, std::numeric_limits<float>::quiet_NaN(), 0.0f,
     GFXORMGroup::Plain, true, false, false},
};

TEST_F(ORMFixture, FilingPicksGroupHalfTreeAndLeafKeys) {
    GFXORMBatchSet& set = orm().mainSet;
    uint32_t id = 1;
    for (const FilingCase& c : filingCases) {
        SCOPED_TRACE(c.name);
        // Begin empties the set, so each case sees only its own twin even though the earlier twins
        // still exist.
        set.Begin(c.normalMapUnits);
        auto& twin = MakeTwin<GFXModeledObject>(id++);
        twin.texture.Set(&paint);
        if (c.normalMap) twin.normalMap.Set(&bumps);
        if (c.overlay) twin.overlay.Set(&stripes);
        if (c.vegetation) twin.objectTemplate = fern.get();
        twin.opacity = c.opacity;
        twin.fadeSlope = c.fadeSlope;
        // Filing picks the group, half and key from the twin's state at this call, so everything
        // above has to be set first.
        set.AddStatic(twin);
        for (uint32_t g = 0; g < GFXORMGroupCount; ++g)
            for (const bool transparent : {false, true}) {
                // Exactly one group and half may hold something; checking all of them also catches
                // a twin filed twice.
                const bool expected = static_cast<GFXORMGroup>(g) == c.group && transparent == c.transparent;
                EXPECT_EQ(set.IsHalfEmpty(static_cast<GFXORMGroup>(g), transparent), !expected);
            }
        const std::vector<uint32_t>& tree = set.Tree(c.group, c.transparent, GFXORMSlot::Static);
        ASSERT_EQ(tree.size(), 1u);
        // A tree lists indices of leaves, which Leaf resolves within the same set.
        const GFXORMLeafKey& key = set.Leaf(tree[0]).key;
        EXPECT_EQ(key.diffuse, &paint);
        EXPECT_EQ(key.mesh, twin.Mesh());
        EXPECT_EQ(key.mask, nullptr);
        EXPECT_EQ(key.overlay, c.overlayKey ? &stripes : nullptr);
        EXPECT_EQ(key.normalMap, c.normalKey ? &bumps : nullptr);
    }
}

TEST_F(ORMFixture, KindsGoToTheirTreesAndLightCountsToTheirMaps) {
    GFXORMBatchSet& set = orm().mainSet;
    set.Begin(true);
    auto& unlit = MakeTwin<GFXModeledObject>(7);
    auto& lit = MakeTwin<GFXModeledObject>(3);
    const GFXGatheredLight light{5, {}};
    // One gathered light puts the twin in byLights[1]. The three maps stand for the sizes 0, 3 and
    // 6 that filing accepts, so the index is not the number of lights gathered.
    lit.lightSet.Assign({&light, 1});
    auto& masked = MakeTwin<GFXModeledObject_Mask>(4);
    masked.SetMaskTexture(&mask);
    auto& animated = MakeAnimated(5, Bones(4));
    set.AddStatic(unlit);
    set.AddStatic(lit);
    set.AddMasked(masked);
    set.AddAnimated(animated);

    const auto& plain = set.Tree(GFXORMGroup::Plain, false, GFXORMSlot::Static);
    ASSERT_EQ(plain.size(), 1u);
    const GFXORMLeaf& leaf = set.Leaf(plain[0]);
    ASSERT_EQ(leaf.byLights[0].size(), 1u);
    ASSERT_EQ(leaf.byLights[1].size(), 1u);
    EXPECT_EQ(leaf.byLights[0][0].record->twin, &unlit);
    EXPECT_EQ(leaf.byLights[1][0].record->twin, &lit);
    EXPECT_TRUE(leaf.byLights[2].empty());
    const auto& maskedTree = set.Tree(GFXORMGroup::Plain, false, GFXORMSlot::Masked);
    ASSERT_EQ(maskedTree.size(), 1u);
    EXPECT_EQ(set.Leaf(maskedTree[0]).key.mask, &mask);
    EXPECT_EQ(set.Tree(GFXORMGroup::Plain, false, GFXORMSlot::Animated).size(), 1u);
    // The count covers the whole set: two static twins, one masked and one animated, whichever
    // tree or light map they went to.
    EXPECT_EQ(set.TwinCount(), 4u);
}

TEST_F(ORMFixture, EqualKeysShareALeafAndANewFrameReusesThePool) {
    GFXORMBatchSet& set = orm().mainSet;
    set.Begin(true);
    for (uint32_t id = 1; id <= 30; ++id)
        set.AddStatic(MakeTwin<GFXModeledObject>(id));
    auto& other = MakeTwin<GFXModeledObject>(31);
    other.SetMesh(secondMesh.get());
    set.AddStatic(other);
    // This reference is read again after the second Begin, where it shows the new frame's leaves.
    const auto& tree = set.Tree(GFXORMGroup::Plain, false, GFXORMSlot::Static);
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(set.Leaf(tree[0]).byLights[0].size(), 30u);
    // The address of the first leaf's storage, which has grown to hold 30 instances. If the next
    // frame freed it instead of only clearing it, the reuse check below would have nothing to rely
    // on.
    const GFXORMInstance* room = set.Leaf(tree[0]).byLights[0].data();

    set.Begin(true);
    EXPECT_TRUE(set.Tree(GFXORMGroup::Plain, false, GFXORMSlot::Static).empty());
    // The twin with the second mesh goes first this time, so the pool's first leaf must take a new
    // key while keeping its old storage.
    set.AddStatic(other);
    set.AddStatic(MakeTwin<GFXModeledObject>(40));
    // The first leaf of the new frame is the pool's first, with the room it had.
    EXPECT_EQ(set.Leaf(tree[0]).byLights[0].data(), room);
    EXPECT_EQ(set.Leaf(tree[0]).key.mesh, secondMesh.get());
}

// The passes read what the first filing of a frame copied; a new frame copies the twin again.
TEST_F(ORMFixture, ATwinHasOneRecordAFrameWhicheverSetsFileIt) {
    auto& animated = MakeAnimated(5, Bones(4));
    auto& plain = MakeTwin<GFXModeledObject>(6, 7.0f);
    plain.texture.Set(&paint);
    // Fetches the first record without lights in the plain opaque half. The at calls throw if
    // nothing was filed, instead of reading past the end.
    const auto recordOf = [](const GFXORMBatchSet& set, GFXORMSlot slot) {
        const GFXORMLeaf& leaf = set.Leaf(set.Tree(GFXORMGroup::Plain, false, slot).at(0));
        return leaf.byLights[0].at(0).record;
    };
    // The twin is moved between two frames. The second round must read 9, which fails if the
    // record of the first frame, with 7, is kept.
    for (const float x : {7.0f, 9.0f}) {
        SCOPED_TRACE(x);
        plain.matrix[3] = x;
        // Lives for one round of the loop, so the first frame ends before the second begins.
        GFXORMFrame frame(orm(), true);
        frame.mainSet.AddAnimated(animated);
        frame.belowSet.AddAnimated(animated);
        frame.mainSet.AddStatic(plain);
        frame.reflectionSet.AddStatic(plain);
        const GFXORMTwinRecord* moving = recordOf(frame.mainSet, GFXORMSlot::Animated);
        const GFXORMTwinRecord* still = recordOf(frame.mainSet, GFXORMSlot::Static);
        // Compares addresses: the second set must point at the record made by the first filing,
        // not at an equal copy.
        EXPECT_EQ(recordOf(frame.belowSet, GFXORMSlot::Animated), moving);
        EXPECT_EQ(recordOf(frame.reflectionSet, GFXORMSlot::Static), still);
        EXPECT_EQ(moving->twin, &animated);
        EXPECT_EQ(moving->bones, 4u);
        EXPECT_EQ(moving->animation, animated.Animation());
        EXPECT_EQ(still->bones, 0u);
        EXPECT_EQ(still->animation, nullptr);
        EXPECT_EQ(still->texture, &paint);
        EXPECT_EQ(still->mesh, plain.Mesh());
        EXPECT_EQ(still->matrix[3], x);
    }
}

TEST_F(ORMFixture, ALightSetOfAnotherSizeIsNotFiledAndLoggedOnce) {
    GFXORMBatchSet& set = orm().mainSet;
    set.Begin(true);
    auto& twin = MakeTwin<GFXModeledObject>(1);
    // Calls File directly to pass sizes that are not taken from the twin's own light set. The
    // repeated 4 checks that a size is reported once, so four refused filings leave three
    // messages, for 1, 4 and 7.
    for (const uint32_t size : {1u, 4u, 4u, 7u})
        set.File(twin, GFXORMSlot::Static, nullptr, size);
    for (uint32_t g = 0; g < GFXORMGroupCount; ++g)
        EXPECT_TRUE(set.IsHalfEmpty(static_cast<GFXORMGroup>(g), false));
    EXPECT_EQ(
        test::LogCount("Object draw: a light set of 4 lights is not 0, 3 or 6; its twins are not drawn"), 1u);
    EXPECT_EQ(test::LogCountStarting("Object draw: a light set of"), 3u);
}

TEST_F(ORMFixture, AnEmptyFrameLeavesEveryHalfEmptyAndDrawsNothing) {
    {
        GFXORMFrame frame(orm(), true);
        for (GFXORMBatchSet* set : {&frame.mainSet, &frame.belowSet, &frame.reflectionSet})
            for (uint32_t g = 0; g < GFXORMGroupCount; ++g)
                for (const bool transparent : {false, true})
                    EXPECT_TRUE(set->IsHalfEmpty(static_cast<GFXORMGroup>(g), transparent));
        // Drops whatever the device recorded up to here, so that the check below counts only the
        // calls of the four draws.
        ForgetCalls();
        frame.DrawAboveWaterOpaque(*scene, 0.5f);
        frame.DrawAboveWaterTransparent(*scene, 0.5f, true);
        frame.DrawBelowWaterOpaque(*scene, 0.5f);
        frame.DrawReflectionOpaque(*scene, 0.5f);
        // Checked while the frame is still open, so nothing done at its end can affect the result.
        EXPECT_TRUE(Device().CurrentFrame().Calls().empty());
    }
}

// The inner block ends the frame before the last check, which reads the set through orm(). Without
// this emptying, filed instances would go on pointing at twins after the frame that filed them.
TEST_F(ORMFixture, TheFrameEndEmptiesItsSets) {
    {
        GFXORMFrame frame(orm(), true);
        frame.mainSet.AddStatic(MakeTwin<GFXModeledObject>(1));
        EXPECT_FALSE(frame.mainSet.IsHalfEmpty(GFXORMGroup::Plain, false));
    }
    EXPECT_TRUE(orm().mainSet.IsHalfEmpty(GFXORMGroup::Plain, false));
}

} // namespace
