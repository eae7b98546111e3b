// Animations: the file's chunks, length rounding, frame lookup, interpolation, the frame cache,
// events, identity animations and damaged files.
#include "resource_file_fixture.h"
#include "support/memory_reader.h"

#include <cmath>
#include <thread>

namespace {

using test::AnimationFile;
using test::LogHas;
using test::Rotation;
using test::Translation;

// Sine and cosine of 45 degrees. As the z and w of a quaternion it makes a turn of 90 degrees
// about z, because a quaternion holds half the angle.
const float HalfRoot = std::sqrt(0.5f);

// Compares within 1e-5 because the expected values come from float trigonometry and the actual
// ones from quaternion arithmetic. The checks don't stop at the first mismatch, so one failure
// reports each wrong element.
void ExpectMatrixNear(const Matrix3x4& actual, const Matrix3x4& expected) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-5f) << "row " << r << " column " << c;
}

// Rotation about z by the angle in degrees, moved by t.
Matrix3x4 TurnAboutZ(float degrees, Vector3 t = {}) {
    // The matrix is row by row with the move in the fourth column. An angle of 0 gives a pure
    // translation, which is how many tests below use it.
    const float c = std::cos(degrees * 3.14159265f / 180), s = std::sin(degrees * 3.14159265f / 180);
    return {{{c, -s, 0, t.x}, {s, c, 0, t.y}, {0, 0, 1, t.z}}};
}

// The tests build file bytes with AnimationFile and load them, mostly through the fixture's
// manager, then sample poses and events. Tests that need a bare object or a second load into the
// same object call GAnimation::Load on a MemoryReader instead.
class AnimationTest : public test::ResourceFileFixture {};

TEST_F(AnimationTest, LoadsEveryChunkAndRoundsTheLengthToWholeSteps) {
    // One key per bone per frame: 30 frames of 2 bones make the 60 keys checked below.
    const std::vector<AnimationKey> keys(30 * 2, Translation({1, 2, 3}));
    const std::string file = AnimationFile(30, 1.1f, {-1, -2, 0}, {3, 7, 9}, 2, 1)
                                 .Bones({11, 22}, keys)
                                 .Effects(1, std::vector<AnimationKey>(30, Translation({0, 0, 5})))
                                 .Events({{4, 1.1f}, {5, 0.55f}})
                                 .RootPositions()
                                 .EffectProperty(7, {1, 2}, std::vector<uint32_t>(60, 3))
                                 .EffectProperty(8, {}, {})
                                 .str();
    GAnimation* animation = LoadAnimation("walk", file);
    ASSERT_TRUE(animation->IsLoaded());
    // Four steps over a length of 1.0 make a step 0.25 long. The stored 1.1 is 4.4 steps, which
    // becomes 4.
    EXPECT_EQ(animation->stepCount, 4u);
    EXPECT_EQ(animation->length, 1.0f);
    // The frame time comes from the rounded length, 1.0 / 30, not from the stored 1.1 / 30.
    EXPECT_EQ(animation->frameTime, 1.0f / 30);
    // Midpoint of the box corners (-1, -2, 0) and (3, 7, 9).
    EXPECT_EQ(animation->centre, (Vector3{1, 2.5f, 4.5f}));
    // The box reaches farther than the stored radii.
    EXPECT_EQ(animation->radius, 9.0f);
    // The largest coordinate of the box over x and y alone is 7; the 9 above comes from z.
    EXPECT_EQ(animation->horizontalRadius, 7.0f);
    EXPECT_EQ(animation->boneValues, (std::vector<uint32_t>{11, 22}));
    EXPECT_EQ(animation->boneCount, 2u);
    EXPECT_EQ(animation->boneKeys.size(), 60u);
    EXPECT_EQ(animation->effectCount, 1u);
    ASSERT_EQ(animation->events.size(), 2u);
    // Event times shrink with the length, so they keep their place in the motion: 1.1 * (1.0 /
    // 1.1) = 1.0 and 0.55 * (1.0 / 1.1) = 0.5.
    EXPECT_FLOAT_EQ(animation->events[0].time, 1.0f);
    EXPECT_FLOAT_EQ(animation->events[1].time, 0.5f);
    ASSERT_EQ(animation->effectProperties.size(), 2u);
    EXPECT_EQ(animation->effectProperties[0].propertyId, 7u);
    // Two values for each of the 30 frames.
    EXPECT_EQ(animation->effectProperties[0].frameValues.size(), 60u);
    EXPECT_EQ(animation->effectProperties[1].propertyId, 8u);
    EXPECT_FALSE(LogHas("Animation File Load Error \"walk\""));

    // Unloading keeps the frame count and the rounded length, so they can still be read
    // afterwards.
    animation->Unload();
    EXPECT_FALSE(animation->IsLoaded());
    EXPECT_EQ(animation->frameCount, 30u);
    EXPECT_EQ(animation->length, 1.0f);
}

