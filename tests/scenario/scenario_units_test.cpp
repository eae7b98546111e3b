// Units and battalions in the scenario and its players: registries and population, removal from
// selections, groups and focus entries, the selection order, the per-template walk of a player's
// objects and the garrison test.
#include "selection_fixture.h"

#include "base/engine_settings.h"
#include "bindings/script_class_tags.h"
#include "map/g_unit_services.h"
#include "objects/g_template_registry.h"
#include "scenario/player_script.h"
#include "support/installed_service.h"
#include "support/log_lines.h"
#include "support/map_unit_services.h"
#include "scenario/scenario_step.h"
#include "units/g_unit_bi_template.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace {


// Adds population values, battalions held by the test and script references to the selection
// fixture. HeartBeatTest builds on it further down.
class ScenarioUnitsTest : public test::SelectionFixture {
protected:
    // Hides the base fixture's Template and calls it, then sets the two population values, which
    // are 0 unless a test gives them.
    GUnitBITemplate& Template(const std::string& name, test::UnitKind kind, int32_t popValue = 0,
                              int32_t popCapValue = 0) {
        GUnitBITemplate& t = SelectionFixture::Template(name, kind);
        t.PopValue = popValue;
        t.PopCapValue = popCapValue;
        return t;
    }
    // A battalion without members, held by the test.
    std::unique_ptr<GBattalion> Lone(GUnitBITemplate& t, int32_t player, uint32_t id) {
        // The cast is unchecked, so the template must have been made with UnitKind::Battalion. The
        // constructor also counts the battalion for the player, so no AddBattalion call follows.
        return std::make_unique<GBattalion>(static_cast<GBattalionTemplate&>(t), player, id);
    }
    CLuaObjectRef Ref(const std::string& expression) {
        // The value is pushed, MakeRef takes a reference to the top of the stack, and setting the
        // top to -2 removes the pushed copy again, so the stack ends as it began.
        state.Push(Evaluate(expression));
        CLuaObjectRef ref = state.MakeRef(-1);
        state.SetTopIndex(-2);
        return ref;
    }
};

TEST_F(ScenarioUnitsTest, UnitsEnterAndLeaveTheRegistryOfTheirKindWithTheirPopulation) {
    // Pointers to members let one loop check three registries and their flags without repeating
    // the test for each kind.
    struct Case {
        test::UnitKind kind;
        stx::sorted_id_map<GUnitBI*> GPlayer::*registry;
        bool GPlayer::*modified;
    };
    const Case cases[] = {
        {test::UnitKind::Building, &GPlayer::buildings, &GPlayer::buildingsModified},
        {test::UnitKind::Creature, &GPlayer::creatures, &GPlayer::creaturesModified},
        {test::UnitKind::Other, &GPlayer::otherBIs, &GPlayer::otherBIsModified},
    };
    for (const Case& c : cases) {
        // Each case starts from a new scenario, so the unit counted below is the only one filed.
        // The old map went with the old scenario, hence the new one.
        NewScenario();
        map = scenario->Maps().Add("First", 64, 64);
        GPlayer& player = *scenario->Player(3);
        GUnitBITemplate& t = Template("Kind", c.kind, 2, 5);
        // Made without its owner, which its making would tell; the test files it by hand.
        GUnitBI& unit = Make(t, 0);
        unit.Owner = 3;
        player.AddUnit(unit);
        EXPECT_EQ(player.population, 2);
        EXPECT_EQ(player.populationCap, 5);
        EXPECT_EQ(t.PlayerInstanceCount[3], 1);
        ASSERT_NE((player.*c.registry).find(unit.ID), nullptr);
        EXPECT_EQ(*(player.*c.registry).find(unit.ID), &unit);
        EXPECT_TRUE(player.*c.modified);
        // The sum over all three registries shows that the unit was filed in its own and in no
        // other.
        size_t filed = player.buildings.size() + player.creatures.size() + player.otherBIs.size();
        EXPECT_EQ(filed, 1u);

        // The flag is lowered by hand, so seeing it raised again must be the work of the removal.
        player.*c.modified = false;
        player.RemoveUnit(unit);
        EXPECT_EQ(player.population, 0);
        EXPECT_EQ(player.populationCap, 0);
        EXPECT_EQ(t.PlayerInstanceCount[3], 0);
        EXPECT_TRUE((player.*c.registry).empty());
        EXPECT_TRUE(player.*c.modified);
        // Removing again still flags the registry, though nothing was there.
        player.*c.modified = false;
        player.RemoveUnit(unit);
        EXPECT_TRUE(player.*c.modified);
    }
}

