// Camera tracks: step counts from time values, the views at a step, smooth paths, the trigger at
// the end, and the fade levels.
#include "map/g_cinematic_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Zero for the time is a placeholder: Build gives the keys their times, counted in steps.
GCameraKey Key(float x, float y, float z, std::array<float, 3> direction = {1, 0, 0}) {
    return {{x, y, z}, direction, 75.0f, 0.0f};
}

TEST(CameraTrack, TwoKeyMovesTakeStepsFromTheTimeValue) {
    const struct {
        float timeValue;
        uint32_t steps;
        float seconds;
    } cases[] = {
        {100.0f, 16, 4.0f}, {-3.0f, 12, 3.0f}, {-0.1f, 0, 0.0f}, {1e-30f, UINT32_MAX, UINT32_MAX * 0.25f}};
    for (const auto& c : cases) {
        GCameraTrack track;
        EXPECT_EQ(track.Build({Key(0, 0, 0), Key(400, 0, 0)}, c.timeValue), c.seconds) << c.timeValue;
        EXPECT_EQ(track.StepCount(), c.steps) << c.timeValue;
        EXPECT_EQ(track.Keys().back().time, static_cast<float>(c.steps)) << c.timeValue;
    }
}

TEST(CameraTrack, ATimeValueOfZeroKeepsTheEarlierStepCount) {
    GCameraTrack track;
    // A new track has no earlier count to keep, so it has no steps and its view is already the
    // last key.
    EXPECT_EQ(track.Build({Key(0, 0, 0), Key(400, 0, 0)}, 0.0f), 0.0f);
    GCameraView view0, view1;
    track.GetStepView(view0, view1);
    EXPECT_EQ(view0.position, (std::array<float, 3>{400, 0, 0}));
    track.Build({Key(0, 0, 0), Key(400, 0, 0)}, -2.0f);
    // The 8 steps of the two-second build carry over to the new keys, hence 2 seconds again.
    EXPECT_EQ(track.Build({Key(0, 0, 0), Key(0, 400, 0), Key(400, 400, 0)}, 0.0f), 2.0f);
    for (const GCameraKey& key : track.Keys())
        EXPECT_FALSE(std::isnan(key.time));
}

TEST(CameraTrack, ViewsAtAStepInterpolateTheSegment) {
    GCameraTrack track;
    track.Build({Key(0, 0, 0), Key(400, 0, 0)}, 100.0f);
    for (int step = 0; step < 4; ++step)
        track.Step(nullptr);
    GCameraView view0, view1;
    track.GetStepView(view0, view1);
    // Each of the 16 steps covers 25 units, so four steps reach 100; the second view is one step
    // further on.
    EXPECT_FLOAT_EQ(view0.position[0], 100.0f);
    EXPECT_FLOAT_EQ(view1.position[0], 125.0f);
}

TEST(CameraTrack, TheEndHoldsTheLastKeyAndEnablesTheTriggerOnce) {
    GCameraTrack track;
    std::vector<std::string> enabled;
    const auto enable = [&](const std::string& name) { enabled.push_back(name); };
    EXPECT_EQ(track.MoveTo({{0, 40, 0}, {0, 1, 0}, 60}, -1.0f, "Arrived"), 1.0f);
    // The move starts at the initial key.
    EXPECT_EQ(track.Keys().front().position, (std::array<float, 3>{0, 0, 100}));
    // One second is 4 steps, so the other 6 run past the end, where a repeated trigger would add a
    // second name.
    for (int step = 0; step < 10; ++step)
        track.Step(enable);
    EXPECT_EQ(enabled, std::vector<std::string>{"Arrived"});
    EXPECT_EQ(track.StepCount(), 0u);
    EXPECT_TRUE(track.TriggerName().empty());
    GCameraView view0, view1;
    track.GetStepView(view0, view1);
    EXPECT_EQ(view0.position, (std::array<float, 3>{0, 40, 0}));
    EXPECT_EQ(view1.fieldOfView, 60.0f);
}