struct FrameCase {
    uint32_t frames;
    float length;
    float time;
    AnimationFrames expected;
};

TEST_F(AnimationTest, FindFramesWrapsAfterTheLastFrameAndStaysAtZeroWithoutLengthOrFrames) {
    // Time divided by the frame time gives the frame and the fraction. With 10 frames over 1.0,
    // time 0.95 is 9.5: frame 9 blends halfway into frame 0. Time 1.05 is 10.5, which wraps to
    // 0.5. A length of 0.1 rounds to no steps at all, so it acts like zero or negative length and
    // gives {0, 0, 1}, as a single frame does.
    const FrameCase cases[] = {
        {10, 1.0f, 0.95f, {9, 0, 0.5f}}, {10, 1.0f, 0.0f, {0, 1, 0.0f}},  {10, 1.0f, 0.25f, {2, 3, 0.5f}},
        {10, 1.0f, 1.05f, {0, 1, 0.5f}}, {10, 0.0f, 0.95f, {0, 0, 1.0f}}, {10, 0.1f, 3.0f, {0, 0, 1.0f}},
        {1, 2.0f, 0.95f, {0, 0, 1.0f}},  {10, -1.0f, 0.5f, {0, 0, 1.0f}},
    };
    for (const FrameCase& c : cases) {
        GAnimation animation(1, "case");
        auto stream = std::make_shared<test::MemoryReader>(
            AnimationFile(c.frames, c.length)
                .Bones({0}, std::vector<AnimationKey>(c.frames, Translation({})))
                .str());
        ASSERT_TRUE(animation.Load(stream));
        const AnimationFrames found = animation.FindFrames(c.time);
        const std::string row = std::to_string(c.frames) + " frames, length " + std::to_string(c.length) +
                                ", time " + std::to_string(c.time);
        EXPECT_EQ(found.first, c.expected.first) << row;
        EXPECT_EQ(found.second, c.expected.second) << row;
        EXPECT_NEAR(found.fraction, c.expected.fraction, 1e-4f) << row;
    }
}

TEST_F(AnimationTest, AnimationWithoutLengthPosesFrameZeroAtEveryTime) {
    // Each frame has its own x, so a pose taken from any frame but the first would show.
    std::vector<AnimationKey> keys = {Translation({1, 0, 0}), Translation({2, 0, 0}), Translation({3, 0, 0})};
    GAnimation* animation =
        LoadAnimation("still", AnimationFile(3, 0.0f).Bones({0}, keys).Events({{1, 0.0f}}).str());
    ASSERT_TRUE(animation->IsLoaded());
    EXPECT_EQ(animation->stepCount, 0u);
    EXPECT_EQ(animation->length, 0.0f);
    for (float time : {0.0f, 0.5f, 100.0f}) {
        GAnimationFrameMatrices* frame = animation->GetFrameTransforms(1, time);
        ASSERT_NE(frame, nullptr);
        ExpectMatrixNear(frame->matrices[0], TurnAboutZ(0, {1, 0, 0}));
        Matrix3x4 pose;
        animation->GetBoneMatrices(true, &pose, time);
        ExpectMatrixNear(pose, TurnAboutZ(0, {1, 0, 0}));
    }
    // An event at time 0 is still counted although the animation has no length.
    EXPECT_EQ(animation->CountEvents(1, 0.0f, 1.0f), 1u);
}

