// Minimap flares (texture uses as records come and go) and timed revealers (count-down, collection
// per player, minimap quads drawn in batches of 250).
#include "map_test_support.h"

#include "map/g_map_minimap_marks.h"
#include "raster/g_texture.h"
#include "raster/raster_fixture.h"

#include <memory>
#include <vector>

namespace map_test {
namespace {

// A name the manager doesn't know counts as 0 uses, so a check for 0u holds both when the texture
// is still listed without users and when it is gone altogether.
uint32_t Uses(const std::string& name) {
    GTexture* texture = Raster().textureManager.Find(name);
    return texture ? texture->useCount : 0;
}

GMinimapFlare Flare(int32_t player, const std::string& texture) {
    GMinimapFlare flare;
    flare.player = player;
    flare.x = 10.0f;
    flare.y = 20.0f;
    flare.red = 1.0f;
    flare.size = 3.0f;
    // Taking the name is what counts a use. The tests expect a stored flare to account for exactly
    // one, so handing the returned record to SetMinimapFlare must not leave a second use behind.
    flare.texture.Take(texture);
    return flare;
}

TEST_F(MapTest, AFlareNamedTwiceKeepsOnlyTheSecondRecordAndItsTextureUse) {
    GMapMinimapMarks marks;
    marks.SetMinimapFlare("camp", Flare(1, "flares/red"));
    marks.SetMinimapFlare("camp", Flare(2, "flares/blue"));
    ASSERT_EQ(marks.MinimapFlares().size(), 1u);
    EXPECT_EQ(marks.MinimapFlares().at("camp").player, 2);
    // The use of the replaced record has to come back at the moment of replacement: marks is still
    // alive here, so its destructor can't be what brought the count to 0.
    EXPECT_EQ(Uses("flares/red"), 0u);
    EXPECT_EQ(Uses("flares/blue"), 1u);
}

TEST_F(MapTest, RemovingAndClearingFlaresGivesTheirUsesBack) {
    GMapMinimapMarks marks;
    // Clearing with no flares and removing an unknown name must do nothing, which is why both come
    // before the first flare is set.
    marks.ClearMinimapFlares();
    marks.RemoveMinimapFlare("nothing");
    marks.SetMinimapFlare("b", Flare(1, "flares/x"));
    marks.SetMinimapFlare("a", Flare(1, "flares/x"));
    marks.SetMinimapFlare("c", Flare(1, ""));
    EXPECT_EQ(Uses("flares/x"), 2u);
    // Flares are ordered by name, not by insertion: "b" went in first, yet "a" is at the front.
    EXPECT_EQ(marks.MinimapFlares().begin()->first, "a");
    marks.RemoveMinimapFlare("b");
    EXPECT_EQ(Uses("flares/x"), 1u);
    marks.ClearMinimapFlares();
    EXPECT_TRUE(marks.MinimapFlares().empty());
    EXPECT_EQ(Uses("flares/x"), 0u);
    // Still held when marks goes out of scope, so here the destructor meets a flare that was
    // neither removed nor cleared.
    marks.SetMinimapFlare("kept", Flare(1, "flares/x"));
}

TEST_F(MapTest, DestroyingAMapOrItsMarksGivesBackTheFlaresUses) {
    auto map = NewMap(32, 16);
    auto marks = std::make_unique<GMapMinimapMarks>();
    // Two flares in each of two owners, the map's own marks and a free-standing one, make 4 uses;
    // each owner must give back just its own 2.
    for (GMapMinimapMarks* each : {&map->MinimapMarks(), marks.get()}) {
        each->SetMinimapFlare("one", Flare(1, "flares/y"));
        each->SetMinimapFlare("two", Flare(3, "flares/y"));
    }
    EXPECT_EQ(Uses("flares/y"), 4u);
    map.reset();
    EXPECT_EQ(Uses("flares/y"), 2u);
    marks.reset();
    EXPECT_EQ(Uses("flares/y"), 0u);
}

TEST_F(MapTest, RevealersCountDownAndLeaveAtExactlyZero) {
    GMapMinimapMarks marks;
    // The step counts below all fit seconds x 4 + 0.5, truncated toward zero: 10 gives 40.5 and so
    // 40, 0.25 gives 1.5 and so 1, -3 gives -11.5 and so -11.
    marks.AddTimedRevealer(1, 0, 0, 5, 10.0f); // 40 steps
    marks.AddTimedRevealer(1, 0, 0, 5, 0.25f); // 1 step
    marks.AddTimedRevealer(1, 0, 0, 5, 0.0f);  // 0 steps: for good
    marks.AddTimedRevealer(1, 0, 0, -5, 0.1f); // radius raised to 0; 0.9 steps truncate to 0
    marks.AddTimedRevealer(1, 0, 0, 5, -3.0f); // -11 steps: for good
    ASSERT_EQ(marks.TimedRevealers().size(), 5u);
    EXPECT_EQ(marks.TimedRevealers()[0].stepsLeft, 40);
    EXPECT_EQ(marks.TimedRevealers()[1].stepsLeft, 1);
    EXPECT_EQ(marks.TimedRevealers()[3].stepsLeft, 0);
    EXPECT_EQ(marks.TimedRevealers()[3].radius, 0.0f);
    EXPECT_EQ(marks.TimedRevealers()[4].stepsLeft, -11);

    // Only an entry that lands on exactly 0 leaves. The 1-step one does so now, while those that
    // began at 0, 0 and -11 move on to -1, -1 and -12 and stay.
    marks.CountDownTimedRevealers();
    EXPECT_EQ(marks.TimedRevealers().size(), 4u);
    // With the count-down above, passes 2 to 40 make 40 in all. The size is checked before each
    // one, so the 40-step entry must last through the 39th and leave in the 40th.
    for (int pass = 2; pass <= 40; ++pass) {
        EXPECT_EQ(marks.TimedRevealers().size(), 4u) << pass;
        marks.CountDownTimedRevealers();
    }
    ASSERT_EQ(marks.TimedRevealers().size(), 3u);
    // Index 0 is now the entry that was third: it began at 0 and has been counted down 40 times.
    EXPECT_EQ(marks.TimedRevealers()[0].stepsLeft, -40);
    marks.AddTimedRevealer(2, 0, 0, 5, 1.0f);
    EXPECT_EQ(marks.TimedRevealers().back().player, 2);
}

TEST_F(MapTest, RevealersThatStartedAtZeroStopAtTheBottomInsteadOfWrapping) {
    GMapMinimapMarks marks;
    marks.AddTimedRevealer(1, 0, 0, 5, -1e20f);
    EXPECT_EQ(marks.TimedRevealers()[0].stepsLeft, INT32_MIN);
    // One less than INT32_MIN overflows a signed integer. If it wrapped to a large positive count,
    // a revealer meant to stay for good would start running out.
    marks.CountDownTimedRevealers();
    EXPECT_EQ(marks.TimedRevealers().size(), 1u);
    EXPECT_EQ(marks.TimedRevealers()[0].stepsLeft, INT32_MIN);
}

TEST(TimedRevealers, OnlyTheGivenPlayersEntriesReachTheScene) {
    const std::vector<GTimedRevealer> mapList{{1, 1, 1, 5, 3}, {2, 2, 2, 5, 3}, {1, 3, 3, 0, 3}};
    // The entry of player 7 is left over from before; collecting must replace the scene's list,
    // not append to it.
    std::vector<GTimedRevealer> scene{{7, 0, 0, 1, 1}};
    CollectTimedRevealers(scene, mapList, 1);
    ASSERT_EQ(scene.size(), 2u);
    EXPECT_EQ(scene[0].x, 1.0f);
    // The third entry has radius 0 and is collected all the same; leaving such revealers out is up
    // to the drawing.
    EXPECT_EQ(scene[1].x, 3.0f);
    CollectTimedRevealers(scene, mapList, 5);
    EXPECT_TRUE(scene.empty());
}

class RevealerQuads : public test::RasterFixture {
protected:
    void SetUp() override {
        RasterFixture::SetUp();
        SetUpWindowed();
        // Drops the calls recorded while the device was set up, so Draws() lists just what the
        // test itself causes.
        ForgetCalls();
    }
    std::vector<std::string> Draws() { return Device().CurrentFrame().Texts(D3D9Call::DrawPrimitive); }
};

TEST_F(RevealerQuads, SixHundredRevealersAreTwoFullBatchesAndARestForTheCaller) {
    std::vector<GTimedRevealer> scene(600, GTimedRevealer{0, 300, 100, 50, 4});
    scene.push_back({0, 0, 0, 0, 4}); // radius 0: not drawn
    GRevealerQuadBuffer quads{};
    uint32_t count = 0;
    DrawTimedRevealerQuads(scene, quads, count, 0, 0, 1000, 500);
    // 600 = 250 + 250 + 100. A full batch is 250 quads of two triangles, hence the 500 primitives
    // in each draw, and the last 100 stay in the buffer for the caller to draw.
    EXPECT_EQ(count, 100u);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"DrawPrimitive(4,0,500)", "DrawPrimitive(4,0,500)"}));
    EXPECT_EQ(Device().CurrentFrame().Texts(D3D9Call::SetVertexShaderConstantF).size(), 2u);
    // (300 - 0) x 2 / 1000 - 1, 1 - (100 - 0) x 2 / 500, 50 x 2 / 1000, 50 x 2 / 500.
    EXPECT_FLOAT_EQ(quads[0], -0.4f);
    EXPECT_FLOAT_EQ(quads[1], 0.6f);
    EXPECT_FLOAT_EQ(quads[2], 0.1f);
    EXPECT_FLOAT_EQ(quads[3], 0.2f);
}

TEST_F(RevealerQuads, ACountHandedInAtAFullBatchIsDrawnBeforeWriting) {
    std::vector<GTimedRevealer> scene(3, GTimedRevealer{0, 300, 100, 50, 4});
    GRevealerQuadBuffer quads{};
    // The first revealer fills place 250, the batch is drawn, and the other two start the buffer
    // again, which leaves a count of 2 after one draw.
    uint32_t count = 249;
    DrawTimedRevealerQuads(scene, quads, count, 0, 0, 1000, 500);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(Draws().size(), 1u);
    // A count beyond a batch must never serve as a write position. It causes one draw first, then
    // the three quads go in from the start, so the count ends at 3.
    count = 4000;
    DrawTimedRevealerQuads(scene, quads, count, 0, 0, 1000, 500);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(Draws().size(), 2u);
}

} // namespace
} // namespace map_test