TEST_F(ScenarioUnitsTest, AUnitOfABattalionTemplateCountsOnlyThroughItsBattalion) {
    GPlayer& player = *scenario->Player(2);
    GUnitBITemplate& t = Template("Squad", test::UnitKind::Battalion, 4, 1);
    GUnitBI& unit = Make(t, 0);
    player.AddUnit(unit);
    player.RemoveUnit(unit);
    EXPECT_EQ(player.population, 0);
    EXPECT_EQ(player.populationCap, 0);
    EXPECT_EQ(t.PlayerInstanceCount[2], 0);
    EXPECT_TRUE(player.otherBIs.empty() && player.creatures.empty() && player.buildings.empty());
    // RemoveUnit raises a registry's flag even when nothing is filed there, so three lowered flags
    // show that neither call reached a registry at all.
    EXPECT_FALSE(player.otherBIsModified || player.creaturesModified || player.buildingsModified);

    // The battalion's constructor counted it; its removal takes the same values away.
    const std::unique_ptr<GBattalion> battalion = Lone(t, 2, 77);
    EXPECT_EQ(player.population, 4);
    EXPECT_EQ(player.populationCap, 1);
    EXPECT_EQ(t.PlayerInstanceCount[2], 1);
    player.RemoveBattalion(*battalion);
    EXPECT_EQ(player.population, 0);
    EXPECT_EQ(player.populationCap, 0);
    EXPECT_EQ(t.PlayerInstanceCount[2], 0);
    EXPECT_TRUE(player.battalions.empty());
    EXPECT_TRUE(player.battalionsModified);
}

TEST_F(ScenarioUnitsTest, HugePopulationValuesWrapInsteadOfOverflowing) {
    GPlayer& player = *scenario->Player(1);
    // Two additions of INT32_MAX wrap to -2, and two removals bring that back to 0. INT32_MIN
    // added twice wraps to 0 at once. Signed overflow is undefined in C++, so the sums must be
    // made to wrap on purpose.
    GUnitBITemplate& t = Template("Tower", test::UnitKind::Building, INT32_MAX, INT32_MIN);
    GUnitBI& unit = Make(t, 0);
    player.AddUnit(unit);
    player.AddUnit(unit);
    player.RemoveUnit(unit);
    player.RemoveUnit(unit);
    EXPECT_EQ(player.population, 0);
    EXPECT_EQ(player.populationCap, 0);
}

TEST_F(ScenarioUnitsTest, ARemovedUnitLeavesItsOwnersSelectionAndGroupsAndOtherPlayersFocus) {
    GUnitBITemplate& t = Template("Archer", test::UnitKind::Creature);
    GUnitBI& gone = Make(t, 2);
    GUnitBI& kept = Make(t, 2);
    GPlayer& owner = *scenario->Player(2);
    GPlayer& watcher = *scenario->Player(4);
    GPlayer& otherWatcher = *scenario->Player(5);
    // An entry names either a unit or a battalion and leaves the other pointer null.
    const GSelectionEntry goneEntry(&gone, nullptr), keptEntry(&kept, nullptr);
    owner.selection.entries = {goneEntry, keptEntry};
    // The groups cover different cases: the unit listed last, the unit alone in its group, and a
    // group that never held it. The group that loses its only entry stays as an empty group.
    owner.numberedGroups[0].entries = {keptEntry, goneEntry};
    owner.numberedGroups[29].entries = {goneEntry};
    owner.numberedGroups[5].entries = {keptEntry};
    watcher.focusEntry = goneEntry;
    otherWatcher.focusEntry = keptEntry;

    // The selection and groups are searched at the unit's owner, while focus entries are cleared
    // for other players too, since a player can focus on a unit that is not theirs.
    scenario->RemoveUnitFromSelections(gone);
    EXPECT_EQ(IDs(owner.selection), std::vector<uint32_t>{kept.ID});
    EXPECT_EQ(IDs(owner.numberedGroups[0]), std::vector<uint32_t>{kept.ID});
    EXPECT_TRUE(owner.numberedGroups[29].entries.empty());
    EXPECT_EQ(IDs(owner.numberedGroups[5]), std::vector<uint32_t>{kept.ID});
    EXPECT_TRUE(owner.groupsChanged);
    EXPECT_TRUE(watcher.focusEntry.IsEmpty());
    EXPECT_EQ(otherWatcher.focusEntry, keptEntry);

    // Nothing in any group: the flag stays as it was.
    owner.groupsChanged = false;
    scenario->RemoveUnitFromSelections(gone);
    EXPECT_FALSE(owner.groupsChanged);
}

