// The BI unit's events and the stat table, death leaving a corpse, and the view circle.
#include "unit_test_support.h"

#include "raster/g_mesh.h"

#include "map/g_map_cell.h"
#include "raster/g_animation.h"
#include "raster/g_texture.h"
#include "units/g_dead_object.h"
#include "units/unit_services.h"
#include "userdata/g_data_value.h"

namespace unit_test {
namespace {

// Drives a BI unit through its C++ methods and checks what reaches the handlers kept on its
// template, then the corpse left by a death and the size of the view circle. A test body builds a
// Lua function with Handler, stores the reference on tower, calls the unit, and reads the result
// back through the global Log or the unit's own fields. The fixture puts a corpse service in place
// before units are made. Tear-down destroys the map, and the objects with it, while that service
// is still installed, and leaves the base class to finish last.
class BIEventsTest : public UnitTest {
protected:
    void SetUp() override {
        UnitTest::SetUp();
        test::InstallService(unit_services, &corpses);
        Declare({"Log", "Handler", "Other"});
    }
    void TearDown() override {
        ForgetResources(tower);
        map.reset();
        test::InstallService(unit_services, nullptr);
        UnitTest::TearDown();
    }
    // The body is joined to " end" on one line, so a Lua line comment inside it would swallow the
    // end. A body that does not compile marks the test failed and prints itself, but the test runs
    // on.
    CLuaObjectRef Handler(const std::string& body) {
        EXPECT_TRUE(Run("Handler = function(u, a, b, c) " + body + " end")) << body;
        return GlobalRef("Handler");
    }
    // A Log that is nil or not a string reads as "", which is how the tests see that a handler did
    // not run. The whole Lua stack is cleared, so values a test has pushed must be checked before
    // this call.
    std::string Log() {
        state.GetGlobal("Log");
        const std::string text = state.IsString(-1) ? state.ToString(-1) : "";
        state.SetTopIndex(0);
        return text;
    }
    GUnitServicesForUnits corpses;
};

// Handlers differ in what an error costs them: a failing OnStruck is emptied, so it cannot fail
// again on the next hit, while OnSpeak and ClickOnUnit stay set and are tried again.
TEST_F(BIEventsTest, AFailingOnStruckIsDroppedWhileOnSpeakAndClickOnUnitKeepTheirs) {
    GUnitBI& unit = MakeBI(tower, 1000, 1000);
    GUnitBI& attacker = MakeBI(tower, 1100, 1000);
    tower.OnStruck = Handler("error('struck')");
    unit.CallOnStruck(&attacker);
    EXPECT_TRUE(tower.OnStruck.IsEmpty());
    tower.OnSpeak = Handler("Log = 'spoke ' .. a");
    // A garrisoned unit does not speak: the handler is set but Log stays unset until the flag is
    // taken off again.
    unit.Flags |= GMapObjectFlags::Garrisoned;
    unit.CallOnSpeak(3);
    EXPECT_EQ(Log(), "");
    unit.Flags &= ~GMapObjectFlags::Garrisoned;
    unit.CallOnSpeak(3);
    EXPECT_EQ(Log(), "spoke 3");
    tower.OnSpeak = Handler("error('no')");
    unit.CallOnSpeak(1);
    EXPECT_FALSE(tower.OnSpeak.IsEmpty());

    // No ClickOnUnit handler is set yet, and that counts as the answer false.
    EXPECT_FALSE(unit.ClickOnUnit(state, &attacker, true));
    // In the handler a is the attacker and b the final true, so "return b" gives true. The answer
    // follows Lua truth: 0 is true, while nil, no value and an error count as false.
    const struct {
        const char* body;
        bool result;
    } cases[] = {{"return b", true},    {"return not b", false}, {"return 0", true},
                 {"return nil", false}, {"return", false},       {"error('x')", false}};
    for (const auto& c : cases) {
        tower.ClickOnUnit = Handler(c.body);
        EXPECT_EQ(unit.ClickOnUnit(state, &attacker, true), c.result) << c.body;
        EXPECT_FALSE(tower.ClickOnUnit.IsEmpty()) << c.body;
    }
    // Six handler calls, one of them ending in an error, must leave nothing on the Lua stack.
    EXPECT_EQ(state.FrameCount(), 0);
}

TEST_F(BIEventsTest, ActionerPressedGetsCopiesOfTheCallersArguments) {
    GUnitBI& unit = MakeBI(tower, 1000, 1000);
    CLuaObjectRef pressed = Handler("Log = a .. b");
    state.PushNumber(99);
    state.PushString("x");
    state.PushNumber(7);
    // Slots 2 to 3 of the stack hold 'x' and 7, which arrive as a and b and join to "x7"; the 99
    // in slot 1 is not passed.
    unit.CallActionerPressed("Fire", pressed, state, 2, 3);
    // The caller still owns its three values afterwards. This is checked before Log, which clears
    // the stack.
    EXPECT_EQ(state.FrameCount(), 3);
    state.SetTopIndex(0);
    EXPECT_EQ(Log(), "x7");
    CLuaObjectRef empty;
    // An empty reference is accepted, here with an empty argument range on an empty stack.
    unit.CallActionerPressed("Fire", empty, state, 1, 0);
}

TEST_F(BIEventsTest, TheStatTableIsReusedAndItsValuesCopiedByKind) {
    GUnitBI& unit = MakeBI(tower, 1000, 1000);
    std::map<std::string, GDataValue> values;
    CLuaObjectRef table;
    // Without a BuildStatTable handler the call leaves the map empty.
    unit.GetStatTable(values, table, 1);
    EXPECT_TRUE(values.empty());
    // The handler gets the table as a and the last argument as b. The number key 2 becomes the
    // text key "2", and the nested table under Odd keeps its key but is copied as Nil.
    tower.BuildStatTable = Handler("a.Speed = b a.Name = 'Keep' a[2] = true a.Odd = {} Log = a");
    unit.GetStatTable(values, table, 4);
    EXPECT_EQ(values.at("Speed"), GDataValue::FromNumber(4));
    EXPECT_EQ(values.at("Name"), GDataValue::FromText("Keep"));
    EXPECT_EQ(values.at("2"), GDataValue::FromBoolean(true));
    EXPECT_EQ(values.at("Odd").kind, GDataValue::Nil);
    const LuaValue first = table.Value();
    ASSERT_TRUE(first.IsTable());
    unit.GetStatTable(values, table, 5);
    // An equal payload shows that the second call filled the same Lua table, with Speed
    // overwritten from 4 to 5, and did not make a new one.
    EXPECT_EQ(table.Value().payload, first.payload);
    EXPECT_EQ(values.at("Speed"), GDataValue::FromNumber(5));
    tower.BuildStatTable = Handler("error('bad')");
    unit.GetStatTable(values, table, 6);
    // A failing builder is dropped from the template, as a failing OnStruck is.
    EXPECT_TRUE(tower.BuildStatTable.IsEmpty());
}

// The corpse must take over the animation with its position, and the scale, transparency, player
// mask and owner colour, as they stood when the unit died. The values set here are unusual so that
// a default cannot pass for a copy.
TEST_F(BIEventsTest, DeathLeavesACorpseWithTheUnitsLook) {
    GAnimation fall(1, "fall");
    fall.length = 2.0f;
    fall.frameCount = 9;
    fall.frameTime = 0.25f;
    tower.Animations = {{0, &fall}};
    tower.HitPointCap = 5;
    GUnitBI& unit = MakeBI(tower, 1000, 1000, 3);
    unit.PlayAnimation(0);
    unit.AnimationPosition = 0.5f;
    unit.Scale = {2, 2, 2};
    unit.Transparency = 0.25f;
    GTexture mask(1, "mask");
    unit.CurPlayerMask = &mask;
    // Ten damage against 5 hit points kills at once; the unit is then flagged Removed, and the
    // corpse is found in the index and in the dead list of the cell where the unit stood.
    unit.ApplyDamage({10});
    EXPECT_FALSE(unit.IsAlive());
    EXPECT_TRUE(unit.Flags & GMapObjectFlags::Removed);
    GMapObjectBase* found = index.Find(5000);
    ASSERT_NE(found, nullptr);
    auto* corpse = found->As<GDeadObject>();
    ASSERT_NE(corpse, nullptr);
    EXPECT_EQ(corpse->CurPlayerMask, &mask);
    EXPECT_EQ(corpse->PlayerColourIndex, 3) << "the unit's player colours the corpse";
    EXPECT_EQ(map->CellAt(1000, 1000).deadObjects.head, corpse);
    EXPECT_EQ(corpse->CurAnimation, &fall);
    EXPECT_EQ(corpse->AnimationPosition, 0.5f);
    EXPECT_EQ(corpse->AnimationEnd, 2.0f);
    EXPECT_EQ(corpse->Scale, (std::array<float, 3>{2, 2, 2}));
    EXPECT_EQ(corpse->Transparency, 0.25f);
    // A second kill leaves no second corpse.
    unit.Kill();
    EXPECT_EQ(index.Find(5001), nullptr);
    // The objects give back their uses of this test's resources before those go.
    map.reset();
}

// The circle is FogofWarView widened by hover height times the bonus. It stays 0 for an owner the
// local player does not see for, as with player 2 until the share is added.
TEST_F(BIEventsTest, TheViewCircleWidensWithHeightForOwnersTheLocalPlayerSeesFor) {
    tower.FogofWarView = 132;
    tower.ViewHeightBonus = 0.5f;
    GMesh body(1, "body");
    tower.Meshes = {{-1, &body}};
    GUnitBI& own = MakeBI(tower, 1000, 1000, 1);
    GUnitBI& ally = MakeBI(tower, 1200, 1000, 2);
    own.ViewHeightBonus = ally.ViewHeightBonus = 0.5f;
    own.Hover = 10;
    uint32_t hash = 0;
    own.Update(0, {}, hash);
    ally.Update(0, {}, hash);
    // 132 + 10 x 0.5 x 132 / 132.
    EXPECT_EQ(own.ViewCircle, 137.0f);
    EXPECT_EQ(ally.ViewCircle, 0.0f);
    world.shared.insert(2);
    // Far below ground the sum is 132 - 1000 x 0.5 = -368, and the circle stops at 0. The later
    // hover of 0 gives the plain 132, which proves that the share itself works.
    ally.Hover = -1000;
    ally.Update(0, {}, hash);
    EXPECT_EQ(ally.ViewCircle, 0.0f);
    ally.Hover = 0;
    ally.Update(0, {}, hash);
    EXPECT_EQ(ally.ViewCircle, 132.0f);
    // The objects give back their uses of this test's resources before those go.
    map.reset();
}

} // namespace
} // namespace unit_test