TEST_F(AnimationTest, BonesInterpolateAlongTheShorterWayAndEffectPointsAlways) {
    const AnimationKey still = Rotation(0, 0, 0, 1, {0, 0, 0});
    const AnimationKey turned = Rotation(0, 0, HalfRoot, HalfRoot, {4, 0, 0});
    // Negating all four parts of a quaternion leaves the rotation the same, but a plain blend from
    // `still` toward it would go the long way round.
    const AnimationKey turnedNegated = Rotation(0, 0, -HalfRoot, -HalfRoot, {4, 0, 0});
    GAnimation* plain = LoadAnimation("plain", AnimationFile(2, 1.0f).Bones({0}, {still, turned}).str());
    GAnimation* negated = LoadAnimation(
        "negated",
        AnimationFile(2, 1.0f).Bones({0}, {still, turnedNegated}).Effects(1, {still, turnedNegated}).str());
    Matrix3x4 pose;
    // Two frames over 1.0 last 0.5 each, so 0.25 is halfway: 45 of 90 degrees and 2 of 4 units.
    plain->GetBoneMatrices(true, &pose, 0.25f);
    ExpectMatrixNear(pose, TurnAboutZ(45, {2, 0, 0}));
    negated->GetBoneMatrices(true, &pose, 0.25f);
    ExpectMatrixNear(pose, TurnAboutZ(45, {2, 0, 0}));
    // Without interpolation the earlier frame holds.
    plain->GetBoneMatrices(false, &pose, 0.25f);
    ExpectMatrixNear(pose, TurnAboutZ(0));
    // This call takes a frame index, not a time, so it gives the second key unblended.
    plain->ComputeFrameMatrices(1, &pose);
    ExpectMatrixNear(pose, TurnAboutZ(90, {4, 0, 0}));

    Matrix3x4 effect;
    // The index counts effect points, not bones. There is one point, so index 1 below is out of
    // range and yields the identity.
    negated->GetBoneTransform(0, effect, 0.25f);
    ExpectMatrixNear(effect, TurnAboutZ(45, {2, 0, 0}));
    negated->GetBoneTransform(1, effect, 0.25f);
    ExpectMatrixNear(effect, Matrix3x4::Identity());
}

TEST_F(AnimationTest, FrameMatricesAreCachedPerFrameUntilTrimmed) {
    std::vector<AnimationKey> keys;
    for (int f = 0; f < 4; ++f)
        keys.push_back(Translation({float(f), 0, 0}));
    GAnimation* animation = LoadAnimation("cached", AnimationFile(4, 1.0f).Bones({0}, keys).str());
    // Frames last 0.25 here, so 0.55 is 2.2 frames. Cached matrices belong to the whole frame
    // before the time, without blending or rounding up: 0.74 (2.96) still gives frame 2, and 0.76
    // gives frame 3.
    GAnimationFrameMatrices* frame2 = animation->GetFrameTransforms(10, 0.55f);
    ASSERT_NE(frame2, nullptr);
    EXPECT_EQ(frame2->boneCount, 1u);
    ExpectMatrixNear(frame2->matrices[0], TurnAboutZ(0, {2, 0, 0}));
    EXPECT_EQ(animation->GetFrameTransforms(11, 0.74f), frame2);
    EXPECT_NE(animation->GetFrameTransforms(11, 0.76f), frame2);

    // The first argument of GetFrameTransforms marks when an entry was last used, here 11 for both
    // frames. An entry survives a trim two later and goes at three later. The second request
    // therefore matters: had frame 2 kept its first mark of 10, the trim at 13 would drop it.
    animations.TrimFrameCaches(13);
    EXPECT_EQ(animation->GetFrameTransforms(11, 0.5f), frame2);
    animations.TrimFrameCaches(14);
    EXPECT_TRUE(animation->frameCache.empty());
}

