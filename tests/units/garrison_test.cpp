// Garrisons: entering up to the cap through the map's update, leaving one per step front first,
// removal handing members back, the called-creature set, and members surviving a save.
#include "unit_test_support.h"

#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "map/g_ai_map_script.h"
#include "map/g_map_cell.h"
#include "map/g_unit_services.h"
#include "objects/g_template_registry.h"
#include "support/installed_service.h"

#include <optional>
#include <sstream>

namespace unit_test {
namespace {

using GarrisonTest = UnitTest;

// Requests are only queued in the loop and acted on by the single Update call, so queue order
// decides who gets in. With caps of 5 and 2 and seven requests, troops 0 to 4 enter and troops 5
// and 6 are refused; going by the smaller cap would have stopped after troop 1.
TEST_F(GarrisonTest, TheMapsRequestsFillTheGarrisonUpToTheLargerCap) {
    tower.GarrisonCap = 5;
    tower.GarrisonManualCap = 2;
    GUnitBI& hall = MakeBI(tower, 1000, 1000);
    std::vector<TestCreature*> troops;
    for (int k = 0; k < 7; ++k)
        troops.push_back(&MakeCreature(1200, 1000 + 20.0f * k));
    for (TestCreature* creature : troops)
        map->ObjectQueues().QueueGarrisonEntry(hall.ID, creature->ID);
    map->Update();
    // This has to be an ASSERT: the loop below indexes the list up to 4, which would read past the
    // end of a shorter one.
    ASSERT_EQ(hall.GarrisonList.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(hall.GarrisonList[k], troops[k]->ID);
        EXPECT_TRUE(troops[k]->Flags & GMapObjectFlags::Garrisoned);
        // A member has no destination cell and its cell link holds the unlinked marker, so while
        // it is inside it is in no cell's list.
        EXPECT_EQ(troops[k]->destination.cell, nullptr);
        EXPECT_EQ(troops[k]->NextInCell, UnlinkedMarker());
    }
    // The refused ones are sent to idle and stay on the map.
    EXPECT_EQ(hooks.idled, (std::vector<uint32_t>{troops[5]->ID, troops[6]->ID}));
    EXPECT_FALSE(troops[5]->Flags & GMapObjectFlags::Garrisoned);
    // The room report keeps the two caps apart, 5 and 2, even though entry went by the larger one.
    const GGarrisonRoom room = UnitServices()->GarrisonRoom(hall);
    EXPECT_EQ(room.garrisoned, 5);
    EXPECT_EQ(room.cap, 5);
    EXPECT_EQ(room.manualCap, 2);
}

// The hall's own Update lets members out, and hooks.free lists the creatures for which a spot can
// be found. Here both members enter directly through AddToGarrison, so no map update is needed
// first.
TEST_F(GarrisonTest, MembersLeaveOnePerStepFrontFirstWhenTheyFindASpot) {
    GUnitBI& hall = MakeBI(tower, 1000, 1000);
    TestCreature& first = MakeCreature(1200, 1000);
    TestCreature& second = MakeCreature(1200, 1100);
    hall.AddToGarrison(first, 0);
    hall.AddToGarrison(second, 0);
    uint32_t hash = 0;
    // No creature is listed as free yet, so this step lets nobody out and both members stay.
    hall.Update(0, {}, hash);
    EXPECT_EQ(hall.GarrisonList.size(), 2u);
    // Both could leave now, yet the next step releases just the front one, which leaves second at
    // the head of the list.
    hooks.free = {first.ID, second.ID};
    hall.Update(0, {}, hash);
    ASSERT_EQ(hall.GarrisonList.size(), 1u);
    EXPECT_EQ(hall.GarrisonList.front(), second.ID);
    // The hall's step takes the member off its list; by the end of the map's update the creature
    // has also lost its Garrisoned flag and has a destination cell again.
    map->Update();
    EXPECT_FALSE(first.Flags & GMapObjectFlags::Garrisoned);
    EXPECT_NE(first.destination.cell, nullptr);
    // Second is still listed in hooks.free from above, so one more step empties the garrison.
    hall.Update(0, {}, hash);
    EXPECT_TRUE(hall.GarrisonList.empty());
}

TEST_F(GarrisonTest, RemovingTheUnitMarksItsMembersAndHandsThemToTheMap) {
    GUnitBI& hall = MakeBI(tower, 1000, 1000);
    TestCreature& member = MakeCreature(1200, 1000);
    hall.AddToGarrison(member, 0);
    map->DeleteObject(&hall);
    // Removed is a mark at this point: the member is still registered under its ID after its
    // building has been deleted.
    EXPECT_TRUE(member.Flags & GMapObjectFlags::Removed);
    EXPECT_EQ(world.registered.count(member.ID), 1u);
    // The member was not in a cell: the map's exit queue hands it to the creature code.
    map->Update();
    EXPECT_FALSE(member.Flags & GMapObjectFlags::Garrisoned);
}

// Measured from the hall at (1000, 1000), near is 100 away while far and equal are both 900 away,
// along different axes. That sets up the tie the later calls have to break.
TEST_F(GarrisonTest, TheFarthestCalledCreatureIsIdledAndStaleIdsAreDroppedOneACall) {
    GUnitBI& hall = MakeBI(tower, 1000, 1000);
    TestCreature& near = MakeCreature(1100, 1000);
    TestCreature& far = MakeCreature(1900, 1000);
    TestCreature& equal = MakeCreature(1000, 1900);
    // Keys are creature IDs and values are the slots each one takes, 1 + 2 + 1 + 1 = 5 in total.
    // No creature has ID 99999, so that entry is the stale one.
    hall.GarrisonCalledSlots = {{near.ID, 1}, {far.ID, 2}, {equal.ID, 1}, {99999, 1}};
    hall.ReleaseFarthestCalledCreature(0);
    // IDs are walked in order: the stale one (highest) is reached last, after the others.
    EXPECT_EQ(hooks.idled.size(), 0u);
    // Meeting the stale ID uses up this call: the entry is erased and nobody is idled, so a second
    // call is needed to reach a live creature.
    EXPECT_EQ(hall.GarrisonCalledSlots.count(99999), 0u);
    hall.ReleaseFarthestCalledCreature(0);
    // far and equal tie at 900: the first in ID order wins.
    EXPECT_EQ(hooks.idled, std::vector<uint32_t>{std::min(far.ID, equal.ID)});
    // The argument is an ID to pass over. Leaving out the creature that won the tie makes the
    // other one at 900 the farthest; the 0 in the earlier calls left nobody out.
    hall.ReleaseFarthestCalledCreature(far.ID < equal.ID ? far.ID : equal.ID);
    EXPECT_EQ(hooks.idled.back(), std::max(far.ID, equal.ID));
    const GGarrisonRoom room = UnitServices()->GarrisonRoom(hall);
    // Idling a creature does not take it out of the called set: near, far and equal still count 1
    // + 2 + 1 = 4, and just the stale slot is gone.
    EXPECT_EQ(room.called, 4);
}

// Fixture for saving one map as script text and running that text into a second map. It lends its
// own template registry to the global service, so both maps find the same Hall and Troop
// templates.
class GarrisonSaveTest : public UnitTest {
protected:
    void SetUp() override {
        UnitTest::SetUp();
        // The tag table is global, so it is copied before the registrations below and put back in
        // TearDown for the next test.
        savedTags_ = ScriptClassTags;
        lentRegistry_.emplace(template_registry, &registry);
        registry.AddTemplate(hallTemplate);
        registry.AddTemplate(troopTemplate);
        RegisterScriptValueClasses(state);
        LuaSetUp_Map(state);
    }
    void TearDown() override {
        // Both maps are destroyed while the registry is still lent and the script tags are still
        // in place, since their objects were made from those templates. The base TearDown comes
        // last.
        copy.reset();
        map.reset();
        lentRegistry_.reset();
        ScriptClassTags = savedTags_;
        UnitTest::TearDown();
    }

