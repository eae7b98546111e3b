// Twin movement between steps: the setters, the straight, turning, arc and child formulas, and the
// bounds each grows.
#include "map/rotation_from_to.h"
#include "render/gfx_map_object_movement.h"
#include "render/gfx_particle_effect.h"
#include "render/gfx_sphere_icon.h"
#include "render_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Passed as the scale wherever a test is not about scaling, so the expected columns and boxes need
// no extra factor.
constexpr GFXVec3 One{1.0f, 1.0f, 1.0f};

// Compares each component with an absolute tolerance of 1e-5, for values that went through roots
// or divisions. Values a movement must leave alone, or that come out exact, are compared with
// EXPECT_EQ instead.
void ExpectNear(const GFXVec3& actual, const GFXVec3& expected) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "component " << i;
}

// The matrix is stored row by row, four floats to a row, so a column is read with a stride of 4.
// Columns 0 to 2 are the turned axes, and column 3 (elements 3, 7 and 11) is the translation.
GFXVec3 Column(const GFXMatrix34& m, int column) {
    return {m[column], m[4 + column], m[8 + column]};
}

// Each test sets a movement on a twin, then calls Interpolate with a fraction of the step and a
// matrix and opacity of its own, so results are read from those locals and not from the twin.
class Movements : public ::testing::Test {
protected:
    Movements() : grids(2, 2), scene(grids.MakeScene()) {}

    // The id is what a child movement names as its parent and what FindParentTwin looks up, so
    // tests with parents pass distinct ids. Placing the twin in a section completes the setup that
    // all the tests share.
    GFXParticleEffect* Twin(uint32_t id = 1) {
        auto* twin = scene->NewTwin<GFXParticleEffect>(id, nullptr, 1.0f);
        twin->PlaceInSection(*scene, 0.0f, 0.0f);
        return twin;
    }

    // Must stay declared before the scene: the constructor makes the scene from the grids, and
    // members are destroyed in reverse order, so the grids outlive it.
    TestSceneGrids grids;
    std::unique_ptr<GFXScene> scene;
};