TEST_F(AnimationTest, AnimationOfEffectPointsAloneHasNoBonesToPose) {
    GAnimation* animation = LoadAnimation(
        "points", AnimationFile(2, 1.0f).Effects(1, {Translation({0, 0, 0}), Translation({0, 0, 2})}).str());
    ASSERT_TRUE(animation->IsLoaded());
    // A null output is accepted because there are no bones to write.
    animation->GetBoneMatrices(true, nullptr, 0.3f);
    EXPECT_TRUE(animation->GetFrameTransforms(1, 0.3f)->matrices.empty());
    Matrix3x4 point;
    animation->GetBoneTransform(0, point, 0.25f);
    ExpectMatrixNear(point, TurnAboutZ(0, {0, 0, 1}));
}

TEST_F(AnimationTest, CountEventsTakesTheStartAndNotTheEnd) {
    GAnimation* animation = LoadAnimation("events", AnimationFile(2, 3.0f)
                                                        .Bones({0}, {Translation({}), Translation({})})
                                                        .Events({{1, 1.0f}, {1, 2.0f}, {2, 1.5f}, {1, 1.5f}})
                                                        .str());
    // Events of kind 1 at 1.0 and 1.5 count, the one at 2.0 does not. With the end left out,
    // adjoining ranges count an event on their border once. The list is not sorted by time, so
    // counting can't stop at the first late event.
    EXPECT_EQ(animation->CountEvents(1, 1.0f, 2.0f), 2u);
    EXPECT_EQ(animation->CountEvents(2, 1.0f, 2.0f), 1u);
    EXPECT_EQ(animation->CountEvents(3, 0.0f, 3.0f), 0u);
}

TEST_F(AnimationTest, UnknownChunkIsLoggedAndTheNextEightBytesAreTheNextIdentifier) {
    // An unknown chunk carries no length to skip by. Both strings are exactly eight bytes, so
    // reading falls back into step at the bones chunk; another length would leave the later
    // identifiers misaligned.
    const std::string file =
        AnimationFile(1, 0.25f).Raw("mystery!").Raw("abcdefgh").Bones({0}, {Translation({1, 1, 1})}).str();
    GAnimation* animation = LoadAnimation("odd", file);
    ASSERT_TRUE(animation->IsLoaded());
    // The message follows the closing quote without a space, unlike the lines for damaged files
    // below.
    EXPECT_TRUE(LogHas("Animation Load Error \"odd\"Unidentified Animation ChunkID mystery!"));
    EXPECT_TRUE(LogHas("Animation Load Error \"odd\"Unidentified Animation ChunkID abcdefgh"));
    EXPECT_EQ(animation->boneCount, 1u);
}

// The name also becomes the animation's name, so each case looks for its own log line.
struct DamagedCase {
    const char* name;
    std::string bytes;
    const char* logLine;
};