TEST_F(ScenarioUnitsTest, ARemovedBattalionLeavesSelectionsByItsOwner) {
    GUnitBITemplate& t = Template("Squad", test::UnitKind::Battalion);
    // The test owns the battalion, so taking it out of the selections must not destroy it, and it
    // can still be used afterwards.
    const std::unique_ptr<GBattalion> owned = Lone(t, 6, 90);
    GBattalion& battalion = *owned;
    const GSelectionEntry entry(nullptr, &battalion);
    scenario->Player(6)->selection.entries = {entry};
    scenario->Player(6)->numberedGroups[3].entries = {entry};
    scenario->Player(1)->focusEntry = entry;
    scenario->RemoveBattalionFromSelections(battalion);
    EXPECT_TRUE(scenario->Player(6)->selection.entries.empty());
    EXPECT_TRUE(scenario->Player(6)->numberedGroups[3].entries.empty());
    EXPECT_TRUE(scenario->Player(6)->groupsChanged);
    EXPECT_TRUE(scenario->Player(1)->focusEntry.IsEmpty());
}

TEST_F(ScenarioUnitsTest, PlayerScriptsSeeJustSelectedOnceAndTheSelection) {
    // Registers the Player methods that the scripts below call.
    LuaSetUp_Player(state);
    // Tags no class of these tests uses; the fixture restores the table.
    ScriptClassTags.biObject = LuaTagFirstClass + 500;
    ScriptClassTags.battalion = LuaTagFirstClass + 501;
    GUnitBITemplate& soldier = Template("Soldier", test::UnitKind::Other);
    GUnitBITemplate& squad = Template("Squad", test::UnitKind::Battalion);
    GUnitBI& selected = Make(soldier, 2);
    GUnitBI& other = Make(soldier, 2);
    const std::unique_ptr<GBattalion> owned = Lone(squad, 2, 90);
    GBattalion& battalion = *owned;
    GPlayer& player = *scenario->Player(2);
    // Units and battalions share this one list of plain IDs, so the battalion appears as 90 beside
    // the unit's ID.
    player.justSelectedIds = {selected.ID, 90};
    player.selection.entries = {GSelectionEntry(&selected, nullptr),
                                GSelectionEntry(nullptr, &battalion)};
    LuaTable& saved = *state.global->Table(Evaluate("Saved").payload);
    // Scripts hold an object as a class tag and an ID, not as a pointer. The entry gone has the ID
    // 91, which no battalion carries, and asking about it must answer false instead of failing.
    const std::pair<const char*, LuaValue> values[] = {{"selected", {ScriptClassTags.biObject, selected.ID}},
                                                       {"other", {ScriptClassTags.biObject, other.ID}},
                                                       {"battalion", {ScriptClassTags.battalion, 90}},
                                                       {"gone", {ScriptClassTags.battalion, 91}}};
    for (const auto& [name, value] : values)
        saved.Set(LuaValue::String(state.global->NewStringFromText(name)), value);
    // JustSelected uses up the ID it finds, so the same question answers true and then false.
    // IsSelected reads the selection itself and can be asked again at will.
    ASSERT_TRUE(Run("local p, s = Player[2], Saved\n"
                    "s.answers = {p:JustSelected(s.selected), p:JustSelected(s.selected),\n"
                    "  p:JustSelected(s.other), p:JustSelected(s.battalion), p:JustSelected(s.gone),\n"
                    "  p:IsSelected(s.selected), p:IsSelected(s.other), p:IsSelected(s.battalion),\n"
                    "  p:IsSelected(s.gone), Player[3]:IsSelected(s.selected)}"))
        << LastError();
    // One answer per call in the order written above. The last is false because the unit is in
    // player 2's selection and player 3 is asked.
    const bool expected[] = {true, false, false, true, false, true, false, true, false, false};
    for (size_t n = 0; n < std::size(expected); ++n)
        EXPECT_EQ(Evaluate("Saved.answers[" + std::to_string(n + 1) + "]").IsTrue(), expected[n]) << n + 1;
    // Both IDs were asked for once with success, so nothing is left. The failed questions took
    // nothing away.
    EXPECT_TRUE(player.justSelectedIds.empty());
    EXPECT_FALSE(Run("Player[2]:IsSelected(3)"));
    EXPECT_TRUE(LastErrorIs("Paramter 1 incorrect type wanted BIObject or Battalion got Number"));
}

// What the enumeration callbacks saw, and what they change on their visit.
struct EnumerationProbe {
    std::vector<uint32_t> visited;
    std::function<void(uint32_t)> onVisit;
};
// Script functions are plain function pointers and cannot carry a probe, so Visit finds it here. A
// test sets this before its scripts run and clears it before the probe goes out of scope.
EnumerationProbe* enumerationProbe = nullptr;

int Visit(LuaState* state) {
    const uint32_t id = state->ValueAt(1).payload;
    // The ID is noted before onVisit runs, so a visit that removes its own object still appears in
    // the list.
    enumerationProbe->visited.push_back(id);
    if (enumerationProbe->onVisit) enumerationProbe->onVisit(id);
    return 0;
}