TEST(CameraTrack, ThreeKeysOnALineMakeAPathOfEvenPieces) {
    GCameraTrack track;
    track.Build({Key(0, 0, 0), Key(100, 0, 0), Key(200, 0, 0)}, -6.0f);
    // The first key, then 6, 12 and 6 pieces of roughly 8 units; the path stops about 4 units
    // short of the last key given.
    ASSERT_EQ(track.Keys().size(), 1u + 6 + 12 + 6);
    for (const GCameraKey& key : track.Keys()) {
        EXPECT_NEAR(key.position[1], 0.0f, 1e-4f);
        EXPECT_NEAR(key.direction[0], 1.0f, 1e-5f);
    }
    EXPECT_NEAR(200.0f - track.Keys().back().position[0], 4.1f, 0.05f);
    // Six seconds at four steps each; that the path also has 24 pieces is a coincidence.
    EXPECT_EQ(track.StepCount(), 24u);
    EXPECT_FLOAT_EQ(track.Keys().back().time, 24.0f);
}

TEST(CameraTrack, KeysWithinOnePieceHoldStillAndOppositeDirectionsTurnSideways) {
    GCameraTrack track;
    // The whole path is 6 units, less than one piece, so a single key is left and the five seconds
    // asked for are dropped.
    EXPECT_EQ(track.Build({Key(0, 0, 0), Key(3, 0, 0), Key(6, 0, 0)}, -5.0f), 0.0f);
    EXPECT_EQ(track.StepCount(), 0u);
    ASSERT_EQ(track.Keys().size(), 1u);
    EXPECT_FALSE(std::isnan(track.Keys()[0].time));

    // Halfway between opposite directions the blend is the zero vector, and normalizing that would
    // give NaN.
    track.Build({Key(0, 0, 0, {1, 0, 0}), Key(100, 0, 0, {-1, 0, 0}), Key(200, 0, 0, {-1, 0, 0})}, -6.0f);
    for (const GCameraKey& key : track.Keys())
        for (float component : key.direction)
            EXPECT_FALSE(std::isnan(component));
}

TEST(CinematicState, FadesRunEveryStepAndGiveTheirLevels) {
    GCinematicState state;
    state.fadeDuration = 8;
    float level0 = -1, level1 = -1;
    state.GetFadeLevels(level0, level1);
    EXPECT_EQ(level0, 0.0f);
    // The second level is one step ahead: 1/8 for a fade of 8 steps, and 1 - 1/8 for the negative
    // duration below, which runs the other way.
    EXPECT_EQ(level1, 0.125f);
    // Fades advance even with the cinematic flag false, unlike the track.
    for (int step = 0; step < 8; ++step)
        state.Step(false, nullptr);
    EXPECT_TRUE(state.faded);
    EXPECT_EQ(state.fadeDuration, 0);
    state.GetFadeLevels(level0, level1);
    EXPECT_EQ(level0 + level1, 0.0f);

    state.faded = false;
    state.fadeCounter = 0;
    state.fadeDuration = -8;
    state.GetFadeLevels(level0, level1);
    EXPECT_EQ(level0, 1.0f);
    EXPECT_EQ(level1, 0.875f);
    for (int step = 0; step < 8; ++step)
        state.Step(false, nullptr);
    state.GetFadeLevels(level0, level1);
    EXPECT_EQ(level0 + level1, 0.0f);
    EXPECT_FALSE(state.faded);
}

TEST(CinematicState, TheTrackMovesOnlyInCinematicMode) {
    GCinematicState state;
    state.track.Build({Key(0, 0, 0), Key(400, 0, 0)}, 100.0f);
    state.Step(false, nullptr);
    EXPECT_EQ(state.track.CurrentStep(), 0u);
    state.Step(true, nullptr);
    EXPECT_EQ(state.track.CurrentStep(), 1u);
}

TEST(CameraTrack, APathOfManyLongSegmentsGetsABoundedNumberOfKeys) {
    // Two thousand keys 32,000 units apart would be eight million keys of 8 units.
    std::vector<GCameraKey> keys;
    for (int k = 0; k < 2000; ++k)
        keys.push_back({{32000.0f * static_cast<float>(k), 0.0f, 0.0f}, {1, 0, 0}, 75.0f, 0.0f});
    GCameraTrack track;
    EXPECT_GT(track.Build(keys, -60.0f), 0.0f);
    // The bound allows 65536 pieces plus one for each key given; the lower limit below checks that
    // the path still uses most of that allowance.
    EXPECT_LE(track.Keys().size(), 65536u + 2000u);
    EXPECT_GT(track.Keys().size(), 60000u);
    EXPECT_EQ(track.StepCount(), 240u);
}

} // namespace
