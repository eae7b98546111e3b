// The argument readers of the script bindings: players, map objects, battalions, points and
// locations, with their exact error texts; the member errors and the template name check.
#include "bindings/script_binding_helpers.h"
#include "bindings/script_value_classes.h"
#include "core/script_world_double.h"
#include "script/script_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

using test::FakeKind;
using test::FakeObject;

// Drives the argument readers directly from C++: a test fills the world double, pushes values onto
// an empty script stack, calls a helper and compares the returned pointer or number. The Check and
// Opt helpers that take a position count slots from 0 and get the argument number for the error
// text separately, while the LuaTo helpers take script indexes from 1 or from the top with -1.
// Failing calls go through ExpectRaises, which needs a LuaException and compares the start of the
// captured error text. Objects are fakes known by tag and id, so a test can name one that the
// world doesn't hold.
class ScriptBindingHelpers : public ::testing::Test {
protected:
    // Must stay above state, which is a reference into it; members are initialised in declaration
    // order.
    test::OpenedState opened;
    LuaState& state = opened.state;
    test::ScriptWorldDouble world;

    // Both registrations run before a test body, because the tests read ScriptClassTags and expect
    // class names such as LightObject in the error texts.
    void SetUp() override {
        world.RegisterGameClasses(state);
        RegisterScriptValueClasses(state);
    }

    // Empties the stack, so the next push lands in slot 0, which is also index 1.
    void Reset() { state.SetTopIndex(0); }
    // Runs a helper call that must raise; the reported text without its traceback.
    std::string RaisedBy(const std::function<void()>& call) {
        // Earlier texts are dropped first, so a call that raises without reporting can't pass on
        // the text of a previous one.
        test::CapturedErrors::texts().clear();
        EXPECT_THROW(call(), LuaException);
        const std::string text = test::CapturedErrors::Last();
        // A text without a line break is kept whole, since find then gives npos.
        return text.substr(0, text.find('\n'));
    }
    static bool StartsWith(const std::string& text, const std::string& prefix) {
        // Searching backwards from position 0 can match only at the very start, so a prefix found
        // later in the text doesn't count.
        return text.rfind(prefix, 0) == 0;
    }
    // Only the start is compared, so an expected text may stop early, as the player errors do
    // after "got ". The full text is printed on a mismatch.
    void ExpectRaises(const std::function<void()>& call, const std::string& prefix) {
        const std::string text = RaisedBy(call);
        EXPECT_TRUE(StartsWith(text, prefix)) << text;
    }
    // Builds the value from a bare tag and id without asking the world, which lets tests push
    // objects that are gone or whose kind doesn't fit the tag.
    int PushObject(uint32_t tag, uint32_t id) { return state.Push(LuaValue{tag, id}); }
};

