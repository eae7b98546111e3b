// Projectiles: the launch solution and its degenerate cases, the closed-form flight, removal after a
// hit or off the map, the step bounds, the twin and the projectile log line.
#include "objects_test_support.h"

#include "objects/g_projectile_object.h"

#include <cmath>

namespace objects_test {
namespace {

// Launches projectiles at resting targets with the aiming error switched off, so that launch
// angles, velocities and later positions can be compared with figures worked out by hand. Template
// fields are set before each launch, because the launch is solved while the projectile is
// constructed. Updates are then called directly, four to a second, and their result says whether
// the projectile asks to be removed. Other tests make projectiles through the map instead, which
// gives a slow straight flight without a target. The scenario double offers a log stream only
// while a test has opened it.
class LoggingScenario : public ScenarioDouble {
public:
    std::ostream* ProjectileLog() override { return logOpen ? &log : nullptr; }
    bool logOpen = false;
    std::ostringstream log;
};

class ProjectileFlightTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        index.SetScenario(&scenario2);
        // Any aiming error would shift the target and make the exact figures below useless.
        arrows->MaxErrorFactor = 0.0f;
    }
    // Projectiles go with the map before their template is released, and the base state goes last.
    void TearDown() override {
        map.reset();
        arrows.reset();
        ObjectsTest::TearDown();
    }
    // A launch at a resting target with no aiming error, filed like a weapon's shot.
    GProjectileObject& Launch(const GVector3& from, const GVector3& to, float gravity = 70.0f) {
        // Built directly, since the map's own factory takes no target. The last argument is the
        // player, so these shots appear in the lists of player 2.
        auto* p = new GProjectileObject(*map, *arrows, index.NextObjectID("Arrow"), from, gravity, to,
                                        {0, 0, 0}, nullptr, nullptr, nullptr, 2);
        // Files the projectile in its cell's lists, which the bounds test needs in order to find
        // it there.
        p->LinkToCell(*p->CurrentCell);
        return *p;
    }
    bool Step(GProjectileObject& p) {
        uint32_t hash = 0;
        return p.Update(0, {}, hash);
    }
    // The height component of a unit vector is the sine of its climb angle, so this holds only
    // while forward has length 1.
    static float Degrees(const GVector3& forward) { return std::asin(forward[2]) * 57.29578f; }
    static float Horizontal(const GVector3& v) { return std::hypot(v[0], v[1]); }

    LoggingScenario scenario2;
    std::shared_ptr<GProjectileObjectTemplate> arrows = std::make_shared<GProjectileObjectTemplate>("Arrow");
};

// The fixture's set-up changes only MaxErrorFactor, so the other fields still show what a new
// template starts with.
TEST_F(ProjectileFlightTest, TemplateDefaultsAndKind) {
    EXPECT_EQ(arrows->GetTypeBits(), 4u);
    EXPECT_TRUE(arrows->DoNotShowInEditor);
    EXPECT_EQ(arrows->Speed, 350.0f);
    EXPECT_EQ(arrows->Gravity, 70.0f);
    EXPECT_TRUE(arrows->HittableEnemyTypes.AllExcept);
    EXPECT_TRUE(arrows->HittableAlliedTypes.IsEmpty());
    EXPECT_TRUE(arrows->HittableNeutralTypes.IsEmpty());
}

TEST_F(ProjectileFlightTest, LaunchExamples) {
    struct Case {
        const char* what;
        float speed;
        bool bigger;
        float degrees;
    };
    // For level ground sin(2a) = g * d / v^2. At 350 this is 70 * 700 / 122500 = 0.4, so a = 11.79
    // degrees. The least speed that covers 700 is sqrt(70 * 700) = 221.4, where the flat and steep
    // arcs meet at 45. At speed 100 the range would be only 143, and the launch must still give a
    // definite angle.
    for (const Case& c : {Case{"flat arc at full speed", 350.0f, false, 11.79f},
                          Case{"steep arc at the least speed", 350.0f, true, 45.0f},
                          Case{"out of reach", 100.0f, false, 11.53f}}) {
        arrows->Speed = c.speed;
        arrows->UseBiggerAngle = c.bigger;
        GProjectileObject& p = Launch({100, 500, 50}, {800, 500, 50});
        // The steep case gets a wider tolerance because near 45 degrees a tiny change of speed
        // moves the angle a lot.
        EXPECT_NEAR(Degrees(p.Forward), c.degrees, c.bigger ? 0.5f : 0.01f) << c.what;
        EXPECT_EQ(p.Elevation, 50.0f);
        EXPECT_NEAR(p.Upward[2], std::cos(Degrees(p.Forward) / 57.29578f), 1e-4) << c.what;
        map->DeleteObject(&p);
    }
    // The last case left the speed at 100, so the full-speed flat shot is set up again.
    arrows->Speed = 350.0f;
    arrows->UseBiggerAngle = false;
    GProjectileObject& p = Launch({100, 500, 50}, {800, 500, 50});
    // 350 * cos(11.79 degrees) = 342.62. Covering 700 at that speed takes 2.04 seconds, or 8.17
    // updates.
    EXPECT_NEAR(Horizontal(p.InitialVelocity), 342.62f, 0.01f);
    EXPECT_NEAR(700.0f / Horizontal(p.InitialVelocity) * 4.0f, 8.17f, 0.01f) << "steps to arrive";
    // Age 8 is 2 seconds of flight, so x has moved by 2 * 342.62 = 685.2.
    p.SetAge(8);
    EXPECT_NEAR(p.x - 100.0f, 685.2f, 0.1f);
    EXPECT_EQ(p.AgeStep, 8);
    EXPECT_FALSE(Step(p));
    EXPECT_EQ(p.AgeStep, 9) << "a later update continues from the age set";
}