TEST_F(ScenarioUnitsTest, PlayerEnumerationsSurviveChangesAndStopAtAFailure) {
    LuaSetUp_Player(state);
    ScriptClassTags.battalion = LuaTagFirstClass + 501;
    EnumerationProbe probe;
    enumerationProbe = &probe;
    state.RegisterGlobalFunction("Visit", &Visit);
    GUnitBITemplate& t = Template("Wolf", test::UnitKind::Creature);
    GUnitBI& first = Make(t, 4);
    GUnitBI& second = Make(t, 4);
    GUnitBI& third = Make(t, 4);
    GUnitBI& late = Make(t, 5);
    GPlayer& player = *scenario->Player(4);
    // Making the units has already filed them. The registry is emptied and filled by hand, so that
    // it holds exactly the three creatures this test counts on.
    player.creatures.clear();
    for (GUnitBI* unit : {&first, &second, &third})
        player.creatures.insert_or_assign(unit->ID, unit);
    // The first visit removes itself and the next creature; the last brings in a higher ID.
    probe.onVisit = [&](uint32_t id) {
        // Erasing the current entry and the one after it would break a walk that relied on a
        // stored position. The enumeration must find its way on by ID.
        if (id == first.ID) {
            player.creatures.erase(first.ID);
            player.creatures.erase(second.ID);
            player.creaturesModified = true;
        } else if (id == third.ID) {
            // The late unit belongs to player 5 and is only borrowed. It was made last, so its ID
            // is higher than the one being visited and the walk still comes to it.
            player.creatures.insert_or_assign(late.ID, &late);
            player.creaturesModified = true;
        }
    };
    ASSERT_TRUE(Run("Player[4]:EnumCreature(function(u) Visit(u) end)")) << LastError();
    // The second creature is gone before its turn and is skipped, while the late one is met in the
    // same pass.
    EXPECT_EQ(probe.visited, (std::vector<uint32_t>{first.ID, third.ID, late.ID}));
    // The callbacks raised this flag, and the enumeration has lowered it again by the time it
    // returns.
    EXPECT_FALSE(player.creaturesModified);

    probe = {};
    // The third creature and the late one are left, and the error at the third ends the walk. The
    // failure stays inside the enumeration: the calling script goes on and sets Saved.after.
    ASSERT_TRUE(Run("Player[4]:EnumCreature(function(u) Visit(u) error('stop') end) Saved.after = 1"));
    EXPECT_EQ(probe.visited, (std::vector<uint32_t>{third.ID}));
    EXPECT_EQ(Evaluate("Saved.after").AsNumber(), 1.0f);

    probe = {};
    GUnitBITemplate& squad = Template("Squad", test::UnitKind::Battalion);
    const std::unique_ptr<GBattalion> nine = Lone(squad, 4, 9), two = Lone(squad, 4, 2);
    // Filed as 9 and then 2 but visited as 2 and then 9, so the order is by ID and not by
    // insertion. The other two enumerations have empty registries and visit nothing.
    player.battalions = {{9, nine.get()}, {2, two.get()}};
    ASSERT_TRUE(Run("Player[4]:EnumBattalion(Visit) Player[4]:EnumBuilding(Visit) Player[3]:EnumBI(Visit)"))
        << LastError();
    EXPECT_EQ(probe.visited, (std::vector<uint32_t>{2, 9}));
    EXPECT_FALSE(Run("Player[4]:EnumBI(3)"));
    EXPECT_TRUE(LastErrorIs("Paramter 1 incorrect type wanted Function got Number"));
    enumerationProbe = nullptr;
}

TEST_F(ScenarioUnitsTest, PlayerPopulationRoomCountsOneUnitOfABITemplate) {
    LuaSetUp_Player(state);
    GTemplateRegistry registry;
    const test::LentService<GTemplateRegistry> lent(template_registry, &registry);
    auto knight = std::make_shared<GUnitBITemplate>("Knight");
    // With a cap of 10 a Knight fits at a population of 7, since 7 + 3 = 10, and no longer at 8,
    // since 8 + 3 = 11. The count in the call changes neither answer, whether it is 1, 999 or 0.
    knight->PopValue = 3;
    ASSERT_TRUE(registry.AddTemplate(knight));
    ASSERT_TRUE(registry.AddTemplate(std::make_shared<GUnitBITemplate>("Rock", GObjectKind::Plain)));
    GPlayer& player = *scenario->Player(2);
    player.populationCap = 10;
    const struct {
        int32_t population;
        const char* count;
        bool room;
    } cases[] = {{7, "1", true}, {7, "999", true}, {8, "1", false}, {8, "999", false}, {12, "0", false}};
    for (const auto& c : cases) {
        // The population is set directly, so no units need to be made for each case.
        player.population = c.population;
        EXPECT_EQ(Evaluate(std::string("Player[2]:HasPopRoom('Knight', ") + c.count + ")").IsTrue(), c.room)
            << c.population << " " << c.count << ": " << LastError();
    }
    EXPECT_FALSE(Run("local r = Player[2]:HasPopRoom('Ghost', 1)"));
    EXPECT_TRUE(LastErrorIs("Map Object Template not found \"Ghost\""));
    // Rock is registered but is a plain object, so it gets a message of its own, apart from that
    // for a name nobody registered.
    EXPECT_FALSE(Run("local r = Player[2]:HasPopRoom('Rock', 1)"));
    EXPECT_TRUE(LastErrorIs("Map Object Template not valid type \"Rock\""));
    EXPECT_FALSE(Run("local r = Player[2]:HasPopRoom('Knight')"));
    EXPECT_TRUE(LastErrorIs("Incorrect number of paramters wanted 2 got 1"));
}