TEST_F(AnimationTest, DamagedFilesFailTheirLoadWithALogLineAndChangeNothing) {
    const std::string good = AnimationFile(2, 1.0f).Bones({5}, {Translation({}), Translation({})}).str();
    auto withU32 = [](std::string bytes, size_t offset, uint32_t value) {
        test::PatchU32(bytes, offset, value);
        return bytes;
    };
    // Skips the eight-byte chunk identifier to reach the bone count behind it.
    const size_t bonesAt = good.find("meshtrns") + 8;
    // Offset 4 holds the frame count. The count cases announce more data than the bytes that
    // follow: "events" has a count of 0xFFFFFFFF with nothing after it, "property" needs one value
    // for each of 2 frames and has none, and "root" ends right after its identifier despite 200
    // frames.
    const DamagedCase cases[] = {
        {"wrong id", "v003" + good.substr(4), "invalid file ID"},
        {"no id", "v0", "invalid file ID"},
        {"cut header", good.substr(0, 20), "damaged: the file ends early"},
        {"no frames", withU32(good, 4, 0), "damaged: it has no frames"},
        {"bone count", withU32(good, bonesAt, 0x10000000), "damaged: a chunk's counts exceed the file"},
        {"frame count", withU32(good, 4, 0xFFFFFFFF), "damaged: a chunk's counts exceed the file"},
        {"effects", AnimationFile(2, 1.0f).Effects(0x7FFFFFFF, {}).str(),
         "damaged: a chunk's counts exceed the file"},
        {"events", AnimationFile(2, 1.0f).Raw("evntlist").Raw(std::string(4, '\xFF')).str(),
         "damaged: a chunk's counts exceed the file"},
        {"property", AnimationFile(2, 1.0f).EffectProperty(1, {1}, {}).str(),
         "damaged: a chunk's counts exceed the file"},
        {"root", AnimationFile(200, 1.0f).Raw("rootposn").str(), "damaged: a chunk's counts exceed the file"},
        {"cut chunk id", good + "mesh", "damaged: the file ends early"},
        {"cut keys", good.substr(0, good.size() - 3), "damaged: a chunk's counts exceed the file"},
    };
    for (const DamagedCase& c : cases) {
        GAnimation animation(1, c.name);
        // The good file goes in first so that the failed load has earlier contents to preserve;
        // bone value 5 and 2 frames must still be there.
        ASSERT_TRUE(animation.Load(std::make_shared<test::MemoryReader>(good)));
        EXPECT_FALSE(animation.Load(std::make_shared<test::MemoryReader>(c.bytes))) << c.name;
        EXPECT_TRUE(LogHas("Animation Load Error \"" + std::string(c.name) + "\" " + c.logLine)) << c.name;
        EXPECT_EQ(animation.boneValues, (std::vector<uint32_t>{5})) << c.name;
        EXPECT_EQ(animation.frameCount, 2u) << c.name;
    }
    // Through the manager, the load fails with the manager's line as well.
    EXPECT_FALSE(LoadAnimation("broken", good.substr(0, 30))->IsLoaded());
    EXPECT_TRUE(LogHas("Animation File Load Error \"broken\""));
}

TEST_F(AnimationTest, IdentityAnimationsAreNumberedFromOneThousandAndHoldANeutralPose) {
    GAnimation* first = animations.CreateIdentity();
    GAnimation* second = animations.CreateIdentity();
    EXPECT_EQ(first->name, "<1000>");
    EXPECT_EQ(second->name, "<1001>");
    EXPECT_EQ(first->useCount, 1u);
    EXPECT_TRUE(first->IsLoaded());
    EXPECT_EQ(first->boneCount, 75u);
    EXPECT_EQ(first->frameCount, 2u);
    EXPECT_EQ(first->length, 0.25f);
    EXPECT_EQ(first->frameTime, 0.125f);
    // Time 0.2 at 0.125 per frame falls in frame 1, so the second frame is neutral too; index 74
    // is the last bone.
    GAnimationFrameMatrices* frame = first->GetFrameTransforms(1, 0.2f);
    ASSERT_EQ(frame->matrices.size(), 75u);
    ExpectMatrixNear(frame->matrices[74], Matrix3x4::Identity());
    EXPECT_FALSE(LogHas("Animation File Load Error \"<1000>\""));
}

TEST_F(AnimationTest, StepWorkerLoadsAndSamplesWithoutADevice) {
    const std::string file =
        AnimationFile(4, 1.0f)
            .Bones({0}, std::vector<AnimationKey>(4, Translation({})))
            .Effects(1, {Translation({0, 0, 0}), Translation({0, 0, 4}), Translation({}), Translation({})})
            .Events({{9, 0.5f}})
            .str();
    // The file must exist before the worker asks for "arm", as Get loads it on that thread.
    test::WriteResourceFile("arm.twa", file);
    Matrix3x4 point{};
    uint32_t events = 0;
    std::thread worker([&] {
        GAnimation* animation = animations.Get("arm");
        // Frames last 0.25, so 0.125 is halfway between z 0 and z 4.
        animation->GetBoneTransform(0, point, 0.125f);
        events = animation->CountEvents(9, 0.25f, 0.75f);
    });
    // The worker writes `point` and `events` by reference, so they may be read only after the
    // join.
    worker.join();
    ExpectMatrixNear(point, TurnAboutZ(0, {0, 0, 2}));
    EXPECT_EQ(events, 1u);
}

} // namespace
