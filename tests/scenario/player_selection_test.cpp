// A player's selection, focus entry and numbered groups: the insertion rules, the order, the focus
// on another player's unit, group copies and the list averages.
#include "selection_fixture.h"

#include "scenario/player_script.h"
#include "scenario/scenario_script_surface.h"
#include "units/g_unit_world.h"

#include <cmath>
#include <set>

namespace {

using test::StandInBattalion;
using test::StandInUnit;
using test::StandInUnitTemplate;
using test::UnitKind;

class PlayerSelectionTest : public test::SelectionFixture {};

TEST_F(PlayerSelectionTest, AFullSelectionRefusesNewEntriesAndCannotBeToggledThinner) {
    StandInUnitTemplate& t = Template("Spearman");
    GPlayer& player = Player(1);
    std::vector<StandInUnit*> units;
    for (int i = 0; i < 61; ++i)
        units.push_back(&Make(t, 1));
    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE(player.selection.Insert(Entry(*units[i]), false));
    EXPECT_FALSE(player.selection.Insert(Entry(*units[60]), false));
    // The size check comes before the toggle.
    EXPECT_FALSE(player.selection.Insert(Entry(*units[0]), true));
    EXPECT_EQ(player.selection.entries.size(), 60u);
    EXPECT_TRUE(player.selection.Contains(Entry(*units[0])));
}

TEST_F(PlayerSelectionTest, ASeventeenthBattalionIsRefusedWhileSingleCreaturesStillEnter) {
    StandInUnitTemplate& squad = Template("Squad", UnitKind::Battalion);
    StandInUnitTemplate& t = Template("Spearman");
    GSelectionList list;
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(list.Insert(Entry(Battalion(squad, 1, {&Make(t, 1)})), false));
    EXPECT_FALSE(list.Insert(Entry(Battalion(squad, 1, {&Make(t, 1)})), false));
    EXPECT_TRUE(list.Insert(Entry(Make(t, 1)), false));
    EXPECT_EQ(list.entries.size(), 17u);
}

TEST_F(PlayerSelectionTest, InsertRefusesTheDeadAndTogglesOrRefusesWhatIsPresent) {
    StandInUnitTemplate& t = Template("Spearman");
    StandInUnit& dead = Make(t, 1);
    dead.hitPoints = 0;
    StandInUnit& unit = Make(t, 1);
    GSelectionList list;
    EXPECT_FALSE(list.Insert(Entry(dead), false));
    EXPECT_TRUE(list.Insert(Entry(unit), false));
    EXPECT_FALSE(list.Insert(Entry(unit), false));
    EXPECT_EQ(list.entries.size(), 1u);
    EXPECT_TRUE(list.Insert(Entry(unit), true));
    EXPECT_TRUE(list.entries.empty());
}

TEST_F(PlayerSelectionTest, CreaturesAndOtherUnitsPushEachOtherOut) {
    StandInUnitTemplate& creature = Template("Spearman");
    StandInUnitTemplate& building = Template("Barracks", UnitKind::Building);
    StandInUnitTemplate& squad = Template("Squad", UnitKind::Battalion);
    StandInUnit& a = Make(creature, 1);
    StandInBattalion& b = Battalion(squad, 1, {&Make(creature, 1)});
    StandInUnit& house = Make(building, 1);
    StandInUnit& other = Make(creature, 1);
    GSelectionList list;
    list.Insert(Entry(a), false);
    list.Insert(Entry(b), false);
    list.Insert(Entry(house), false);
    EXPECT_EQ(IDs(list), std::vector<uint32_t>{house.ID});
    list.Insert(Entry(other), false);
    EXPECT_EQ(IDs(list), std::vector<uint32_t>{other.ID});
}

TEST_F(PlayerSelectionTest, ASingularInterfaceUnitIsSelectedAlone) {
    StandInUnitTemplate& t = Template("Spearman");
    StandInUnitTemplate& hero = Template("Hero");
    hero.singularInterface = true;
    GPlayer& player = Player(1);
    player.AddToSelection(Entry(Make(t, 1)), false);
    player.AddToSelection(Entry(Make(t, 1)), false);
    StandInUnit& leader = Make(hero, 1);
    player.AddToSelection(Entry(leader), false);
    EXPECT_EQ(IDs(player.selection), std::vector<uint32_t>{leader.ID});
}

TEST_F(PlayerSelectionTest, AnotherPlayersUnitBecomesTheFocusAndHidesTheSelection) {
    StandInUnitTemplate& t = Template("Spearman");
    GPlayer& player = Player(1);
    StandInUnit& own = Make(t, 1);
    StandInUnit& foreign = Make(t, 2);
    player.AddToSelection(Entry(own), false);
    player.justSelectedIds.clear();
    player.AddToSelection(Entry(foreign), false);
    EXPECT_EQ(player.focusEntry, Entry(foreign));
    EXPECT_EQ(IDs(player.selection), std::vector<uint32_t>{own.ID});
    EXPECT_EQ(player.CountSelectedCreatures(), 0u);
    EXPECT_EQ(player.justSelectedIds, std::set<uint32_t>{foreign.ID});
    EXPECT_EQ(player.GetSelectionEntry(0), Entry(foreign));

    // An own unit takes the focus away again.
    player.AddToSelection(Entry(Make(t, 1)), false);
    EXPECT_TRUE(player.focusEntry.IsEmpty());
    EXPECT_EQ(player.CountSelectedCreatures(), 2u);

    // A dead unit of another player changes nothing.
    StandInUnit& deadForeign = Make(t, 3);
    deadForeign.hitPoints = 0;
    player.AddToSelection(Entry(deadForeign), false);
    EXPECT_TRUE(player.focusEntry.IsEmpty());

    // Removing a foreign entry only clears a matching focus.
    player.AddToSelection(Entry(foreign), false);
    player.RemoveFromSelection(Entry(foreign));
    EXPECT_TRUE(player.focusEntry.IsEmpty());
    EXPECT_EQ(player.selection.entries.size(), 2u);
}

TEST_F(PlayerSelectionTest, LargerTemplatesLeadThenNamesThenIDs) {
    StandInUnitTemplate& archer = Template("Archer");
    StandInUnitTemplate& spear = Template("Spearman");
    StandInUnit& a1 = Make(archer, 1);
    StandInUnit& s1 = Make(spear, 1);
    StandInUnit& a2 = Make(archer, 1);
    StandInUnit& s2 = Make(spear, 1);
    StandInUnit& s3 = Make(spear, 1);
    GSelectionList list;
    for (StandInUnit* unit : {&s3, &a2, &s1, &a1, &s2})
        list.Insert(Entry(*unit), false);
    EXPECT_EQ(IDs(list), (std::vector<uint32_t>{s1.ID, s2.ID, s3.ID, a1.ID, a2.ID}));
    list.Remove(Entry(s3));
    list.Sort();
    // Two and two: names decide.
    EXPECT_EQ(IDs(list), (std::vector<uint32_t>{a1.ID, a2.ID, s1.ID, s2.ID}));
    list.primaryID = s2.ID;
    list.Sort();
    EXPECT_EQ(IDs(list), (std::vector<uint32_t>{s2.ID, a1.ID, a2.ID, s1.ID}));
}

TEST_F(PlayerSelectionTest, SelectionEntriesByPositionOutsideTheListAreEmpty) {
    StandInUnitTemplate& t = Template("Spearman");
    GPlayer& player = Player(1);
    StandInUnit& unit = Make(t, 1);
    player.AddToSelection(Entry(unit), false);
    EXPECT_TRUE(player.GetSelectionEntry(0).IsEmpty());
    EXPECT_TRUE(player.GetSelectionEntry(-1).IsEmpty());
    EXPECT_TRUE(player.GetSelectionEntry(2).IsEmpty());
    EXPECT_EQ(player.GetSelectionEntry(1), Entry(unit));
}

TEST_F(PlayerSelectionTest, AUnitInABattalionIsSelectedAsItsBattalion) {
    StandInUnitTemplate& t = Template("Spearman");
    StandInUnitTemplate& squad = Template("Squad", UnitKind::Battalion);
    StandInUnit& member = Make(t, 1);
    StandInBattalion& b = Battalion(squad, 1, {&member});
    GPlayer& player = Player(1);
    player.AddUnitToSelection(member.AsUnit());
    EXPECT_EQ(IDs(player.selection), std::vector<uint32_t>{b.id});
    EXPECT_TRUE(player.IsPrimarySelection(member.AsUnit()));
    EXPECT_EQ(player.justSelectedIds, std::set<uint32_t>{b.id});
}

TEST_F(PlayerSelectionTest, ReplacingASelectedUnitRecordsTheUnitThatWentIn) {
    StandInUnitTemplate& t = Template("Peasant");
    GPlayer& player = Player(1);
    StandInUnit& old = Make(t, 1);
    StandInUnit& replacement = Make(t, 1);
    StandInUnit& unselected = Make(t, 1);
    player.AddToSelection(Entry(old), false);
    player.justSelectedIds.clear();
    player.ReplaceSelectedUnit(old.AsUnit(), replacement.AsUnit());
    EXPECT_EQ(IDs(player.selection), std::vector<uint32_t>{replacement.ID});
    EXPECT_EQ(player.justSelectedIds, std::set<uint32_t>{replacement.ID});
    // Nothing happens for a unit that was not selected.
    player.ReplaceSelectedUnit(unselected.AsUnit(), old.AsUnit());
    EXPECT_EQ(IDs(player.selection), std::vector<uint32_t>{replacement.ID});
    // Another player's unit never enters the selection.
    StandInUnit& foreign = Make(t, 2);
    player.ReplaceSelectedUnit(replacement.AsUnit(), foreign.AsUnit());
    EXPECT_TRUE(player.selection.entries.empty());
}

TEST_F(PlayerSelectionTest, AveragesOfAnEmptyListAreZeroAndOthersAreMeansOfClampedFractions) {
    GSelectionList empty;
    EXPECT_EQ(empty.AverageHealth(), 0.0f);
    EXPECT_EQ(empty.AverageFatigue(), 0.0f);

    StandInUnitTemplate& t = Template("Spearman");
    StandInUnitTemplate& building = Template("Tower", UnitKind::Building);
    StandInUnitTemplate& squad = Template("Squad", UnitKind::Battalion);
    StandInUnit& half = Make(t, 1);
    half.hitPoints = 5;
    half.fatigue = 3.0f;
    half.fatigueCap = 4.0f;
    StandInUnit& over = Make(t, 1);
    over.hitPoints = 30;
    over.fatigue = -1.0f;
    over.fatigueCap = 4.0f;
    StandInBattalion& b = Battalion(squad, 1, {&Make(t, 1)});
    b.health = 0.25f;
    b.fatigue = 0.5f;
    GSelectionList creatures;
    creatures.entries = {Entry(half), Entry(over), Entry(b)};
    EXPECT_FLOAT_EQ(creatures.AverageHealth(), (0.5f + 1.0f + 0.25f) / 3.0f);
    EXPECT_FLOAT_EQ(creatures.AverageFatigue(), (0.75f + 0.0f + 0.5f) / 3.0f);

    // A zero cap divides by 1; a building has no fatigue.
    StandInUnit& tower = Make(building, 1);
    tower.hitPointCap = 0;
    tower.hitPoints = 7;
    GSelectionList towers;
    towers.entries = {Entry(tower)};
    EXPECT_EQ(towers.AverageHealth(), 0.0f);
    EXPECT_EQ(towers.AverageFatigue(), 0.0f);
}

TEST_F(PlayerSelectionTest, GroupNumbersOutsideZeroToTwentyNineChangeNothing) {
    StandInUnitTemplate& t = Template("Spearman");
    GPlayer& player = Player(1);
    StandInUnit& unit = Make(t, 1);
    player.AddToSelection(Entry(unit), false);
    for (int32_t n : {30, -1, 1000}) {
        SCOPED_TRACE(n);
        player.groupsChanged = false;
        EXPECT_FALSE(player.GroupSelection(n));
        EXPECT_FALSE(player.SelectGroup(n));
        player.AddToNumberedGroup(n, unit.AsUnit());
        player.RemoveFromNumberedGroup(n, unit.AsUnit());
        EXPECT_FALSE(player.groupsChanged);
        for (const GSelectionList& group : player.numberedGroups)
            EXPECT_TRUE(group.entries.empty());
        EXPECT_EQ(IDs(player.selection), std::vector<uint32_t>{unit.ID});
    }
}

TEST_F(PlayerSelectionTest, TheUnitWorldChangesTheOwnersNumberedGroups) {
    StandInUnitTemplate& t = Template("Spearman");
    StandInUnit& a = Make(t, 1);
    UnitWorld().ChangeNumberedGroup(a.AsUnit(), 4, true);
    EXPECT_EQ(IDs(Player(1).numberedGroups[4]), std::vector<uint32_t>{a.ID});
    EXPECT_TRUE(Player(2).numberedGroups[4].entries.empty());
    UnitWorld().ChangeNumberedGroup(a.AsUnit(), 4, false);
    EXPECT_TRUE(Player(1).numberedGroups[4].entries.empty());
}

TEST_F(PlayerSelectionTest, GroupsTakeOwnUnitsOnlyAndSelectingAGroupCopiesIt) {
    StandInUnitTemplate& t = Template("Spearman");
    GPlayer& player = Player(1);
    StandInUnit& a = Make(t, 1);
    StandInUnit& b = Make(t, 1);
    StandInUnit& foreign = Make(t, 2);
    player.AddToNumberedGroup(4, a.AsUnit());
    player.AddToNumberedGroup(4, b.AsUnit());
    player.AddToNumberedGroup(4, foreign.AsUnit());
    EXPECT_EQ(IDs(player.numberedGroups[4]), (std::vector<uint32_t>{a.ID, b.ID}));
    EXPECT_TRUE(player.groupsChanged);
    player.numberedGroups[4].primaryID = b.ID;
    player.numberedGroups[4].Sort();

    player.AddToSelection(Entry(Make(t, 1)), false);
    player.justSelectedIds.clear();
    EXPECT_TRUE(player.SelectGroup(4));
    EXPECT_EQ(IDs(player.selection), (std::vector<uint32_t>{b.ID, a.ID}));
    EXPECT_EQ(player.selection.primaryID, b.ID);
    EXPECT_EQ(player.justSelectedIds, (std::set<uint32_t>{a.ID, b.ID}));

    player.RemoveFromNumberedGroup(4, a.AsUnit());
    EXPECT_EQ(IDs(player.numberedGroups[4]), std::vector<uint32_t>{b.ID});
    EXPECT_TRUE(player.GroupSelection(7));
    EXPECT_EQ(IDs(player.numberedGroups[7]), (std::vector<uint32_t>{b.ID, a.ID}));
}

TEST_F(PlayerSelectionTest, AverageLocationTruncatesSumsAndTakesTheCommonestLowestLevel) {
    StandInUnitTemplate& t = Template("Spearman");
    GSelectionList list;
    EXPECT_EQ(GPlayer::GetSelectionAverageLocation(list).x, 0.0f);
    StandInUnit& a = Make(t, 1, 10.9f, 20.5f);
    StandInUnit& b = Make(t, 1, 11.9f, 21.0f);
    StandInUnit& c = Make(t, 1, 12.0f, 22.9f);
    a.MapLevel = 1;
    b.MapLevel = 0;
    c.MapLevel = 2;
    list.entries = {Entry(a), Entry(b), Entry(c)};
    const GMapLocation at = GPlayer::GetSelectionAverageLocation(list);
    EXPECT_EQ(at.x, 11.0f);
    EXPECT_EQ(at.y, 21.0f);
    EXPECT_EQ(at.walkLevel, 0);
}

TEST_F(PlayerSelectionTest, AProductionChangeOfASelectedUnitFlagsTheGestation) {
    StandInUnitTemplate& t = Template("Barracks", UnitKind::Building);
    GPlayer& player = Player(1);
    StandInUnit& selected = Make(t, 1);
    StandInUnit& other = Make(t, 1);
    player.AddToSelection(Entry(selected), false);
    player.NoteSelectedUnitChanged(other.AsUnit());
    EXPECT_FALSE(player.gestationChanged);
    player.NoteSelectedUnitChanged(selected.AsUnit());
    EXPECT_TRUE(player.gestationChanged);
}

} // namespace