// TypePopulation counts a player's units of a BI template (another kind's template counts for
// player 0 only); the modifier methods take BI templates only and keep a modifier per player.
TEST_F(ScenarioUnitsTest, PlayerTypeModifiersAndPopulationsReadTheTemplate) {
    LuaSetUp_Player(state);
    GTemplateRegistry registry;
    const test::LentService<GTemplateRegistry> lent(template_registry, &registry);
    auto tower = std::make_shared<GUnitBITemplate>("Tower");
    ASSERT_TRUE(registry.AddTemplate(tower));
    auto rock = std::make_shared<GUnitBITemplate>("Rock", GObjectKind::Plain);
    ASSERT_TRUE(registry.AddTemplate(rock));
    // The two counts are planted without making units. Tower's is kept per player, while Rock has
    // a single count for the template.
    tower->PlayerInstanceCount[2] = 3;
    rock->InstanceCount = 4;
    const struct {
        const char* expression;
        const char* expected;
    } values[] = {
        {"Player[2]:TypePopulation('Tower')", "3"},
        {"Player[3]:TypePopulation('Tower')", "0"},
        {"Player[0]:TypePopulation('Rock')", "4"},
        {"Player[2]:TypePopulation('Rock')", "0"},
        {"Player[2]:TypePopulation('Ghost')", "nil"},
        {"Player[2]:HasObjectTypeModifier('Tower', 'Armour')", "false"},
    };
    // The comparison is made inside the script, so nil, false and a number are all checked in the
    // same way.
    for (const auto& v : values)
        EXPECT_TRUE(Evaluate(std::string("(") + v.expression + ") == " + v.expected).IsTrue())
            << v.expression << ": " << LastError();
    ASSERT_TRUE(Run("Saved.calls = 0 Saved.armour = function(o) Saved.calls = Saved.calls + 1 end"))
        << LastError();
    ASSERT_TRUE(Run("Player[2]:AddObjectTypeModifier('Tower', 'Armour', Saved.armour)")) << LastError();
    EXPECT_TRUE(Evaluate("Player[2]:HasObjectTypeModifier('Tower', 'Armour')").IsTrue());
    EXPECT_FALSE(Evaluate("Player[3]:HasObjectTypeModifier('Tower', 'Armour')").IsTrue());
    EXPECT_FALSE(Evaluate("Player[2]:HasObjectTypeModifier('Tower', 'Paint')").IsTrue());
    ASSERT_EQ(tower->ObjectTypeModifiers[2].size(), 1u);
    // Saved.armour would have counted a call here, but adding a modifier calls nothing while the
    // player has no units of that template.
    EXPECT_EQ(Evaluate("Saved.calls").AsNumber(), 0.0f) << "no units of the template yet";
    const struct {
        const char* text;
        const char* message;
    } errors[] = {
        {"Player[2]:AddObjectTypeModifier('Ghost', 'A', Saved.armour)",
         "Map Object Template not found or not valid for this function\"Ghost\""},
        {"Player[2]:AddObjectTypeModifier('Rock', 'A', Saved.armour)",
         "Map Object Template not found or not valid for this function\"Rock\""},
        {"local r = Player[2]:HasObjectTypeModifier('Rock', 'A')",
         "Map Object Template not found or not valid for this function\"Rock\""},
        {"Player[2]:AddObjectTypeModifier('Tower', 'A', 5)",
         "Paramter 3 incorrect type wanted Function got Number"},
        {"Player[2]:AddObjectTypeModifier('Tower', 'A')", "Incorrect number of paramters wanted 3 got 2"},
        {"local r = Player[2]:HasObjectTypeModifier('Tower', 1)",
         "Paramter 2 incorrect type wanted String got Number"},
        {"local r = Player[2]:TypePopulation()", "Incorrect number of paramters wanted 1 got 0"},
        {"local r = Player[2].TypePopulation(2, 'Tower')",
         "Self Parameter incorrect type wanted Player got Number"},
    };
    for (const auto& e : errors) {
        EXPECT_FALSE(Run(e.text)) << e.text;
        EXPECT_TRUE(LastErrorIs(e.message)) << e.text << ": " << LastError();
    }
    // The failed calls left nothing behind: the player still has just the one modifier added
    // before them.
    EXPECT_EQ(tower->ObjectTypeModifiers[2].size(), 1u);
}

