// The map-object base: placement, moves, the generator, orientation, dumps, save lines, script names,
// association and event handlers.
#include "objects_test_support.h"

#include "objects/object_orientation.h"

#include <cmath>
#include <limits>

namespace objects_test {
namespace {

using MapObjectBase = ObjectsTest;

// The test world is 1024 units on a side with four cells of 512, numbered row by row, so x picks
// between cells 0 and 1 and a large y adds 2.
TEST_F(MapObjectBase, ConstructionClampsIntoTheWorldAndPicksTheCell) {
    struct Case {
        float x, y, wantX, wantY;
        uint32_t cell;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN in either coordinate sends both to 0, while a value that is too large, too small or
    // infinite is clamped on its own axis only: (-10, 1e9) becomes (0, 1023). The pair 511.9 and
    // 512 pins the border between cells 0 and 1.
    for (const Case& c : {Case{nan, 5, 0, 0, 0}, Case{5, nan, 0, 0, 0}, Case{-10, 1e9f, 0, 1023, 2},
                          Case{511.9f, 0, 511.9f, 0, 0}, Case{512, 0, 512, 0, 1}, Case{600, 600, 600, 600, 3},
                          Case{-std::numeric_limits<float>::infinity(), 2000, 0, 1023, 2}}) {
        TestObject* object = Make(c.x, c.y);
        EXPECT_EQ(object->x, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(object->y, c.wantY) << c.x << "," << c.y;
        EXPECT_EQ(object->CurrentCell, &map->CellByIndex(c.cell)) << c.x << "," << c.y;
        // Objects from earlier rounds stay in the lists, so this also checks that a newcomer goes
        // in front of them.
        EXPECT_EQ(map->CellByIndex(c.cell).markers.head, object) << "linked at the head";
        EXPECT_EQ(index.Find(object->ID), object);
    }
}

TEST_F(MapObjectBase, GeneratorSeedsFromStepAndIdAndDrawsInRange) {
    // The seed depends on the step count and the ID, so both are fixed to get an exact number.
    scenario.steps = 3;
    TestObject* object = Make(10, 10, 7);
    EXPECT_EQ(object->Random, 458756u);
    // One draw is state x 104729 + 7919, and the result is also the new state: 1 x 104729 + 7919 =
    // 112648.
    object->Random = 1;
    EXPECT_EQ(object->NextRandom(), 112648u);

    uint32_t state = 77;
    EXPECT_EQ(RandomIntInRange(state, 5, 5), 5u);
    EXPECT_EQ(state, 77u) << "a range of one value draws nothing";
    // The full 32-bit range has no limit to reduce to, so the raw draw comes back unchanged. It
    // also shows that the call before left the state at 77.
    EXPECT_EQ(RandomIntInRange(state, 0, UINT32_MAX), 77u * 104729u + 7919u);
    for (int k = 0; k < 200; ++k) {
        const uint32_t drawn = RandomIntInRange(state, 10, 15);
        EXPECT_GE(drawn, 10u);
        EXPECT_LE(drawn, 15u);
    }
    // A range whose limit rejects outputs near the top must redraw, never return above hi.
    uint32_t high = 0xfffffff0u;
    // From this state the first draw is 4293299551, which is above hi. Folding it into the range
    // would favour some values, so it has to be thrown away and drawn again.
    EXPECT_LE(RandomIntInRange(high, 0, 0x80000000u), 0x80000000u);
}

TEST_F(MapObjectBase, SetLocationIgnoresItselfBadLevelsAndNaN) {
    TestObject* object = Make(100, 100);
    object->Elevation = 55.0f; // recomputing would give the flat ground, 0
    // Creation marked the list as changed. Clearing the mark lets the check below tell whether any
    // of the three ignored calls set it again.
    map->CellByIndex(0).markers.changed = 0;
    // Three calls that must do nothing: the spot the object already has, a level that is not
    // accepted, and a NaN coordinate. The odd elevation of 55 would be lost if any of them went
    // through.
    object->SetLocation(100, 100, 0);
    object->SetLocation(300, 300, 2);
    object->SetLocation(std::nanf(""), 300, 0);
    EXPECT_EQ(object->Elevation, 55.0f);
    EXPECT_EQ(map->CellByIndex(0).markers.changed, 0) << "no cell was marked";
    EXPECT_EQ(object->x, 100.0f);

    // A real move with SetLocation changes the lists at once, without waiting for the map's
    // update, and recomputes the elevation to 0.
    object->SetLocation(700, 100, 0);
    EXPECT_EQ(object->CurrentCell, &map->CellByIndex(1));
    EXPECT_EQ(map->CellByIndex(0).markers.count, 0u);
    EXPECT_EQ(ListIds(map->CellByIndex(1).markers), std::vector<uint32_t>{object->ID});
    EXPECT_EQ(object->Elevation, 0.0f);
    // Finite positions outside the world are clamped as at construction, not refused: 5000 becomes
    // 1023 and -3 becomes 0.
    object->SetLocation(5000, -3, 0);
    EXPECT_EQ(object->x, 1023.0f);
    EXPECT_EQ(object->y, 0.0f);
}

TEST_F(MapObjectBase, TrackMoveFlagsOffWorldAndQueuesCellChanges) {
    TestObject* a = Make(100, 100);
    TestObject* b = Make(120, 100);
    // TrackMove returns true for a position outside the world and flags the object as removed. It
    // does not delete it: a and b are still linked at the end of the test.
    EXPECT_TRUE(a->TrackMove(1024, 0)) << "x must be below the width";
    EXPECT_TRUE(a->Flags & GMapObjectFlags::Removed);
    EXPECT_TRUE(b->TrackMove(std::nanf(""), 0));

    TestObject* c = Make(130, 100);
    TestObject* d = Make(140, 100);
    // c moves twice in one step into two cells: re-filed once, into the final one.
    c->x = 700;
    EXPECT_FALSE(c->TrackMove(700, 100));
    c->x = 100;
    c->y = 700;
    EXPECT_FALSE(c->TrackMove(100, 700));
    // d leaves and comes back: re-linked all the same, so it ends at the head of its list.
    d->x = 700;
    d->TrackMove(700, 100);
    // Written back without another TrackMove call. The queued re-filing reads the stored position
    // and therefore puts d into cell 0 again.
    d->x = 140;
    // Before the update the lists are untouched, newest first, even though two objects have
    // already reported a change of cell.
    EXPECT_EQ(ListIds(map->CellByIndex(0).markers), (std::vector<uint32_t>{d->ID, c->ID, b->ID, a->ID}));
    map->Update();
    EXPECT_EQ(c->CurrentCell, &map->CellByIndex(2));
    EXPECT_EQ(ListIds(map->CellByIndex(2).markers), std::vector<uint32_t>{c->ID});
    EXPECT_EQ(ListIds(map->CellByIndex(0).markers), (std::vector<uint32_t>{d->ID, b->ID, a->ID}));
    EXPECT_EQ(map->CellByIndex(1).markers.count, 0u);
}

TEST_F(MapObjectBase, OrientationAnglesRoundTrip) {
    TestObject* object = Make(10, 10);
    // A spin of a quarter turn swings forward from +x to +y and leaves up alone.
    object->SetOrientation(1.5707964f, 0, 0);
    EXPECT_NEAR(object->Forward[0], 0, 1e-6);
    EXPECT_NEAR(object->Forward[1], 1, 1e-6);
    EXPECT_NEAR(object->Upward[2], 1, 1e-6);

    float spin, lean, direction;
    // The unturned frame must give exact zeros, hence no tolerance here.
    AnglesFromOrientation(spin, lean, direction, {1, 0, 0}, {0, 0, 1});
    EXPECT_EQ(spin, 0.0f);
    EXPECT_EQ(lean, 0.0f);
    EXPECT_EQ(direction, 0.0f);

    struct Case {
        float spin, lean, direction;
    };
    // The angles are spin, lean and direction. The last two cases lie below one degree of lean,
    // where the object is so nearly upright that the direction it leans in carries no useful
    // information.
    for (const Case& c : {Case{0.5f, 0.3f, 1.0f}, Case{3.0f, 0.7f, 4.0f}, Case{5.5f, 0.2f, 2.5f},
                          Case{1.0f, 0.01f, 3.0f}, Case{2.0f, 0.0f, 0.0f}}) {
        // Setting, converting back and comparing goes through both functions, so an error in
        // either one shows up unless they cancel out.
        object->SetOrientation(c.spin, c.lean, c.direction);
        GVector3 forward, up;
        OrientationFromAngles(forward, up, c.spin, c.lean, c.direction);
        EXPECT_EQ(forward, object->Forward) << "the free function and the method agree";
        EXPECT_EQ(up, object->Upward);
        object->GetOrientation(spin, lean, direction);
        EXPECT_NEAR(spin, c.spin, 2e-3) << c.spin << " " << c.lean << " " << c.direction;
        EXPECT_NEAR(lean, c.lean, 2e-3);
        // Below one degree of lean the direction reads back as 0.
        EXPECT_NEAR(direction, c.lean > 0.017453292f ? c.direction : 0.0f, 2e-3);
    }
}

TEST_F(MapObjectBase, ModeledMatrixScalesTheAxes) {
    TestObject* object = Make(100, 200);
    object->Hover = 5;
    object->Scale = {2, 3, 4};
    // Three rows of four numbers: the scaled axes in the first three columns and the position in
    // the last. The height is the elevation 0 plus the hover 5.
    const float* m = object->GetMatrix();
    const std::vector<float> rows(m, m + 12);
    EXPECT_EQ(rows, (std::vector<float>{2, 0, 0, 100, 0, 3, 0, 200, 0, 0, 4, 5}));
}

TEST_F(MapObjectBase, DebugDumpTextIsExactAndAdvancesTheGenerator) {
    scenario.steps = 3;
    TestObject* object = Make(100, 200.5f, 7);
    object->Hover = 1.25f;
    std::ostringstream first;
    object->DebugDump(first);
    // The Random line shows a fresh draw, not the seed. Step 3 and ID 7 seed the generator with
    // 458756, and 458756 x 104729 + 7919, cut to 32 bits, is 800424787.
    EXPECT_EQ(first.str(), "ID=7\r\n"
                           "\tRandom=800424787\r\n"
                           "\tFlags=0\r\n"
                           "\tTemplate->Name=Test-Thing\r\n"
                           "\tLocation={100,200.5,0}\r\n"
                           "\tElevation=0 0\r\n"
                           "\tHover=1.25\r\n"
                           "\tForward={1,0,0}\r\n"
                           "\tUpward={0,0,1}\r\n"
                           "\tLuaName=\r\n"
                           "\tAssociateID=0\r\n"
                           "\tStandingOnID=0\r\n"
                           "\tAnimationPosition=0 0\r\n"
                           "\tAnimationLoop=1\r\n"
                           "\tAnimationSpeed=1\r\n"
                           "\tAnimationEnd=3.40282e+38\r\n"
                           "\tPrevAnimationPosition=0\r\n"
                           "\tScale={1,1,1}\r\n"
                           "\tTransparency=1\r\n"
                           "\tChildList.Count()=0\r\n");
    // Nothing was changed between the two dumps, so the difference comes from the draw alone.
    // Dumping an object therefore shifts the random numbers it gets afterwards.
    std::ostringstream second;
    object->DebugDump(second);
    EXPECT_NE(second.str(), first.str()) << "each dump draws from the generator";
}

TEST_F(MapObjectBase, AnimationAdvanceClampsWrapsAndSurvivesZeroPeriods) {
    TestObject* object = Make(10, 10);
    object->AdvanceAnimation();
    EXPECT_EQ(object->AnimationPosition, 0.0f) << "no animation, no advance";
    // The pointer must never be followed, because it does not lead to an animation. It only makes
    // CurAnimation non-null, and the length is set by hand in the next line.
    GAnimation* any = reinterpret_cast<GAnimation*>(object); // only tested for null
    object->CurAnimation = any;
    object->animationLength = 1.0f;
    object->AnimationPosition = 0.9f;
    // One advance adds 0.25 here: 0.9 + 0.25 = 1.15, which wraps at loop count 1 x length 1 to
    // 0.15.
    object->AdvanceAnimation();
    EXPECT_NEAR(object->AnimationPosition, 0.15f, 1e-6);
    object->AnimationEnd = 2.0f;
    // With ten loops the wrap point lies at 10, beyond the end of 2, so 1.9 + 0.25 = 2.15 is
    // clamped to 2 and stays there on the next advance.
    object->AnimationLoop = 10;
    object->AnimationPosition = 1.9f;
    object->AdvanceAnimation();
    EXPECT_EQ(object->AnimationPosition, 2.0f);
    object->AdvanceAnimation();
    EXPECT_EQ(object->AnimationPosition, 2.0f);
    // The end is moved far away so that the clamp cannot hide what the loop count does in the
    // cases below.
    object->AnimationEnd = 100.0f;
    object->AnimationLoop = 0;
    object->AdvanceAnimation();
    EXPECT_EQ(object->AnimationPosition, 2.25f) << "a loop count of 0 leaves the position unwrapped";
    object->AnimationLoop = -1;
    // 1.9 + 0.25 = 2.15 wraps at a period of 1 to 0.15, the same as a loop count of +1 would give.
    object->AnimationPosition = 1.9f;
    object->AdvanceAnimation();
    EXPECT_NEAR(object->AnimationPosition, 0.15f, 1e-6) << "a negative loop wraps at its magnitude";
    // The loop count is still -1, so the period is now 0 because of the length, and a remainder by
    // 0 has to be avoided here too.
    object->animationLength = 0.0f;
    object->AnimationPosition = 2.0f;
    object->AdvanceAnimation();
    EXPECT_EQ(object->AnimationPosition, 2.25f) << "an animation without length has nothing to wrap at";
    // Takes the fake pointer away again before the fixture's clean-up can meet it.
    object->CurAnimation = nullptr;
}

TEST_F(MapObjectBase, SaveLinesQuoteNamesAndWriteLiveAssociates) {
    struct Case {
        std::string name, line;
    };
    // Quotes, line breaks and backslashes must all be escaped. Unescaped, the second name would
    // end its string early and its os.exit() would run as code when the save is loaded.
    for (const Case& c : {Case{"Gate", "O.ScriptName=\"Gate\"\n"},
                          Case{"say \"hi\"\nos.exit()", "O.ScriptName=\"say \\\"hi\\\"\\nos.exit()\"\n"},
                          Case{"back\\slash", "O.ScriptName=\"back\\\\slash\"\n"}}) {
        TestObject* object = Make(10, 10);
        state.PushStdString(c.name);
        object->SetScriptName(state, state.MakeStringRef(-1));
        state.SetTopIndex(-1);
        std::ostringstream out;
        object->SaveScript(out, false);
        EXPECT_EQ(out.str(), c.line);
        // The line reads back as the same name.
        ASSERT_TRUE(Run("local O = {}\n" + out.str() + "saved = O.ScriptName"));
        EXPECT_EQ(Global("saved"), c.name);
    }

    // The two IDs have different values in their bytes, so a wrong byte order would show: 0x01ff
    // must be written as 255,1,0,0.
    TestObject* a = Make(10, 10, 0x01ff);
    TestObject* b = Make(20, 10, 0x04030201);
    a->AssociateID = b->ID;
    std::ostringstream withLinks;
    a->SaveScript(withLinks, true);
    EXPECT_EQ(withLinks.str(), "LAbyID(O,1,2,3,4)\n");
    b->AssociateID = a->ID;
    std::ostringstream linkedB;
    b->SaveScript(linkedB, true);
    EXPECT_EQ(linkedB.str(), "LAbyID(O,255,1,0,0)\n");
    map->DeleteObject(b);
    // Deleting b cleared the link in a, so the ID is put back by hand to get an associate that can
    // no longer be found.
    a->AssociateID = 0x04030201;
    std::ostringstream gone;
    a->SaveScript(gone, true);
    EXPECT_EQ(gone.str(), "") << "no line for an associate that no longer exists";
}

TEST_F(MapObjectBase, ObjectsTableKeepsTheLastNamedAndDeletionClearsIt) {
    ASSERT_TRUE(Run("Objects = {}"));
    TestObject* first = Make(10, 10);
    TestObject* second = Make(20, 10);
    // Both objects take the same name, and the second must replace the first in the table without
    // an error.
    for (TestObject* object : {first, second}) {
        state.PushString("Gate");
        object->SetScriptName(state, state.MakeStringRef(-1));
        state.SetTopIndex(-1);
    }
    ASSERT_TRUE(Run("gateHover = Objects.Gate.Hover"));
    second->Hover = 9;
    ASSERT_TRUE(Run("gateHover = Objects.Gate.Hover"));
    EXPECT_EQ(Global("gateHover"), "9") << "Objects.Gate is the one named last";
    // The entry belongs to the second object by now, yet deleting the first removes it. Whoever
    // looks a name up must expect nil even while another object still bears that name.
    map->DeleteObject(first);
    ASSERT_TRUE(Run("gone = Objects.Gate"));
    EXPECT_EQ(Global("gone"), "nil") << "clearing either name removes the entry";
}

TEST_F(MapObjectBase, RemovalRaisesAssociateEventOnceAndDropsFailingHandlers) {
    ASSERT_TRUE(Run("events = 0\nfunction OnAssoc(o) events = events + 1 end"));
    // The template holds a reference to the function itself, not to its name. Defining OnAssoc
    // anew has no effect on the template until a new reference is made, as happens further down.
    state.GetGlobal("OnAssoc");
    templ->OnAssociateDestruction = state.MakeRef(-1);
    state.SetTopIndex(-1);

    TestObject* a = Make(10, 10);
    TestObject* b = Make(20, 10);
    TestObject* c = Make(30, 10);
    a->AssociateID = b->ID;
    b->AssociateID = a->ID;
    c->AssociateID = b->ID; // does not point back
    // c names b, but b names a, so removing c must not raise the event for b.
    map->DeleteObject(c);
    EXPECT_EQ(Global("events"), "0");
    // a and b name each other, so b's handler runs once and b's link is cleared.
    map->DeleteObject(a);
    EXPECT_EQ(Global("events"), "1");
    EXPECT_EQ(b->AssociateID, 0u);

    ASSERT_TRUE(Run("function OnAssoc(o) local broken = nil + 1 end"));
    state.GetGlobal("OnAssoc");
    templ->OnAssociateDestruction = state.MakeRef(-1);
    state.SetTopIndex(-1);
    // The error inside the handler must stay inside the call, which reports it by returning false.
    EXPECT_FALSE(b->CallEventHandler(state, "OnAssociateDestruction", templ->OnAssociateDestruction));
    EXPECT_TRUE(templ->OnAssociateDestruction.IsEmpty()) << "a failing handler is dropped from the template";
    EXPECT_NE(LastError().find("arithimetic"), std::string::npos) << LastError();
    // The reference is now empty, and calling through it simply returns false again.
    EXPECT_FALSE(b->CallEventHandler(state, "OnAssociateDestruction", templ->OnAssociateDestruction));
    const int top = state.FrameCount();
    EXPECT_FALSE(b->CallEventHandlerWithNumber(state, "OnNumber", templ->OnAssociateDestruction, 4));
    EXPECT_EQ(state.FrameCount(), top) << "the stack is left as it was";
}

TEST_F(MapObjectBase, HandlersReceiveTheObjectAndTheirArguments) {
    // The handler writes what it received into one string, with 'nil' for an absent argument, so
    // one comparison covers the object, the second argument and the flag.
    ASSERT_TRUE(
        Run("function H(o, other, flag) seen = o.Hover .. ':' .. (other and other.Hover or 'nil') .. ':' .. "
            "(flag and 'true' or 'nil') end"));
    state.GetGlobal("H");
    CLuaObjectRef handler = state.MakeRef(-1);
    state.SetTopIndex(-1);
    TestObject* a = Make(10, 10);
    TestObject* b = Make(20, 10);
    a->Hover = 1;
    b->Hover = 2;
    EXPECT_TRUE(a->CallOnAttackEnd(handler, b, true)) << LastError();
    EXPECT_EQ(Global("seen"), "1:2:true");
    // A null object must reach the script as nil. The flag is not passed at all, which the
    // language also shows as nil.
    EXPECT_TRUE(a->CallEventHandlerWithObject(state, "W", handler, nullptr));
    EXPECT_EQ(Global("seen"), "1:nil:nil");
    ASSERT_TRUE(Run("function H(o, n) seen = o.Hover .. ':' .. n end"));
    state.GetGlobal("H");
    handler = state.MakeRef(-1);
    state.SetTopIndex(-1);
    EXPECT_TRUE(a->CallEventHandlerWithNumber(state, "N", handler, 7));
    EXPECT_EQ(Global("seen"), "1:7");
}

} // namespace
} // namespace objects_test