    std::shared_ptr<GUnitBITemplate> hallTemplate = std::make_shared<GUnitBITemplate>("Hall");
    std::shared_ptr<CreatureTemplate> troopTemplate = std::make_shared<CreatureTemplate>("Troop");
    GTemplateRegistry registry;
    // The copy gets an index of its own, so loaded objects can take the same IDs as the originals,
    // which are still alive in the first map.
    GObjectIDIndex copyIndex;
    std::unique_ptr<GAIMap> copy;

private:
    ScriptClassTagTable savedTags_;
    std::optional<test::LentService<GTemplateRegistry>> lentRegistry_;
};

TEST_F(GarrisonSaveTest, TroopsInABuildingAreSavedAndGoBackIntoIt) {
    GUnitBI& hall = MakeBI(*hallTemplate, 200, 200, 2);
    std::vector<uint32_t> ids;
    for (int k = 0; k < 3; ++k) {
        // The cast holds because a CreatureTemplate of the test support makes TestCreature
        // objects; another template here would make it invalid.
        auto& troop = *static_cast<TestCreature*>(map->NewObject(
            state, troopTemplate.get(), 0, {300, 200 + 10.0f * k, 0}, 0, {1, 0, 0}, {0, 0, 1}, 2));
        ids.push_back(troop.ID);
        map->ObjectQueues().QueueGarrisonEntry(hall.ID, troop.ID);
    }
    map->Update();
    ASSERT_EQ(hall.GarrisonList.size(), 3u);

    std::ostringstream saved;
    map->WriteObjectScriptHeader(0, 0, saved, true);
    const std::string text = saved.str();
    EXPECT_NE(text.find("C=O\n"), std::string::npos) << text;
    EXPECT_NE(text.find("M:GarrisonFromSave("), std::string::npos) << text;
    // A scenario file (no game state) writes no garrison.
    std::ostringstream scenario;
    map->WriteObjectScriptHeader(0, 0, scenario, false);
    EXPECT_EQ(scenario.str().find("GarrisonFromSave"), std::string::npos);

    GMapContext context = map_test::DefaultContext();
    context.objectIndex = &copyIndex;
    copy = std::make_unique<GAIMap>(context, 0, "Copy", 160, 160);
    LuaPushMap(state, copy.get());
    // The global CurMap now names the copy, so running the saved text builds its objects there and
    // not in the original map. The map is read from the top of the stack before the stack is
    // cleared.
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("CurMap")), state.ValueAt(-1));
    state.SetTopIndex(0);
    ASSERT_TRUE(Run(text)) << text << test::CapturedErrors::Last();
    // The lookup uses the original's ID, so it succeeds only if the save carries IDs over
    // unchanged. The loop below relies on the same for the troops and also checks their order.
    auto* loaded = dynamic_cast<GUnitBI*>(copyIndex.Find(hall.ID));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GarrisonList.size(), 3u);
    for (size_t k = 0; k < ids.size(); ++k) {
        EXPECT_EQ(loaded->GarrisonList[k], ids[k]);
        EXPECT_TRUE(copyIndex.Find(ids[k])->Flags & GMapObjectFlags::Garrisoned);
    }
    // Owners come back through the scenario's players, which this map has none of.
    EXPECT_EQ(copy->CellAt(300, 200).players[0].creatures.head, nullptr);
}