TEST_F(ScenarioUnitsTest, SelectionsSortByPrimaryThenTemplateCountThenNameThenID) {
    GUnitBITemplate& wolf = Template("Wolf", test::UnitKind::Creature);
    GUnitBITemplate& bear = Template("Bear", test::UnitKind::Creature);
    GUnitBITemplate& ant = Template("Ant", test::UnitKind::Creature);
    GUnitBI& w1 = Make(wolf, 1);
    GUnitBI& b1 = Make(bear, 1);
    GUnitBI& w2 = Make(wolf, 1);
    GUnitBI& a1 = Make(ant, 1);
    GUnitBI& b2 = Make(bear, 1);
    GUnitBI& w3 = Make(wolf, 1);
    GSelectionList list;
    // Added in a mixed order, so the result cannot come from the order of insertion.
    for (GUnitBI* unit : {&a1, &w3, &b2, &w1, &b1, &w2})
        list.entries.emplace_back(unit, nullptr);
    list.Sort();
    // Three wolves come before two bears and one ant: the template with more units in the list
    // goes first, although Ant would lead by name. Within a template the lower ID goes first.
    EXPECT_EQ(IDs(list), (std::vector<uint32_t>{w1.ID, w2.ID, w3.ID, b1.ID, b2.ID, a1.ID}));
    // The primary entry outranks the template counts, so the single ant moves to the front and the
    // others keep their order.
    list.primaryID = a1.ID;
    list.Sort();
    EXPECT_EQ(IDs(list), (std::vector<uint32_t>{a1.ID, w1.ID, w2.ID, w3.ID, b1.ID, b2.ID}));
    // The order must be strict for sorting: if one entry precedes another, the reverse may not
    // hold as well.
    EXPECT_TRUE(list.Precedes(list.entries[0], list.entries[1]));
    EXPECT_FALSE(list.Precedes(list.entries[1], list.entries[0]));
}

TEST_F(ScenarioUnitsTest, ClearingASelectionResetsItsPrimaryOnlyWhenItHeldSomething) {
    GPlayer& player = *scenario->Player(1);
    // The primary is set while the list is empty, a state that shows whether ClearSelection
    // returns early. The 9 survives because there was nothing to clear.
    player.selection.primaryID = 9;
    player.ClearSelection();
    EXPECT_EQ(player.selection.primaryID, 9u);
    GUnitBITemplate& t = Template("Archer", test::UnitKind::Creature);
    GUnitBI& unit = Make(t, 1);
    player.selection.entries = {GSelectionEntry(&unit, nullptr)};
    player.focusEntry = GSelectionEntry(&unit, nullptr);
    player.ClearSelection();
    EXPECT_TRUE(player.selection.entries.empty());
    EXPECT_EQ(player.selection.primaryID, 0u);
    EXPECT_TRUE(player.focusEntry.IsEmpty());
}

TEST_F(ScenarioUnitsTest, ThePlayerWalkVisitsEachMapCellByCellAndStopsAtAFailure) {
    GAIMap* second = scenario->Maps().Add("Second", 32, 32);
    GUnitBITemplate& archer = Template("Archer", test::UnitKind::Creature);
    GUnitBITemplate& tower = Template("Tower", test::UnitKind::Building);
    // Cells are 512 units: (600, 100) is column 1 of row 0, (100, 600) row 1.
    GUnitBI& lowerCell = Make(archer, 2, 100, 600);
    GUnitBI& firstCell = Make(archer, 2, 100, 100);
    GUnitBI& secondCell = Make(archer, 2, 600, 100);
    GUnitBI& secondMap = Make(archer, 2, 100, 100, second);
    // Two objects the walk must pass over in the same cell as an archer it visits: one has the
    // wrong owner, the other the wrong template.
    Make(archer, 3, 100, 100);
    Make(tower, 2, 100, 100);
    // Globals are strict: the scripts keep what they need in the table Saved.
    ASSERT_TRUE(Run("Saved.n = 0 Saved.visited = {} "
                    "Saved.visit = function(o) Saved.n = Saved.n + 1 Saved.visited[Saved.n] = o end"))
        << LastError();
    CLuaObjectRef visit = Ref("Saved.visit");
    scenario->Maps().ForEachPlayerObjectOfTemplate(state, visit, 2, &archer);
    std::vector<uint32_t> seen;
    // Script tables count from 1, and the handler raises Saved.n before it stores the object.
    for (int i = 1; i <= Evaluate("Saved.n").AsNumber(); ++i)
        seen.push_back(Evaluate("Saved.visited[" + std::to_string(i) + "]").payload);
    EXPECT_EQ(seen, (std::vector<uint32_t>{firstCell.ID, secondCell.ID, lowerCell.ID, secondMap.ID}));

    ASSERT_TRUE(
        Run("Saved.calls = 0 Saved.failing = function(o) Saved.calls = Saved.calls + 1 error('stop') end"));
    CLuaObjectRef failing = Ref("Saved.failing");
    scenario->Maps().ForEachPlayerObjectOfTemplate(state, failing, 2, &archer);
    EXPECT_EQ(Evaluate("Saved.calls").AsNumber(), 1.0f);
    // After a failure the walk has emptied the caller's reference, so the same handler needs a new
    // one before it can be used again.
    EXPECT_TRUE(failing.IsEmpty());
    // Out-of-range players and missing templates visit nothing.
    failing = Ref("Saved.failing");
    // Player 9 is one past the last slot, 8. In both calls the handler would raise the count if it
    // ran, so the unchanged 1 shows that nothing was visited.
    scenario->Maps().ForEachPlayerObjectOfTemplate(state, failing, 9, &archer);
    scenario->Maps().ForEachPlayerObjectOfTemplate(state, failing, 2, nullptr);
    EXPECT_EQ(Evaluate("Saved.calls").AsNumber(), 1.0f);
}