// Setters choose the kind from what really changes: equal ends give no movement, different ends a
// straight one, different directions as well a turning one. An existing movement object is
// rewritten in place only if it is of exactly that kind and the twin is its sole holder.
TEST_F(Movements, SettersPickTheKindAndReuseOnlyTheExactOne) {
    GFXParticleEffect* twin = Twin();
    twin->SetMovementStrait({1, 2, 3}, {1, 2, 3});
    EXPECT_EQ(twin->movement, nullptr);
    twin->SetMovementStrait({0, 0, 0}, {4, 0, 0});
    // A raw pointer, not a copy of the holder, because a second holder would stop the next setter
    // from reusing the object.
    const GFXMapObjectMovement* strait = twin->movement.get();
    ASSERT_NE(strait, nullptr);
    EXPECT_EQ(strait->Kind(), GFXMovementKind::Strait);
    twin->SetMovementStrait({4, 0, 0}, {8, 0, 0});
    EXPECT_EQ(twin->movement.get(), strait);

    twin->SetMovementStraitAndTurning({0, 0, 0}, {4, 0, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(twin->movement->Kind(), GFXMovementKind::StraitAndTurning);
    // Moving on without turning: a straight movement again, not the turning one.
    twin->SetMovementStraitAndTurning({0, 0, 0}, {4, 0, 0}, {0, 1, 0}, {0, 1, 0});
    EXPECT_EQ(twin->movement->Kind(), GFXMovementKind::Strait);
    twin->SetMovementStraitAndTurning({4, 0, 0}, {4, 0, 0}, {0, 1, 0}, {0, 1, 0});
    EXPECT_EQ(twin->movement, nullptr);

    // One held by another holder too is not changed under it.
    twin->SetMovementStrait({0, 0, 0}, {1, 0, 0});
    // This copy is the second holder. The next setter has to make a new movement, and the copy
    // must still end at (1, 0, 0).
    const auto shared = twin->movement;
    twin->SetMovementStrait({0, 0, 0}, {2, 0, 0});
    EXPECT_NE(twin->movement, shared);
    EXPECT_EQ(static_cast<const GFXMapObjectMovement_Strait&>(*shared).to, (GFXVec3{1, 0, 0}));
}

TEST_F(Movements, StraightMovesOnlyTheTranslation) {
    GFXParticleEffect* twin = Twin();
    twin->SetMovementStrait({0, 0, 0}, {8, -4, 2});
    struct Case {
        float t;
        GFXVec3 expected;
    };
    // At t 0.25 the step from the origin to (8, -4, 2) gives (2, -1, 0.5). The matrix starts with
    // 2, 3, 4 on its diagonal and the opacity at 0.3, so any write beyond the translation would
    // show.
    for (const Case& c : {Case{0.0f, {0, 0, 0}}, Case{1.0f, {8, -4, 2}}, Case{0.25f, {2, -1, 0.5f}}}) {
        GFXMatrix34 matrix{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0};
        float opacity = 0.3f;
        twin->movement->Interpolate(c.t, One, matrix, opacity);
        ExpectNear(Column(matrix, 3), c.expected);
        EXPECT_EQ(Column(matrix, 1), (GFXVec3{0, 3, 0}));
        EXPECT_EQ(opacity, 0.3f);
    }
}

// Halfway from +x to +y the heading is (h, h, 0) and the side axis (-h, h, 0), h being the root of
// one half. The scale multiplies rows, so x components grow by 2 and y components by 3. Scaling by
// columns would give (2h, 2h, 0) for the first axis. The translation is the plain midpoint, 1, and
// is not scaled.
TEST_F(Movements, TurningBlendsTheHeadingAndScalesTheRows) {
    GFXParticleEffect* twin = Twin();
    twin->SetMovementStraitAndTurning({0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 1, 0});
    GFXMatrix34 matrix = GFXIdentity34;
    float opacity = 1.0f;
    twin->movement->Interpolate(0.5f, {2.0f, 3.0f, 1.0f}, matrix, opacity);
    const float h = std::sqrt(0.5f);
    ExpectNear(Column(matrix, 0), {h * 2.0f, h * 3.0f, 0.0f});
    ExpectNear(Column(matrix, 1), {-h * 2.0f, h * 3.0f, 0.0f});
    EXPECT_EQ(Column(matrix, 2), (GFXVec3{0, 0, 1}));
    ExpectNear(Column(matrix, 3), {1, 0, 0});
}

TEST(RotationFromTo, TurnsBlendsAndCopesWithOppositeAndZeroDirections) {
    const float h = std::sqrt(0.5f);
    ExpectNear(RotationFromTo({1, 0, 0}, {0, 1, 0}, 0.5f), {h, h, 0});
    ExpectNear(RotationFromTo({1, 0, 0}, {0, 1, 0}, 0.0f), {1, 0, 0});
    ExpectNear(RotationFromTo({1, 0, 0}, {0, 1, 0}, 1.0f), {0, 1, 0});
    // Almost equal directions blend linearly and come out of unit length.
    const GFXVec3 near = RotationFromTo({1, 0, 0}, {1, 0.05f, 0}, 0.5f);
    // The second direction has length root 1.0025 and is normalized before blending. The check
    // compares y over x, because the final normalization cancels out of that ratio.
    const GFXVec3 blend = {1.0f, 0.025f / std::sqrt(1.0025f), 0.0f};
    EXPECT_NEAR(std::hypot(near[0], near[1], near[2]), 1.0f, 1e-6f);
    EXPECT_NEAR(near[1] / near[0], blend[1] / (1.0f / std::sqrt(1.0025f) * 0.5f + 0.5f), 1e-4f);
    // Opposite directions turn about the vertical instead of through a zero axis.
    ExpectNear(RotationFromTo({1, 0, 0}, {-1, 0, 0}, 0.5f), {0, 1, 0});
    // Here the vertical is the direction itself and cannot serve as a perpendicular axis, so only
    // the unit length is required, not a particular way to turn.
    const GFXVec3 up = RotationFromTo({0, 0, 1}, {0, 0, -1}, 0.5f);
    EXPECT_NEAR(std::hypot(up[0], up[1], up[2]), 1.0f, 1e-6f);
    // A zero start direction yields the target direction, normalized from (0, 2, 0) to (0, 1, 0).
    ExpectNear(RotationFromTo({0, 0, 0}, {0, 2, 0}, 0.5f), {0, 1, 0});
}

// Four steps make a second. After one second x is 100 + 10 = 110 and z is 10 - 10 / 2 = 5, while
// the vertical speed has dropped to 10 - 10 = 0. The flight is therefore level along +x and the
// axes come out as the identity.
TEST_F(Movements, AnArcFacesAlongItsFlightAndFadesOnceLanded) {
    GFXParticleEffect* twin = Twin();
    // Straight along +x, at the top of the arc after one second (4 steps).
    twin->SetMovementArc({10, 0, 10}, {100, 50, 0}, 10.0f, 4, 16.0f);
    GFXMatrix34 matrix = GFXIdentity34;
    float opacity = 0.7f;
    twin->movement->Interpolate(0.0f, One, matrix, opacity);
    ExpectNear(Column(matrix, 0), {1, 0, 0});
    ExpectNear(Column(matrix, 1), {0, 1, 0});
    ExpectNear(Column(matrix, 2), {0, 0, 1});
    ExpectNear(Column(matrix, 3), {110, 50, 5});
    EXPECT_EQ(opacity, 0.7f);

    struct Case {
        int32_t steps;
        float opacity;
    };
    // The flight lasts 16 steps, so 26 is 10 steps past landing and half faded, 36 is 20 past and
    // gone, and 60 must stay at 0 rather than go negative. The opacity is set, not multiplied: the
    // first case enters with 0.7 and leaves with 0.5.
    for (const Case& c : {Case{26, 0.5f}, Case{36, 0.0f}, Case{60, 0.0f}}) {
        twin->SetMovementArc({10, 0, 10}, {100, 50, 0}, 10.0f, c.steps, 16.0f);
        twin->movement->Interpolate(0.0f, One, matrix, opacity);
        EXPECT_NEAR(opacity, c.opacity, 1e-6f) << c.steps;
        // The landing frame: four seconds of flight.
        ExpectNear(Column(matrix, 3), {140, 50, 40 - 80});
    }
}

// After one second the upward speed of 10 is used up and there is no sideways speed, so the
// velocity is exactly zero. Normalizing it without a fallback would fill the axes with NaN.
TEST_F(Movements, AShotStraightUpHasAFiniteFrame) {
    GFXParticleEffect* twin = Twin();
    twin->SetMovementArc({0, 0, 10}, {0, 0, 0}, 10.0f, 4, 16.0f);
    GFXMatrix34 matrix = GFXIdentity34;
    float opacity = 1.0f;
    twin->movement->Interpolate(0.0f, One, matrix, opacity);
    for (float value : matrix)
        EXPECT_TRUE(std::isfinite(value));
}

TEST_F(Movements, AChildFollowsItsParentsInterpolatedMatrixInTheSameFrame) {
    GFXParticleEffect* parent = Twin(10);
    parent->matrix = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    parent->SetMovementStrait({0, 0, 0}, {10, 20, 0});
    GFXParticleEffect* child = Twin(11);
    child->SetMovementChild(10, {3, 0, 5}, {1, 0, 0}, {0, 0, 1});
    GFXMatrix34 matrix = GFXIdentity34;
    float opacity = 0.2f;
    // Halfway, the parent's movement puts it at (5, 10, 0), although its stored matrix still has a
    // zero translation. The child must use the interpolated place, or it would trail its parent.
    // The opacity passed in as 0.2 is replaced by 1.
    child->movement->Interpolate(0.5f, One, matrix, opacity);
    // The parent's quarter turn carries the offset (3, 0, 5) to (0, 3, 5).
    ExpectNear(Column(matrix, 3), {5, 13, 5});
    ExpectNear(Column(matrix, 0), {0, 1, 0});
    ExpectNear(Column(matrix, 1), {-1, 0, 0});
    EXPECT_EQ(opacity, 1.0f);
}

// Each twin names the other as its parent, so following parents has no natural end. The test asks
// only that the call returns and the matrix is finite; it fixes no particular place.
TEST_F(Movements, ParentsThatFollowEachOtherEndInsteadOfRecursingForever) {
    GFXParticleEffect* first = Twin(20);
    GFXParticleEffect* second = Twin(21);
    first->SetMovementChild(21, {1, 0, 0}, {1, 0, 0}, {0, 0, 1});
    second->SetMovementChild(20, {1, 0, 0}, {1, 0, 0}, {0, 0, 1});
    GFXMatrix34 matrix = GFXIdentity34;
    float opacity = 1.0f;
    first->movement->Interpolate(0.5f, One, matrix, opacity);
    for (float value : matrix)
        EXPECT_TRUE(std::isfinite(value));
}

TEST_F(Movements, AChildOutlivingItsParentTwinStandsAtItsOffsetAndFollowsAReplacement) {
    GFXParticleEffect* parent = Twin(30);
    parent->matrix = {1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0};
    GFXParticleEffect* child = Twin(31);
    child->SetMovementChild(30, {3, 0, 5}, {1, 0, 0}, {0, 0, 1});
    GFXMatrix34 matrix = GFXIdentity34;
    float opacity = 1.0f;
    child->movement->Interpolate(1.0f, One, matrix, opacity);
    ExpectNear(Column(matrix, 3), {103, 0, 5});

    // Retired: still followed until the safe point deletes it, then no longer read at all.
    parent->Retire();
    child->movement->Interpolate(1.0f, One, matrix, opacity);
    ExpectNear(Column(matrix, 3), {103, 0, 5});
    // From here the parent pointer dangles and must not be used. The child names its parent by id
    // 30 and looks it up at each Interpolate, so it finds nothing and its offset becomes its
    // place.
    scene->DeleteRetiredTwins();
    EXPECT_EQ(scene->FindParentTwin(30), nullptr);
    child->movement->Interpolate(1.0f, One, matrix, opacity);
    ExpectNear(Column(matrix, 3), {3, 0, 5});

    // The parent object's next twin is followed without the child being told.
    GFXParticleEffect* next = Twin(30);
    next->matrix = {1, 0, 0, 0, 0, 1, 0, 200, 0, 0, 1, 0};
    child->movement->Interpolate(1.0f, One, matrix, opacity);
    ExpectNear(Column(matrix, 3), {3, 200, 5});
}

TEST_F(Movements, ParentLookupKeepsTheNewestTwinOfAnId) {
    GFXParticleEffect* old = Twin(40);
    GFXParticleEffect* replacement = Twin(40);
    EXPECT_EQ(scene->FindParentTwin(40), replacement);
    // Deleting the older twin leaves the newer one in place.
    old->Retire();
    scene->DeleteRetiredTwins();
    EXPECT_EQ(scene->FindParentTwin(40), replacement);
    // Twins without a matrix of their own are never parents.
    scene->NewTwin<GFXSphereIcon>(41u, nullptr, 1.0f)->PlaceInSection(*scene, 0.0f, 0.0f);
    EXPECT_EQ(scene->FindParentTwin(41), nullptr);
}

TEST_F(Movements, BoundsCoverTheWholeStep) {
    const GFXVec3 meshMin{-1, -1, 0}, meshMax{1, 1, 2};
    GFXMapObjectMovement_Strait strait;
    strait.from = {0, 0, 0};
    strait.to = {10, 0, 0};
    GFXBox box;
    // The mesh spans -1 to 1 in x and moves from 0 to 10, so the box runs from -1 to 11.
    strait.ExtendBounds(box, GFXIdentity34, One, meshMin, meshMax);
    EXPECT_EQ(box.min, (GFXVec3{-1, -1, 0}));
    EXPECT_EQ(box.max, (GFXVec3{11, 1, 2}));

    // The stored matrix lends only its rotation (a quarter turn about z here); the positions are the
    // motion's own. Turning movements grow the bounds as straight ones do.
    GFXMapObjectMovement_StraitAndTurning turning;
    turning.from = strait.from;
    turning.to = strait.to;
    turning.fromDirection = {1, 0, 0};
    turning.toDirection = {0, 1, 0};
    const GFXMatrix34 turned{0, -1, 0, 1000, 1, 0, 0, 1000, 0, 0, 1, 1000};
    for (const GFXMapObjectMovement* movement :
         {static_cast<GFXMapObjectMovement*>(&strait), static_cast<GFXMapObjectMovement*>(&turning)}) {
        // The quarter turn maps x to y and y to -x, so the mesh of 2 by 1 by 1 covers x -1 to 0
        // and y 0 to 2. Moving 10 along x stretches that to -1 to 10. Any use of the stored
        // translation would show as values near 1000.
        GFXBox turnedBox;
        movement->ExtendBounds(turnedBox, turned, One, {0, 0, 0}, {2, 1, 1});
        EXPECT_EQ(turnedBox.min, (GFXVec3{-1, 0, 0}));
        EXPECT_EQ(turnedBox.max, (GFXVec3{10, 2, 1}));
    }

    GFXMapObjectMovement_Arc arc;
    arc.velocity = {10, 0, 10};
    arc.gravity = 10.0f;
    arc.stepsSinceLaunch = 2;
    arc.flightSteps = 16.0f;
    GFXBox arcBox;
    // At 0.5 s the height is 5 - 1.25 = 3.75 and at 0.75 s it is 7.5 - 2.8125 = 4.6875. The top
    // comes only at 1 s, so both extremes lie at the ends of this step. A minimum x of 5 also
    // shows that a new box starts empty and does not include the origin.
    arc.ExtendBounds(arcBox, GFXIdentity34, One, {0, 0, 0}, {0, 0, 0});
    // From 0.5 s to 0.75 s of flight.
    EXPECT_NEAR(arcBox.min[0], 5.0f, 1e-5f);
    EXPECT_NEAR(arcBox.max[0], 7.5f, 1e-5f);
    EXPECT_NEAR(arcBox.min[2], 3.75f, 1e-5f);
    EXPECT_NEAR(arcBox.max[2], 4.6875f, 1e-5f);

    GFXMapObjectMovement_Child child;
    GFXBox childBox;
    const GFXMatrix34 placed{1, 0, 0, 50, 0, 1, 0, 60, 0, 0, 1, 70};
    // A child's bounds come from the stored matrix alone: the mesh is placed at (50, 60, 70), with
    // no parent looked up or set.
    child.ExtendBounds(childBox, placed, One, meshMin, meshMax);
    EXPECT_EQ(childBox.min, (GFXVec3{49, 59, 70}));
    EXPECT_EQ(childBox.max, (GFXVec3{51, 61, 72}));
}

} // namespace