// A crafted save or script pairing garrisons into a loop: saving such lists never ends.
TEST_F(GarrisonSaveTest, GarrisonFromSaveRefusesLoopsAndSecondHolders) {
    LuaPushMap(state, map.get());
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText("CurMap")), state.ValueAt(-1));
    state.SetTopIndex(0);
    GUnitBI& hall = MakeBI(*hallTemplate, 200, 200, 2);
    const auto make = [&](float y) -> GUnitBI& {
        return *static_cast<GUnitBI*>(
            map->NewObject(state, troopTemplate.get(), 0, {300, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, 2));
    };
    GUnitBI& outer = make(200);
    GUnitBI& inner = make(210);
    GUnitBI& innermost = make(220);
    // Writes the call as a save line does, with each ID split into four byte values, lowest first.
    // An ID of 258 becomes 2,1,0,0. In the loop k / 4 picks the ID and k % 4 the byte.
    const auto call = [](const GMapObjectBase& unit, const GMapObjectBase& creature) {
        std::ostringstream text;
        text << "CurMap:GarrisonFromSave(";
        const uint32_t ids[] = {unit.ID, creature.ID};
        for (int k = 0; k < 8; ++k)
            text << ((ids[k / 4] >> (8 * (k % 4))) & 0xff) << (k == 7 ? ")" : ",");
        return text.str();
    };
    // Builds a legal chain first: outer holds inner, and inner holds innermost. The cases below
    // are tried against it.
    ASSERT_EQ(ErrorOf(call(outer, inner) + " " + call(inner, innermost)), "");
    const auto refusal = [&](const GMapObjectBase& unit, const GMapObjectBase& creature, const char* why) {
        return "GarrisonFromSave: unit " + std::to_string(unit.ID) + " cannot hold creature " +
               std::to_string(creature.ID) + ": " + why;
    };
    // Letting innermost hold outer would close the ring outer, inner, innermost, outer, so the
    // check has to look further than the direct holder. In the last case hall would become a
    // second holder of inner.
    const struct {
        GUnitBI* unit;
        GUnitBI* creature;
        std::string error;
    } cases[] = {
        {&hall, &hall, ""}, // not a creature: nothing happens
        {&outer, &outer, refusal(outer, outer, "a unit cannot hold itself")},
        {&innermost, &outer, refusal(innermost, outer, "the unit is inside the creature's own garrison")},
        {&hall, &inner, refusal(hall, inner, "the creature is garrisoned already")},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(call(*k.unit, *k.creature));
        const std::string error = ErrorOf(call(*k.unit, *k.creature));
        // Searching for an empty string succeeds in any text, so this line proves nothing for the
        // first case. The next one does, by requiring an error exactly when one is expected.
        EXPECT_NE(error.find(k.error), std::string::npos) << error;
        EXPECT_EQ(error.empty(), k.error.empty()) << error;
    }
    // The refused calls must leave the lists as the legal chain made them.
    EXPECT_TRUE(hall.GarrisonList.empty());
    EXPECT_EQ(outer.GarrisonList, std::deque<uint32_t>{inner.ID});
    EXPECT_EQ(inner.GarrisonList, std::deque<uint32_t>{innermost.ID});
    EXPECT_TRUE(innermost.GarrisonList.empty());
    std::ostringstream saved;
    map->WriteObjectScriptHeader(0, 0, saved, true);
    // Each of the two members once.
    const std::string text = saved.str();
    size_t lines = 0;
    // Each search starts one character past the last hit. The two hits expected are inner in outer
    // and innermost in inner.
    for (size_t at = text.find("GarrisonFromSave("); at != std::string::npos;
         at = text.find("GarrisonFromSave(", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << text;
}

} // namespace
} // namespace unit_test