TEST_F(ScenarioUnitsTest, GarrisonRoomCountsCalledCreaturesOnlyInModeZero) {
    GUnitBITemplate& hall = Template("Hall", test::UnitKind::Building);
    // In mode 0 the garrisoned and called creatures together must stay below 5: 2 + 2 leaves room
    // and 2 + 3 does not. In any other mode only the garrisoned count, against 3, so 9 called
    // creatures do not matter.
    hall.GarrisonCap = 5;
    hall.GarrisonManualCap = 3;
    GUnitBI& unit = Make(hall, 1);
    // Stand-in garrison entries: only their number and the called counts are read.
    const auto fill = [&](int64_t garrisoned, int64_t called) {
        unit.GarrisonList.assign(static_cast<size_t>(garrisoned), {});
        unit.GarrisonCalledSlots.clear();
        if (called) unit.GarrisonCalledSlots[1] = static_cast<int32_t>(called);
    };
    struct Case {
        int64_t garrisoned, called;
        int32_t mode;
        bool room;
    };
    // Modes -7 and 7 give the same results as mode 1, so what matters is whether the mode is zero.
    const Case cases[] = {
        {0, 0, 0, true}, {2, 2, 0, true},  {2, 3, 0, false}, {5, 0, 0, false},
        {2, 9, 1, true}, {3, 0, 1, false}, {2, 0, -7, true}, {3, 0, 7, false},
    };
    for (const Case& c : cases) {
        fill(c.garrisoned, c.called);
        EXPECT_EQ(GarrisonHasRoom(unit.ID, c.mode), c.room)
            << c.garrisoned << " " << c.called << " " << c.mode;
    }
    fill(0, 0);
    // Copied out because the unit is gone after DropScenario, and the last check still needs its
    // ID.
    const uint32_t id = unit.ID;
    EXPECT_FALSE(GarrisonHasRoom(id + 100, 0));
    // Services that know no garrison give no room.
    test::MapUnitServices noGarrisons;
    test::InstallService(unit_services, &noGarrisons);
    EXPECT_FALSE(GarrisonHasRoom(id, 0));
    // The slot is emptied before the local service object goes out of scope. With no scenario and
    // no service the answer is still no room, and not a crash.
    test::InstallService(unit_services, nullptr);
    DropScenario();
    EXPECT_FALSE(GarrisonHasRoom(id, 0));
}

// What the heartbeat handler saw, and what it does on each beat.
struct HeartBeatProbe {
    std::vector<uint32_t> beats;
    std::function<void(uint32_t)> onBeat;
};
// Serves Beat as enumerationProbe serves Visit. The fixture sets it and clears it, so it never
// outlasts the probe.
HeartBeatProbe* heartBeatProbe = nullptr;

int Beat(LuaState* state) {
    const uint32_t id = state->ValueAt(1).payload;
    // Noted before onBeat runs, so a beat counts even if its handler goes on to change the
    // battalions.
    heartBeatProbe->beats.push_back(id);
    if (heartBeatProbe->onBeat) heartBeatProbe->onBeat(id);
    return 0;
}

// Makes a battalion template whose heartbeat handler is a script that calls Beat, so that each
// heartbeat reaches the probe by way of the script engine.
class HeartBeatTest : public ScenarioUnitsTest {
protected:
    void SetUp() override {
        ScenarioUnitsTest::SetUp();
        ScriptClassTags.battalion = LuaTagFirstClass + 501;
        heartBeatProbe = &probe;
        state.RegisterGlobalFunction("Beat", &Beat);
        squad = &Template("Squad", test::UnitKind::Battalion);
        static_cast<GBattalionTemplate*>(squad)->OnBattalionHeartBeat = Handler("function(b) Beat(b) end");
    }
    void TearDown() override {
        // The battalions go first, while the scenario and the template they refer to still exist.
        // The base fixture takes those down last.
        owned.clear();
        heartBeatProbe = nullptr;
        ScenarioUnitsTest::TearDown();
    }
    // The reference stays valid as more are added, because the deque holds pointers and the
    // battalions themselves do not move.
    GBattalion& Add(uint32_t id) { return *owned.emplace_back(Lone(*squad, 1, id)); }

