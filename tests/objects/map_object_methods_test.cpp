// The shared map-object methods: arguments, counts and their effects.
#include "map_object_script_fixture.h"

#include "map/g_unit_services.h"
#include "objects/creation_switch.h"
#include "support/installed_service.h"

#include <filesystem>
#include <fstream>

namespace objects_test {
namespace {

using ::testing::HasSubstr;

// Calls the map-object methods from Lua and checks their results, error texts and effects on
// objects, map queues and recorded services. SetUp puts a at (100, 100) and b at (200, 100), which
// the C++ side knows as self and other, so b starts 100 units from a along x. Tests that need a
// further object create it and bind it as c. A colon call passes the object as self, and parameter
// numbers in the messages do not count it.
class Methods : public MapObjectScript {
protected:
    void SetUp() override {
        MapObjectScript::SetUp();
        self = Make(100, 100);
        other = Make(200, 100);
        Bind("a", *self);
        Bind("b", *other);
    }
    TestObject* self = nullptr;
    TestObject* other = nullptr;
};

TEST_F(Methods, WrongCountsTypesAndSelvesRaiseTheirTexts) {
    // c stays bound after its object is deleted, so the table can use it both as an argument and
    // as self.
    TestObject* gone = Make(10, 10);
    Bind("c", *gone);
    map->DeleteObject(gone);
    struct Case {
        const char* text;
        const char* error;
    };
    // A gone object fails in two ways. As an argument it gives Map Object Invalid, while
    // c:GetOrientation() already fails when the method is looked up on c. Calling with a dot
    // passes no self, which is the Nil case with the hint about the colon. Numeric strings are
    // refused, and an optional last argument widens the accepted count to two values.
    const Case cases[] = {
        {"a:Remove(1)", "Incorrect number of paramters wanted 0 got 1"},
        {"r1 = a:Random32(1)", "Incorrect number of paramters wanted 0 got 1"},
        {"r1 = a:DistanceTo()", "Incorrect number of paramters wanted 1 got 0"},
        {"r1 = a:AngleTo(b, b)", "Incorrect number of paramters wanted 1 got 2"},
        {"r1 = a:InsideCircle(b)", "Incorrect number of paramters wanted 2 got 1"},
        {"a:SetOrientation(1, 2)", "Incorrect number of paramters wanted 3 got 2"},
        {"a:HoverModifier(1, 2, 3, 4)", "Incorrect number of paramters wanted 3 got 4"},
        {"a:TeleportToPosition(1)", "Incorrect number of paramters wanted 2 or 3 got 1"},
        {"a:NewObjectRelative({0, 0}, 0, 0, 0, 0)", "Incorrect number of paramters wanted 6 or 7 got 5"},
        {"r1 = a:RollDice(1)", "Incorrect number of paramters wanted 2 got 1"},
        {"a:SetOrientation(1, 'x', 3)", "Paramter 2 incorrect type wanted Number got String"},
        {"a:PlaySfx('1')", "Paramter 1 incorrect type wanted Number got String"},
        {"a:PlayOtherSfx(b, nil)", "Paramter 2 incorrect type wanted Number got Nil"},
        {"a:Spin(1, {})", "Paramter 2 incorrect type wanted Number got Table"},
        {"r1 = a:Random('5')", "Paramter 1 incorrect type wanted Number got String"},
        {"r1 = a:DistanceTo(5)", "Paramter 1 incorrect type wanted MapObjectBase got Number"},
        {"r1 = a:DistanceTo(c)", "Map Object Invalid"},
        {"a:TeleportToPosition(1, 2, '1')", "Paramter 3 incorrect type wanted Number or Nil got String"},
        {"a:NewObjectRelative({0, 0}, 0, 0, 0, 0, 5)", "Paramter 6 incorrect type wanted String got Number"},
        {"a:NewObjectRelative({0, 0}, 0, 0, 0, 0, 'Test-Thing', 9)",
         "Paramter 7 incorrect type wanted Player or Number 0 to 8 or nil got Number"},
        {"r1 = a:Random(0)", "Random limit last than 1"},
        {"r1 = a.Random32()", "Self Parameter incorrect type wanted MapObjectBase got Nil did you forget to "
                              "use ':' instead of '.'"},
        {"r1 = c:GetOrientation()", "Attempt to access SMObject that no longer exists"},
        {"r1 = a.GetOrientation(5)", "Self Parameter incorrect type wanted MapObjectBase got Number"},
        {"a:NewObjectRelative({0, 0}, 0, 0, 0, 0, 'no such')", "Map Object Template not found \"no such\""},
    };
    for (const Case& c : cases)
        EXPECT_THAT(Error(c.text), HasSubstr(c.error)) << c.text;
}

TEST_F(Methods, SelfOfAGoneObjectTakenFromTheMethodIsRefused) {
    // The method is taken while the object is alive, so the later call skips the member lookup
    // that would raise first. Only the method's own check of self is left to refuse it.
    ASSERT_TRUE(Run("f = a.Alive"));
    // Copied now because self must not be read after the deletion.
    const uint32_t id = self->ID;
    map->DeleteObject(self);
    ASSERT_EQ(index.Find(id), nullptr);
    EXPECT_THAT(Error("r1 = f(a)"),
                HasSubstr("Self Parameter incorrect type wanted MapObjectBase got SMObject"));
}

TEST_F(Methods, DistancesAndAnglesInTheGroundPlane) {
    struct Case {
        float x, y;
        const char* distance;
        const char* angle;
    };
    // a stays at (100, 100) while b moves. Angles are degrees from the x axis toward the y axis,
    // in the range from 0 up, so straight down y is 270 and not -90. For (200, 200) the distance
    // is the root of 100² + 100², or 141.421.
    const Case cases[] = {
        {200, 100, "100", "0"},
        {100, 200, "100", "90"},
        {0, 100, "100", "180"},
        {100, 0, "100", "270"},
        {200, 200, "141.421", "45"},
        // The same spot: no direction, and 0 rather than NaN.
        {100, 100, "0", "0"},
    };
    for (const Case& c : cases) {
        other->SetLocation(c.x, c.y, 0);
        // A height that counted would show at once: the first row would give about 316 instead of
        // 100.
        other->Hover = 300;
        EXPECT_EQ(Eval("a:DistanceTo(b)"), c.distance) << c.x << "," << c.y;
        EXPECT_EQ(Eval("a:AngleTo(b)"), c.angle) << c.x << "," << c.y;
    }
}

TEST_F(Methods, InsideCircleAnswersTheNumberOneOrFalse) {
    EXPECT_EQ(Eval("a:InsideCircle(b, 150)"), "1");
    // In Lua the number 1 passes an if but is not equal to true, so scripts must not compare this
    // result with true.
    EXPECT_EQ(Eval("a:InsideCircle(b, 150) == true"), "false");
    EXPECT_EQ(Eval("a:InsideCircle(b, 50)"), "false");
    // b is now only 10 units away, well inside the radius of 150, so the level alone decides.
    other->SetLocation(110, 100, 1);
    EXPECT_EQ(Eval("a:InsideCircle(b, 150)"), "false") << "another map level";
}

TEST_F(Methods, OrientationRemoveAndAlive) {
    ASSERT_TRUE(Run("a:SetOrientation(1, 0, 0)\nr1, r2, r3 = a:GetOrientation()"));
    EXPECT_EQ(Global("r1"), "1");
    EXPECT_EQ(Global("r2"), "0");
    EXPECT_EQ(Eval("a:Alive()"), "false") << "not a BI";
    // Remove only marks the object, so Erase can still be called on it in the same snippet and its
    // members stay readable.
    ASSERT_TRUE(Run("a:Remove()\na:Erase()"));
    EXPECT_NE(self->Flags & GMapObjectFlags::Removed, 0u);
    EXPECT_EQ(Eval("a.PosX"), "100") << "still answers until the step loop removes it";
}

TEST_F(Methods, TransferableIDsInTableAndText) {
    // The last four entries below are 258 split into bytes, lowest first: 2 + 1 * 256, then two
    // zeros.
    TestObject* placed = Make(1000, 600, 258);
    Bind("c", *placed);
    EXPECT_EQ(Eval("c:GetTransferableIDStr()"), "{0,1,1,0,2,1,0,0}");
    ASSERT_TRUE(
        Run("local t = c:GetTransferableID()\nresult = t[1]..t[2]..t[3]..t[4]..t[5]..t[6]..t[7]..t[8]"));
    EXPECT_EQ(Global("result"), "01102100");
}

TEST_F(Methods, SoundsQueueTheTemplatesSlotAtTheObject) {
    std::filesystem::create_directories("sound");
    std::ofstream("sound/Boom.wav") << "RIFF";
    BindTemplate("t", *templ);
    ASSERT_TRUE(Run("t.Sfx[4] = 'sound/Boom'"));
    self->Elevation = 5;
    self->Hover = 2;
    // Four calls give three sounds: 4.8 is cut to slot 4, and slot 3 is empty. The order matters,
    // as the checks below expect the voice sound first.
    ASSERT_TRUE(Run("a:PlayVoiceSfx(4.8)\na:PlaySfx(4)\na:PlayOtherSfx(b, 4)\na:PlaySfx(3)"));
    ASSERT_EQ(recording.sounds.size(), 3u) << "an empty slot queues nothing";
    EXPECT_TRUE(recording.sounds[0].voice);
    EXPECT_FALSE(recording.sounds[1].voice);
    // The height is elevation plus hover, 5 + 2 = 7. The sound asked for with b is also expected
    // at a's x of 100, not at b's 200.
    for (const QueuedSound& sound : recording.sounds) {
        EXPECT_EQ(sound.effect, templ->SoundEffects.at(4));
        EXPECT_EQ(sound.x, 100.0f);
        EXPECT_EQ(sound.z, 7.0f);
    }
}

TEST_F(Methods, HoverModifierQueuesStepsOnTheMap) {
    // The first argument gives four steps per unit, so 1 queues 4 steps and 0.1 comes to 0.4,
    // which leaves no entry.
    ASSERT_TRUE(Run("a:HoverModifier(1, 0, 100)\nb:HoverModifier(0.1, 0, 100)"));
    ASSERT_EQ(map->ObjectQueues().HoverModifiers().count(self->ID), 1u);
    EXPECT_EQ(map->ObjectQueues().HoverModifiers().at(self->ID).steps, 4);
    EXPECT_EQ(map->ObjectQueues().HoverModifiers().count(other->ID), 0u) << "0.4 steps round to none";
    EXPECT_EQ(self->Hover, 0.0f) << "the call itself leaves the hover";
}

// Stands in for the unit service and notes which objects were told to idle. It keeps IDs rather
// than references, so the list stays usable after an object is deleted.
class IdleRecorder : public GUnitServices {
public:
    void Idle(GMapObjectBase& object) override { idled.push_back(object.ID); }
    std::vector<uint32_t> idled;
};

TEST_F(Methods, TeleportsMoveAndIdleCreatures) {
    IdleRecorder units;
    // The service points at a local object, so it is taken out again at the end of the test,
    // before units goes out of scope.
    test::InstallService(unit_services, &units);
    KindTemplate creatureTemplate("walker", GObjectKind::Creature, GObjectKind::Creature);
    GMapObjectBase* walker =
        map->NewObject(state, &creatureTemplate, 900, {50, 50, 0}, 0, {1, 0, 0}, {0, 0, 1}, 0);
    Bind("c", *walker);
    // a goes to b's place first, while b is still at x 200; moving b earlier would change that
    // result. The level may be nil, and 0.9 is cut to level 0.
    ASSERT_TRUE(
        Run("a:TeleportToMarker(b)\nc:TeleportToPosition(300, 400, nil)\nb:TeleportToPosition(10, 20, 0.9)"));
    EXPECT_EQ(self->x, 200.0f);
    EXPECT_EQ(walker->x, 300.0f);
    EXPECT_EQ(walker->y, 400.0f);
    EXPECT_EQ(other->x, 10.0f);
    EXPECT_EQ(other->MapLevel, 0);
    // All three objects moved, but only the creature with ID 900 is told to idle.
    EXPECT_EQ(units.idled, std::vector<uint32_t>{900});
    map->DeleteObject(walker);
    test::InstallService(unit_services, nullptr);
}

TEST_F(Methods, LinkAssociationLinksBothWays) {
    // One call on a sets the link on both objects, so b needs no call of its own.
    ASSERT_TRUE(Run("a:LinkAssociation(b)\na:Spin(1, 2)"));
    EXPECT_EQ(self->AssociateID, other->ID);
    EXPECT_EQ(other->AssociateID, self->ID);
}

TEST_F(Methods, NewObjectRelativePlacesAlongTheObjectsAxes) {
    // The method finds templates by name in the registry, so this one has to be added first. The
    // script asks for it in lower case, and the lookup still matches.
    registry.AddTemplate(templ);
    // The orientation is in radians, unlike the degrees of AngleTo. Half a turn points the offset
    // of 100 along negative x, so the new object lands at (0, 100).
    ASSERT_TRUE(Run(
        "a:SetOrientation(3.14159265, 0, 0)\nc = a:NewObjectRelative({100, 0}, 5, 0, 0, 0, 'test-thing')"));
    EXPECT_EQ(Eval("c.PosY"), "100");
    // Rounded because the turn uses an inexact pi and can leave a tiny remainder instead of a
    // clean 0.
    EXPECT_EQ(Eval("math.floor(c.PosX + 0.5)"), "0");
    EXPECT_EQ(Eval("c.Hover"), "5");
    SetScriptLoadInProgress(true);
    const bool ran = Run("c = a:NewObjectRelative({0, 0}, 0, 0, 0, 0, 'missing')");
    // Reset before any check. During a load the missing template gives a Dummy, so the script
    // keeps running, where the same call otherwise raises.
    SetScriptLoadInProgress(false);
    EXPECT_TRUE(ran) << "only reported while a load runs scripts";
    EXPECT_EQ(Eval("c"), "<Dummy>");
    EXPECT_THAT(LastError(), HasSubstr("Map Object Template not found \"missing\""));
}

TEST_F(Methods, RandomDrawsFromTheObjectsOwnGenerator) {
    const uint32_t before = self->Random;
    EXPECT_EQ(Eval("a:Random(1)"), "0");
    EXPECT_EQ(self->Random, before) << "a range of one value draws nothing";
    // With no dice thrown the sum is 0.
    EXPECT_EQ(Eval("a:RollDice(0, 6)"), "0");
    // The draws vary, so only their bounds are checked, over 20 rounds: three six-sided dice give
    // 3 to 18, and Random32 stays at 31 or below.
    for (int n = 0; n < 20; ++n) {
        const float dice = std::stof(Eval("a:RollDice(3, 6)"));
        EXPECT_GE(dice, 3.0f);
        EXPECT_LE(dice, 18.0f);
        const float r = std::stof(Eval("a:Random32()"));
        EXPECT_LE(r, 31.0f);
    }
    // Equal Random fields must give equal draws, so the result depends on that field and not on
    // which object is asked.
    self->Random = other->Random = 99;
    EXPECT_EQ(Eval("a:Random(1000)"), Eval("b:Random(1000)")) << "same history, same draw";
}

} // namespace
} // namespace objects_test