namespace unit_test {
namespace {

TEST_F(GarrisonTest, AMemberDeletedInsideIsSkippedAndLeavesTheList) {
    GUnitBI& hall = MakeBI(tower, 1000, 1000);
    TestCreature& gone = MakeCreature(1200, 1000);
    TestCreature& stays = MakeCreature(1200, 1100);
    hall.AddToGarrison(gone, 0);
    hall.AddToGarrison(stays, 0);
    map->DeleteObject(&gone);
    std::ostringstream saved;
    hall.SaveGarrison(saved);
    // Only the member still there is saved.
    const std::string text = saved.str();
    // Equal first and last positions mean at most one match, but they are also equal when there is
    // none; the next check rules that out.
    EXPECT_EQ(text.find("M:GarrisonFromSave("), text.rfind("M:GarrisonFromSave(")) << text;
    EXPECT_NE(text.find("M:GarrisonFromSave("), std::string::npos) << text;
    uint32_t hash = 0;
    // hooks.free is empty, so stays cannot leave in this step and the list can shrink only by the
    // deleted member's ID.
    hall.Update(0, {}, hash);
    EXPECT_EQ(hall.GarrisonList, std::deque<uint32_t>{stays.ID});
    map->DeleteObject(&hall);
    EXPECT_TRUE(stays.Flags & GMapObjectFlags::Removed);
}

} // namespace
} // namespace unit_test