    HeartBeatProbe probe;
    GUnitBITemplate* squad = nullptr;
    std::deque<std::unique_ptr<GBattalion>> owned;
};

TEST_F(HeartBeatTest, EveryFourthStepTheBattalionsBeatInIDOrderAndAnOrderIsServedFirst) {
    // Added out of order, so the beats 2 and then 9 must come from sorting by ID.
    for (uint32_t id : {5u, 2u, 9u})
        Add(id);
    // Battalion 2's first heartbeat ends battalion 5, which then beats no more.
    probe.onBeat = [&](uint32_t id) {
        // This takes battalion 5 out of the index only. The object still lives in owned, so the
        // test can end a battalion in the middle of a pass without leaving a dangling pointer.
        if (id == 2) scenario->BattalionIndex().erase(5);
    };
    // An order queued before the first step is served in it.
    GUnitBITemplate& spear = Template("Spearman", test::UnitKind::Creature);
    GUnitBI& unit = Make(spear, 1);
    // The unit has to be taskable, or the order below would have nobody to go to.
    unit.Flags |= GCreatureFlags::Taskable;
    Player(1).AddToSelection(Entry(unit), false);
    Player(1).TaskToLocation({500, 500, 0}, false, 500.0f, 500.0f);
    // Four steps contain one heartbeat pass, whichever of them it falls on, so each battalion
    // beats once per loop.
    for (int i = 0; i < 4; ++i)
        Step();
    EXPECT_EQ(scenario->UnitOrders().BatchCount(), 0u);
    EXPECT_EQ(probe.beats, (std::vector<uint32_t>{2, 9}));
    for (int i = 0; i < 4; ++i)
        Step();
    EXPECT_EQ(probe.beats, (std::vector<uint32_t>{2, 9, 2, 9}));
    probe.beats.clear();
    // Step() is still called four times while paused, so the empty list shows that heartbeats stop
    // with the pause.
    scenario->Step().SetPaused(true);
    for (int i = 0; i < 4; ++i)
        Step();
    EXPECT_TRUE(probe.beats.empty());
    scenario->Step().SetPaused(false);
    engine_settings->unitAIEnabled = false;
    // Without unit AI orders wait; the heartbeat still comes.
    Player(1).TaskToLocation({500, 500, 0}, false, 500.0f, 500.0f);
    for (int i = 0; i < 4; ++i)
        Step();
    // The order given while unit AI is off is still queued after four steps, unlike the first one,
    // which was gone by then.
    EXPECT_EQ(scenario->UnitOrders().BatchCount(), 1u);
    EXPECT_EQ(probe.beats, (std::vector<uint32_t>{2, 9}));
}

TEST_F(HeartBeatTest, BattalionsMadeByHeartbeatsWaitForTheNextStepPastTheMargin) {
    Add(1);
    // Every heartbeat makes another battalion, as a hostile handler would; without a bound the pass
    // never ends. The probe stops making them after a while so a failure shows as a wrong count.
    probe.onBeat = [&](uint32_t) {
        // This cap is far above what one bounded pass should make, so it comes into play only if
        // the bound fails.
        if (owned.size() >= 10000) return;
        // IDs follow on without gaps: battalion 1 makes 2, 2 makes 3, and so on. Each new one
        // sorts after the one now beating, so the pass would always find another.
        Add(static_cast<uint32_t>(owned.size()) + 1);
    };
    const size_t margin = BattalionPassCreationMargin;
    for (int i = 0; i < 4; ++i)
        Step();
    // Battalion 1 beats, and so do the margin battalions made during the pass, 2 to margin + 1.
    // The last of these makes margin + 2, which is the one that has to wait and the one the log
    // names.
    EXPECT_EQ(probe.beats.size(), 1 + margin);
    EXPECT_EQ(test::LogCount("Battalion heartbeats made more than " + std::to_string(margin) +
                             " battalions in one pass; battalion " + std::to_string(margin + 2) +
                             " and later ones wait for the next step"),
              1u);
    // The battalions that waited beat in the next heartbeat step, bounded again.
    probe.beats.clear();
    for (int i = 0; i < 4; ++i)
        Step();
    // The second pass begins with margin + 2 battalions and lets another margin of new ones beat,
    // which gives 2 * margin + 2. With a margin of 10 the two passes would have 11 and 22 beats.
    EXPECT_EQ(probe.beats.size(), 2 * margin + 2);
}

} // namespace