// Numbers 0 to 8 are slots and lose their fraction, so 7.9 is player 7. The range applies to the
// number before that: 8.5 and -0.5 raise, although cutting them would give 8 and 0. The two
// readers differ on two inputs: -1 is "no player" for LuaCheckPlayer but an error for
// LuaOptPlayer, and nil is the reverse.
TEST_F(ScriptBindingHelpers, PlayersAsObjectsOrSlotNumbers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    GPlayer* const player5 = FakeObject<GPlayer>(5);
    // Both texts end before the type name, so one prefix serves nil, string and number rows.
    const char* checkError = "Paramter 2 incorrect type wanted Player or Number 0 to 8 got ";
    const char* optError = "Paramter 2 incorrect type wanted Player or Number 0 to 8 or nil got ";
    // Each reader has its own expected result and raise flag because -1 and nil divide them. When
    // a raise flag is set, the pointer beside it isn't looked at.
    struct Row {
        const char* what;
        std::function<void()> push;
        GPlayer* check; // nullptr with checkRaises false: no player
        bool checkRaises;
        GPlayer* opt;
        bool optRaises;
    };
    // The push functions run later, inside the loop, so each value goes onto a freshly emptied
    // stack.
    const std::vector<Row> rows = {
        {"Player value", [&] { LuaPushEngineValue(state, ScriptClassTags.player, player5); }, player5, false,
         player5, false},
        {"0", [&] { state.PushNumber(0.0f); }, FakeObject<GPlayer>(0), false, FakeObject<GPlayer>(0), false},
        {"7.9", [&] { state.PushNumber(7.9f); }, FakeObject<GPlayer>(7), false, FakeObject<GPlayer>(7),
         false},
        {"8", [&] { state.PushNumber(8.0f); }, FakeObject<GPlayer>(8), false, FakeObject<GPlayer>(8), false},
        {"-1", [&] { state.PushNumber(-1.0f); }, nullptr, false, nullptr, true},
        {"nil", [&] { state.PushNil(); }, nullptr, true, nullptr, false},
        {"8.5", [&] { state.PushNumber(8.5f); }, nullptr, true, nullptr, true},
        {"9", [&] { state.PushNumber(9.0f); }, nullptr, true, nullptr, true},
        {"-0.5", [&] { state.PushNumber(-0.5f); }, nullptr, true, nullptr, true},
        {"NaN", [&] { state.PushNumber(nan); }, nullptr, true, nullptr, true},
        {"huge", [&] { state.PushNumber(3e38f); }, nullptr, true, nullptr, true},
        {"-huge", [&] { state.PushNumber(-INFINITY); }, nullptr, true, nullptr, true},
        {"string", [&] { state.PushString("3"); }, nullptr, true, nullptr, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Reset();
        state.PushNil(); // a self argument, so the player is slot 1 shown as argument 2
        row.push();
        if (row.checkRaises)
            ExpectRaises([&] { LuaCheckPlayer(state, 1, 2); }, checkError);
        else
            EXPECT_EQ(LuaCheckPlayer(state, 1, 2), row.check);
        // Reads the same slot again without a new push, so a raise in LuaCheckPlayer must leave
        // the pushed value in place.
        if (row.optRaises)
            ExpectRaises([&] { LuaOptPlayer(state, 1, 2); }, optError);
        else
            EXPECT_EQ(LuaOptPlayer(state, 1, 2), row.opt);
    }
}

// A slot number means something only while a scenario is loaded. Number 3 is in range, so neither
// reader raises; both give nullptr.
TEST_F(ScriptBindingHelpers, PlayerNumbersWithoutScenarioGiveNoPlayer) {
    world.loaded = false;
    state.PushNumber(3.0f);
    EXPECT_EQ(LuaCheckPlayer(state, 0, 1), nullptr);
    EXPECT_EQ(LuaOptPlayer(state, 0, 1), nullptr);
    // A stale Player value (its storage revoked) is no player either.
    Reset();
    LuaPushEngineValue(state, ScriptClassTags.player, FakeObject<GPlayer>(4));
    // Revoked after the push: the script value is still on the stack, but the pointer behind it no
    // longer resolves.
    state.global->engineHandles.Revoke(FakeObject<GPlayer>(4));
    EXPECT_EQ(LuaCheckPlayer(state, 0, 1), nullptr);
}

// A map object value carries only a tag and an id, and the pointer is looked up when it is read.
// The general readers accept the eight map object classes; the unit, creature and particle readers
// are narrower.
TEST_F(ScriptBindingHelpers, MapObjectsResolveThroughTheIndex) {
    const ScriptClassTagTable& t = ScriptClassTags;
    world.objects = {
        {1, FakeKind::Plain}, {2, FakeKind::Unit}, {3, FakeKind::Creature}, {4, FakeKind::Particle}};
    // Id 1 is a plain object under all eight tags, so the general reader doesn't compare the
    // object's kind with its class.
    for (uint32_t tag : {t.smObject, t.biObject, t.buildingObject, t.creatureObject, t.lightObject,
                         t.markerObject, t.projectileObject, t.particleEffectObject}) {
        SCOPED_TRACE(state.TypeName(tag));
        Reset();
        PushObject(tag, 1);
        // Slot 0, index 1 and index -1 name the same value here, as it is the only one on the
        // stack.
        EXPECT_EQ(LuaCheckMapObject(state, 0, 1), FakeObject<GMapObjectBase>(1));
        EXPECT_EQ(LuaToMapObject(state, 1), FakeObject<GMapObjectBase>(1));
        EXPECT_EQ(LuaToMapObject(state, -1), FakeObject<GMapObjectBase>(1));
        EXPECT_TRUE(LuaIsMapObjectOnTop(state));
    }
    Reset();
    PushObject(t.creatureObject, 3);
    // Cast to void because only the address matters: creature 3 has to come back as the same fake
    // through three differently typed readers.
    EXPECT_EQ(static_cast<void*>(LuaCheckUnitBI(state, 0, 1)), FakeObject<void>(3));
    EXPECT_EQ(static_cast<void*>(LuaCheckSelfCreature(state)), FakeObject<void>(3));
    EXPECT_EQ(static_cast<void*>(LuaOptCreature(state, 0, 1)), FakeObject<void>(3));
    EXPECT_EQ(LuaToMapObject(state, 2), nullptr); // outside the frame
    Reset();
    PushObject(t.particleEffectObject, 4);
    // Takes an id instead of a stack position. Id 3 exists but is a creature, and 99 doesn't
    // exist; both give nullptr without raising.
    EXPECT_EQ(static_cast<void*>(FindParticleObject(4)), FakeObject<void>(4));
    EXPECT_EQ(FindParticleObject(3), nullptr); // a creature
    EXPECT_EQ(FindParticleObject(99), nullptr);
    Reset();
    PushObject(t.battalion, 7);
    // Added after the value was pushed, which works because the id is looked up at the read.
    world.battalions[7] = FakeObject<GBattalion>(7);
    EXPECT_EQ(LuaToBattalion(state, 1), FakeObject<GBattalion>(7));
    // A battalion has its own tag and table, so the map object readers turn it away quietly
    // instead of raising.
    EXPECT_FALSE(LuaIsMapObjectOnTop(state));
    EXPECT_EQ(LuaToMapObject(state, 1), nullptr);
}

// Two different failures are kept apart. A wrong tag gives the "incorrect type" text with both
// type names, while a fitting tag whose id finds no suitable object gives "Map Object Invalid".
TEST_F(ScriptBindingHelpers, WrongTypesAndGoneObjectsRaise) {
    const ScriptClassTagTable& t = ScriptClassTags;
    world.objects = {{1, FakeKind::Plain}, {3, FakeKind::Creature}};
    struct Row {
        const char* what;
        uint32_t tag; // 0: push the number 5
        uint32_t id;
        std::function<void()> call;
        const char* text;
    };
    // The rows show that the tag is judged first: a building value with id 3 fails as a building
    // although object 3 is a creature. A BIObject value with id 1 passes the tag test and then
    // fails because object 1 is plain. The light row reads slot 0 but passes argument number 3,
    // and the text shows 3.
    const std::vector<Row> rows = {
        {"number as map object", 0, 0, [&] { LuaCheckMapObject(state, 0, 1); },
         "Paramter 1 incorrect type wanted MapObjectBase got Number"},
        {"gone map object", t.markerObject, 8, [&] { LuaCheckMapObject(state, 0, 1); }, "Map Object Invalid"},
        {"light as unit", t.lightObject, 1, [&] { LuaCheckUnitBI(state, 0, 3); },
         "Paramter 3 incorrect type wanted BIObject got LightObject"},
        {"gone creature as unit", t.creatureObject, 9, [&] { LuaCheckUnitBI(state, 0, 1); },
         "Map Object Invalid"},
        {"plain object in a unit class", t.biObject, 1, [&] { LuaCheckUnitBI(state, 0, 1); },
         "Map Object Invalid"},
        {"building as self creature", t.buildingObject, 3, [&] { LuaCheckSelfCreature(state); },
         "Paramter 1 incorrect type wanted CreatureObject got BuildingObject"},
        {"gone self creature", t.creatureObject, 9, [&] { LuaCheckSelfCreature(state); },
         "Map Object Invalid"},
        {"number as optional creature", 0, 0, [&] { LuaOptCreature(state, 0, 1); },
         "Paramter 1 incorrect type wanted CreatureObject or Nil got Number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Reset();
        // Tag 0 marks the rows that need a plain number instead of an object.
        if (row.tag)
            PushObject(row.tag, row.id);
        else
            state.PushNumber(5.0f);
        ExpectRaises(row.call, row.text);
    }
    // Gone objects are quiet where the helpers allow none.
    Reset();
    // The same missing creature 9 makes LuaCheckSelfCreature raise above, but the optional reader
    // treats it like nil.
    PushObject(t.creatureObject, 9);
    EXPECT_EQ(LuaOptCreature(state, 0, 1), nullptr);
    EXPECT_EQ(LuaToMapObject(state, 1), nullptr);
    Reset();
    state.PushNil();
    EXPECT_EQ(LuaOptCreature(state, 0, 1), nullptr);
}

// The reader takes no position: it looks at slot 1, behind a self argument, and fills either unit
// or battalion. A fitting tag with an unknown id leaves both empty without raising, so callers
// must handle that case.
TEST_F(ScriptBindingHelpers, UnitOrBattalionInTheSecondSlot) {
    const ScriptClassTagTable& t = ScriptClassTags;
    world.objects = {{2, FakeKind::Unit}};
    world.battalions[5] = FakeObject<GBattalion>(5);
    // Rebuilds the stack for each value, with nil standing in for self in slot 0.
    auto read = [&](LuaValue value) {
        Reset();
        state.PushNil();
        state.Push(value);
        return LuaCheckUnitOrBattalion(state);
    };
    // The building tag is accepted as a unit because object 2 is of the unit kind.
    LuaUnitOrBattalion found = read({t.buildingObject, 2});
    EXPECT_EQ(static_cast<void*>(found.unit), FakeObject<void>(2));
    EXPECT_EQ(found.battalion, nullptr);
    found = read({t.battalion, 5});
    EXPECT_EQ(found.unit, nullptr);
    EXPECT_EQ(found.battalion, FakeObject<GBattalion>(5));
    found = read({t.battalion, 6});
    EXPECT_EQ(found.battalion, nullptr);
    found = read({t.biObject, 6});
    EXPECT_EQ(found.unit, nullptr);
    // The value sits in slot 1, behind self, yet the text counts it as argument 1.
    ExpectRaises([&] { read(LuaValue::Number(1.0f)); },
                 "Paramter 1 incorrect type wanted BIObject or Battalion got Number");
}

// Points come either from engine storage or from a script table. The LuaTo readers never raise
// here: a missing element, a non-number, a value of another class and revoked storage all read as
// zeros.
TEST_F(ScriptBindingHelpers, PointsFromValuesAndTables) {
    // The pushed point refers to this array instead of holding a copy, so revoking the array's
    // address later empties the value.
    float storage[4] = {1.5f, 2.5f, 3.5f, 4.5f};
    // Script lists start at key 1, so element n of the vector is stored under n + 1.
    auto pushTable = [&](std::vector<LuaValue> elements) {
        state.PushNewTable();
        LuaTable& table = *state.ToTable(-1);
        for (size_t n = 0; n < elements.size(); ++n)
            table.SetInt(static_cast<int32_t>(n + 1), elements[n]);
    };
    const LuaValue a = LuaValue::String(state.global->NewStringFromText("a"));
    // Gives {1, "a"}: the string reads as 0, and so do the components that the table lacks.
    pushTable({LuaValue::Number(1.0f), a});
    EXPECT_EQ(LuaToPoint3D(state, 1), (std::array<float, 3>{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(LuaToPoint4D(state, -1), (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f}));
    Reset();
    LuaPushEngineValue(state, ScriptClassTags.point4D, storage);
    EXPECT_EQ(LuaToPoint4D(state, 1), (std::array<float, 4>{1.5f, 2.5f, 3.5f, 4.5f}));
    EXPECT_EQ(LuaToPoint3D(state, 1), (std::array<float, 3>{})); // another class reads as zeros
    state.global->engineHandles.Revoke(storage);
    EXPECT_EQ(LuaToPoint4D(state, 1), (std::array<float, 4>{})); // storage gone
    Reset();
    // Moves the table to slot 1, where LuaCheckPoint2D looks without being told a position.
    state.PushNil();
    pushTable({LuaValue::Number(7.0f), LuaValue::Number(8.0f), LuaValue::Number(9.0f)});
    // Only the first two of the three elements are used; a longer table is no error.
    EXPECT_EQ(LuaCheckPoint2D(state), (std::array<float, 2>{7.0f, 8.0f}));
    EXPECT_EQ(LuaCheckPoint3D(state, 1, 2), (std::array<float, 3>{7.0f, 8.0f, 9.0f}));
    EXPECT_EQ(LuaOptPoint3D(state, 1, 2), (std::array<float, 3>{7.0f, 8.0f, 9.0f}));
    EXPECT_EQ(LuaOptPoint3D(state, 2, 3), (std::array<float, 3>{})); // absent reads as nil

    GMapLocation place{10.0f, 20.0f, 1};
    Reset();
    LuaPushEngineValue(state, ScriptClassTags.location, &place);
    EXPECT_EQ(LuaCheckLocation(state, 0).y, 20.0f);
    Reset();
    // The third element is the walk level, cut to a whole number: 1.9 gives 1, and the NaN of the
    // next table gives 0.
    pushTable({LuaValue::Number(1.0f), LuaValue::Number(2.0f), LuaValue::Number(1.9f)});
    pushTable({LuaValue::Number(1.0f), LuaValue::Number(2.0f), LuaValue::Number(NAN)});
    EXPECT_EQ(LuaToLocation(state, 1).walkLevel, 1);
    EXPECT_EQ(LuaToLocation(state, 2).walkLevel, 0);
}

// Slots 0 to 2 hold nil, "x" and 3 for all four calls, since a raise leaves them untouched. The
// argument number is whatever the caller passes, so slot 2 can be reported as argument 4.
// LuaCheckPoint2D takes no number and reports slot 1 as argument 1.
TEST_F(ScriptBindingHelpers, PointAndLocationTypeErrors) {
    state.PushNil();
    state.PushString("x");
    state.PushNumber(3.0f);
    ExpectRaises([&] { LuaCheckPoint2D(state); }, "Paramter 1 incorrect type wanted Point2D got String");
    ExpectRaises([&] { LuaCheckPoint3D(state, 2, 4); },
                 "Paramter 4 incorrect type wanted Point3D got Number");
    ExpectRaises([&] { LuaOptPoint3D(state, 1, 2); },
                 "Paramter 2 incorrect type wanted Point3D or Nil got String");
    // A location check reports argument 1 whatever its slot.
    ExpectRaises([&] { LuaCheckLocation(state, 2); }, "Paramter 1 incorrect type wanted Location got Number");
}

// Conversions of numbers outside the target range are fixed here, because a plain C++ cast from
// such a float is undefined.
TEST_F(ScriptBindingHelpers, PlainArgumentsAndMemberErrors) {
    state.PushNumber(NAN);
    state.PushNumber(-1e20f);
    state.PushString("text");
    EXPECT_EQ(LuaCheckInteger(state, 0, 1), 0);
    // Signed integers stop at the limits: -1e20 gives the lowest 32-bit value.
    EXPECT_EQ(LuaCheckInteger(state, 1, 2), std::numeric_limits<int32_t>::min());
    EXPECT_STREQ(LuaCheckString(state, 2, 3), "text");
    ExpectRaises([&] { LuaCheckNumber(state, 2, 3); }, "Paramter 3 incorrect type wanted Number got String");
    ExpectRaises([&] { LuaCheckString(state, 0, 1); }, "Paramter 1 incorrect type wanted String got Number");
    // A slot beyond the top reads as Nil, so a missing argument gets the ordinary type error.
    ExpectRaises([&] { LuaCheckString(state, 5, 6); }, "Paramter 6 incorrect type wanted String got Nil");
    Reset();
    state.PushNumber(-1);
    state.PushNumber(5e9f);
    // The length is given because the text holds a zero byte: 3 + 1 + 4 = 8 characters.
    // LuaCheckStdString has to return all 8 instead of stopping after "nul".
    state.PushStdString(std::string("nul\0byte", 8));
    state.PushBoolean(false);
    // Unsigned reading wraps where signed reading stops at the limit: -1 becomes 4294967295, and
    // 5000000000 becomes 5000000000 - 4294967296 = 705032704.
    EXPECT_EQ(LuaCheckUnsigned(state, 0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(LuaCheckUnsigned(state, 1, 2), static_cast<uint32_t>(5000000000ll));
    EXPECT_EQ(LuaCheckStdString(state, 2, 3), std::string("nul\0byte", 8));
    EXPECT_FALSE(LuaCheckBoolean(state, 3, 4));
    ExpectRaises([&] { LuaCheckUnsigned(state, 2, 3); },
                 "Paramter 3 incorrect type wanted Number got String");
    ExpectRaises([&] { LuaCheckStdString(state, 0, 1); },
                 "Paramter 1 incorrect type wanted String got Number");
    ExpectRaises([&] { LuaCheckBoolean(state, 0, 2); },
                 "Paramter 2 incorrect type wanted Boolean got Number");
    // The member errors read nothing from the stack; they build the text from the two names passed
    // in and always raise here.
    ExpectRaises([&] { LuaRaiseReadOnlyMember(state, "HitPoints", "CreatureObject"); },
                 "CreatureObject member \"HitPoints\" is read only");
    ExpectRaises([&] { LuaRaiseWriteOnlyMember(state, "CustomProperties", "UnitTemplate"); },
                 "UnitTemplate member \"CustomProperties\" is write only");
}

TEST_F(ScriptBindingHelpers, TemplateNamesMayBeUsedOnce) {
    world.templates["Knight"] = "Resource/Unit/Knights.fus";
    // An unused name passes silently, so there is nothing to compare; an exception would fail the
    // test.
    LuaCheckTemplateNameUnused(state, "Archer");
    // The error names the file recorded for the first template, which is why the world maps names
    // to paths.
    ExpectRaises([&] { LuaCheckTemplateNameUnused(state, "Knight"); },
                 "Attempt to create object template \"Knight\" that already exists created first in "
                 "\"Resource/Unit/Knights.fus\"");
}

} // namespace