namespace {

using test::StandInUnit;
using test::StandInUnitTemplate;

class GroupScriptTest : public test::SelectionFixture {
protected:
    void SetUp() override {
        SelectionFixture::SetUp();
        LuaSetUp_Player(state);
    }
};

TEST_F(GroupScriptTest, GroupAveragesOfTheLocalPlayerAnswerZeroForAnEmptyGroupAndNothingOutsideTheGroups) {
    StandInUnitTemplate& t = Template("Spearman");
    StandInUnit& hurt = Make(t, 1);
    hurt.hitPoints = 5;
    hurt.fatigue = 1.0f;
    hurt.fatigueCap = 4.0f;
    Player(1).AddToNumberedGroup(2, hurt.AsUnit());
    EXPECT_EQ(Evaluate("_GetGroupHealth(2)").AsNumber(), 0.5f);
    EXPECT_EQ(Evaluate("_GetGroupFatigue(2.9)").AsNumber(), 0.25f);
    EXPECT_EQ(Evaluate("_GetGroupHealth(3)").AsNumber(), 0.0f);
    EXPECT_EQ(Evaluate("_GetGroupFatigue(-0.5)").AsNumber(), 0.0f);
    for (const char* call : {"_GetGroupHealth(30)", "_GetGroupHealth(-1)", "_GetGroupFatigue(0/0)"})
        EXPECT_TRUE(Evaluate(std::string("(") + call + ") == nil").IsTrue()) << call;
}

TEST_F(GroupScriptTest, TheScenarioSurfaceReplacesSelectedUnitsThroughThePlayer) {
    StandInUnitTemplate& t = Template("Peasant");
    StandInUnit& old = Make(t, 1);
    StandInUnit& replacement = Make(t, 1);
    Player(1).AddToSelection(Entry(old), false);
    EngineScenarioScriptSurface().ReplaceSelectedUnit(Player(1), old.AsUnit(), replacement.AsUnit());
    EXPECT_EQ(IDs(Player(1).selection), std::vector<uint32_t>{replacement.ID});
}

} // namespace