TEST_F(ProjectileFlightTest, SteepArcNeedsMoreThanTheDistance) {
    arrows->UseBiggerAngle = true;
    // Set to exactly the distance of the shot, the one value that tells a strict comparison from
    // one that includes equality.
    arrows->MinDistanceBeforeBiggerAngle = 700.0f;
    GProjectileObject& p = Launch({100, 500, 50}, {800, 500, 50});
    EXPECT_NEAR(Degrees(p.Forward), 11.79f, 0.01f) << "the test is strict: at the distance the flat arc";
}

TEST_F(ProjectileFlightTest, WeakGravityUsesOneInTheAngleOnly) {
    GProjectileObject& p = Launch({100, 500, 50}, {800, 500, 50}, 0.5f);
    // v = 350 (vmin is small); D' uses 0.5, the denominator 1.
    const double v = 350.0, g = 0.5, h = 700.0;
    // g * h / v is 1 here, so v - root is about 0.00143. Dividing by 700 / 350 = 2 gives 0.041
    // degrees; with 0.5 in the denominator it would be 0.082, well outside the tolerance.
    const double root = std::sqrt(v * v - g * g * h * h / (v * v));
    const double expected = std::atan((v - root) / (1.0 * h / v)) * 57.29577951;
    EXPECT_NEAR(Degrees(p.Forward), expected, 0.01);
}

TEST_F(ProjectileFlightTest, DegenerateLaunchesHaveADefinedDirection) {
    struct Case {
        const char* what;
        GVector3 to;
        float speed;
        float gravity;
    };
    // In every case the horizontal distance is 0, so there is no heading to aim along and the
    // usual angle formula would divide by zero.
    for (const Case& c : {Case{"aim at the launch point", {300, 300, 40}, 350.0f, 70.0f},
                          Case{"straight above", {300, 300, 400}, 350.0f, 70.0f},
                          Case{"straight below", {300, 300, 0}, 350.0f, 70.0f},
                          Case{"no gravity at the launch point", {300, 300, 40}, 350.0f, 0.0f}}) {
        arrows->Speed = c.speed;
        GProjectileObject& p = Launch({300, 300, 40}, c.to, c.gravity);
        EXPECT_EQ(p.Forward, (GVector3{0, 0, 1})) << c.what << ": straight up";
        // Forward is vertical, so an up vector derived from the vertical axis would have no
        // length; a fixed one stands in and must survive later updates.
        EXPECT_EQ(p.Upward, (GVector3{1, 0, 0})) << c.what;
        EXPECT_EQ(p.InitialVelocity, (GVector3{0, 0, 350})) << c.what;
        for (int n = 0; n < 3; ++n)
            Step(p);
        for (float component : p.Upward)
            EXPECT_FALSE(std::isnan(component)) << c.what << ": vertical flight keeps an up vector";
        EXPECT_EQ(p.Upward, (GVector3{1, 0, 0})) << c.what;
        map->DeleteObject(&p);
    }
    arrows->Speed = 0.0f;
    GProjectileObject& still = Launch({300, 300, 40}, {600, 300, 40});
    EXPECT_EQ(still.InitialVelocity, (GVector3{0, 0, 0})) << "Speed 0 launches nothing";
    EXPECT_NE(ReadLog().find("launched without speed"), std::string::npos);
    // With zero velocity there is no direction to normalise, so an update is run to see that no
    // NaN creeps in.
    Step(still);
    EXPECT_FALSE(std::isnan(still.Elevation));
    EXPECT_FALSE(std::isnan(still.Forward[0]));
}

TEST_F(ProjectileFlightTest, TemplateMadeProjectileDriftsAlongForward) {
    GMapObjectBase* object =
        map->NewObject(state, arrows.get(), 0, {200, 200, 0}, 10.0f, {0, 1, 0}, {0, 0, 1}, 4);
    GProjectileObject& p = *object->As<GProjectileObject>();
    EXPECT_EQ(p.Player, 4);
    EXPECT_EQ(ListIds(p.CurrentCell->players[4].projectiles), std::vector<uint32_t>{p.ID});
    EXPECT_EQ(p.CurMesh, nullptr);
    // Four updates make one second, so y goes from 200 to 201.
    for (int n = 0; n < 4; ++n)
        EXPECT_FALSE(Step(p));
    EXPECT_FLOAT_EQ(p.y, 201.0f) << "1 unit a second, no gravity";
    EXPECT_FLOAT_EQ(p.Elevation, p.InitialPosition[2]);
    EXPECT_EQ(p.HitAge, GProjectileObject::NotHit) << "a hovering start is no hit on the ground below";
    EXPECT_EQ(p.Twin(0), nullptr) << "not drawn without a mesh";
}

TEST_F(ProjectileFlightTest, RemovedAtAge32AfterAHitBetween10And11) {
    GProjectileObject& p = Launch({100, 500, 50}, {800, 500, 50});
    p.SetAge(11);
    // The hit is entered by hand, as a fraction between ages 10 and 11, so the test needs no
    // target to strike.
    p.HitAge = 10.5f;
    p.HitBoneIndex = 0;
    const float x = p.x;
    int32_t removedAt = 0;
    // The age goes on counting after the hit while the position is held. From 11 to 32 takes 21
    // updates, well inside the limit of 40.
    for (int n = 0; n < 40 && !removedAt; ++n)
        if (Step(p)) removedAt = p.AgeStep;
    EXPECT_EQ(removedAt, 32);
    EXPECT_EQ(p.x, x) << "a projectile that hit stays put";
}

TEST_F(ProjectileFlightTest, LeavingTheMapRemovesAtOnce) {
    GMapObjectBase* object =
        map->NewObject(state, arrows.get(), 0, {0.1f, 300, 0}, 5.0f, {-1, 0, 0}, {0, 0, 1}, 0);
    GProjectileObject& p = *object->As<GProjectileObject>();
    // One update covers a quarter unit, from 0.1 to -0.15. The removal shows both in the result
    // and in the object's flags.
    EXPECT_TRUE(Step(p)) << "the next point x = -0.15 lies off the map";
    EXPECT_TRUE(p.Flags & GMapObjectFlags::Removed);
}

TEST_F(ProjectileFlightTest, StepBoundsCoverBothPathsOfAList) {
    GProjectileObject& a = Launch({100, 100, 50}, {400, 100, 50});
    GProjectileObject& b = Launch({150, 300, 50}, {150, 20, 50});
    // The box starts inside out, with minimums above maximums, so the first projectile replaces
    // all four sides and later ones can only widen it.
    std::array<float, 4> box{1000000, 1000000, -1000000, -1000000};
    a.GetStepBounds(box);
    b.GetStepBounds(box);
    EXPECT_EQ(box[0], 100.0f);
    EXPECT_GT(box[2], 150.0f) << "a's next point lies ahead of b";
    EXPECT_LT(box[1], 300.0f);
    EXPECT_EQ(box[3], 300.0f);
    GMapCell& cell = *a.CurrentCell;
    // The cell does the same for its own lists; the bounds must reach at least as far as the
    // position a will have after one more update.
    cell.UpdateBounds();
    EXPECT_LE(cell.players[2].projectiles.bounds[0], 100.0f);
    EXPECT_GE(cell.players[2].projectiles.bounds[2], a.PositionAt(1)[0]);
}

TEST_F(ProjectileFlightTest, LogLineAroundTheSolution) {
    // The line is written during the launch, so the log has to be open before the projectile is
    // made.
    scenario2.logOpen = true;
    scenario2.steps = 12;
    GProjectileObject& p = Launch({100, 500, 50}, {800, 500, 50});
    std::ostringstream expected;
    expected << "12\t" << p.ID << "\t(800,500,50)\t350\t0\t0\t0\t0\t(" << p.InitialVelocity[0] << ","
             << p.InitialVelocity[1] << "," << p.InitialVelocity[2] << ")\r\n";
    EXPECT_EQ(scenario2.log.str(), expected.str());
}

TEST_F(ProjectileFlightTest, DumpLines) {
    GProjectileObject& p = Launch({100, 500, 50}, {800, 500, 50});
    std::ostringstream out;
    p.DebugDump(out);
    // Only fragments are searched for, so other lines may stand around them. A projectile that has
    // hit nothing shows HitAge=1e+06 and HitBoneIndex=-255.
    EXPECT_NE(out.str().find("\tAgeStep=0\r\n\tInitialPosition={100,500,50}\r\n"), std::string::npos);
    EXPECT_NE(out.str().find("\tPlayer=2\r\n\tHitRating=0\r\n\tHitAge=1e+06\r\n\tHitBoneIndex=-255\r\n"),
              std::string::npos);
}

} // namespace
} // namespace objects_test
