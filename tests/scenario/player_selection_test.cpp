// A player's selection, focus entry and numbered groups: the insertion rules, the order, the focus
// on another player's unit, group copies and the list averages.
#include "selection_fixture.h"

#include "scenario/player_script.h"
#include "scenario/scenario_script_surface.h"
#include "units/g_unit_world.h"

#include <cmath>
#include <set>

namespace {


// Builds selection lists directly and through a player, then compares the IDs, flags and averages
// that come back. A test makes its templates first, then units owned by player 1, 2 or 3, wraps
// them with Entry and reads the list back with IDs, where the order counts. The bare
// GSelectionList shows the insertion and sorting rules, while GPlayer adds ownership, the focus
// entry, justSelectedIds and the numbered groups around such lists. The script tests further down
// reach the same player state through functions called from Lua.
class PlayerSelectionTest : public test::SelectionFixture {};

TEST_F(PlayerSelectionTest, AFullSelectionRefusesNewEntriesAndCannotBeToggledThinner) {
    GUnitBITemplate& t = Template("Spearman");
    GPlayer& player = Player(1);
    std::vector<GUnitBI*> units;
    // The first 60 units fill the list and the last one is over, so its refusal can only come from
    // the size, not from being present already.
    for (int i = 0; i < 61; ++i)
        units.push_back(&Make(t, 1));
    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE(player.selection.Insert(Entry(*units[i]), false));
    EXPECT_FALSE(player.selection.Insert(Entry(*units[60]), false));
    // The size check comes before the toggle.
    EXPECT_FALSE(player.selection.Insert(Entry(*units[0]), true));
    // Had the toggle run, units[0] would be gone and the size would be 59. In a list with room the
    // same call does remove the entry.
    EXPECT_EQ(player.selection.entries.size(), 60u);
    EXPECT_TRUE(player.selection.Contains(Entry(*units[0])));
}

TEST_F(PlayerSelectionTest, ASeventeenthBattalionIsRefusedWhileSingleCreaturesStillEnter) {
    GUnitBITemplate& squad = Template("Squad", test::UnitKind::Battalion);
    GUnitBITemplate& t = Template("Spearman");
    GSelectionList list;
    // Sixteen battalions make 16 entries, far below the 60 at which a list is full, so the refusal
    // that follows comes from a separate limit on battalions.
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(list.Insert(Entry(Battalion(squad, 1, {&Make(t, 1)})), false));
    EXPECT_FALSE(list.Insert(Entry(Battalion(squad, 1, {&Make(t, 1)})), false));
    EXPECT_TRUE(list.Insert(Entry(Make(t, 1)), false));
    EXPECT_EQ(list.entries.size(), 17u);
}

TEST_F(PlayerSelectionTest, InsertRefusesTheDeadAndTogglesOrRefusesWhatIsPresent) {
    GUnitBITemplate& t = Template("Spearman");
    GUnitBI& dead = Make(t, 1);
    // Zero hit points are what makes the unit count as dead, so they are set before the entry is
    // offered to the list.
    dead.HitPoints = 0;
    GUnitBI& unit = Make(t, 1);
    GSelectionList list;
    EXPECT_FALSE(list.Insert(Entry(dead), false));
    EXPECT_TRUE(list.Insert(Entry(unit), false));
    EXPECT_FALSE(list.Insert(Entry(unit), false));
    EXPECT_EQ(list.entries.size(), 1u);
    // Taking an entry out by toggle also answers true, so the result says that the list changed
    // and not that the unit is now in it.
    EXPECT_TRUE(list.Insert(Entry(unit), true));
    EXPECT_TRUE(list.entries.empty());
}

TEST_F(PlayerSelectionTest, CreaturesAndOtherUnitsPushEachOtherOut) {
    GUnitBITemplate& creature = Template("Spearman");
    GUnitBITemplate& building = Template("Barracks", test::UnitKind::Building);
    GUnitBITemplate& squad = Template("Squad", test::UnitKind::Battalion);
    GUnitBI& a = Make(creature, 1);
    GBattalion& b = Battalion(squad, 1, {&Make(creature, 1)});
    GUnitBI& house = Make(building, 1);
    GUnitBI& other = Make(creature, 1);
    GSelectionList list;
    list.Insert(Entry(a), false);
    list.Insert(Entry(b), false);
    // The creature and the battalion can share a list, but the building is neither and clears
    // both. The next insertion shows the same rule the other way round.
    list.Insert(Entry(house), false);
    EXPECT_EQ(IDs(list), std::vector<uint32_t>{house.ID});
    list.Insert(Entry(other), false);
    EXPECT_EQ(IDs(list), std::vector<uint32_t>{other.ID});
}

TEST_F(PlayerSelectionTest, ASingularInterfaceUnitIsSelectedAlone) {
    GUnitBITemplate& t = Template("Spearman");
    GUnitBITemplate& hero = Template("Hero");
    hero.HasSingularInterface = true;
    GPlayer& player = Player(1);
    player.AddToSelection(Entry(Make(t, 1)), false);
    player.AddToSelection(Entry(Make(t, 1)), false);
    GUnitBI& leader = Make(hero, 1);
    // The two spearmen are creatures of the same player and would normally stay. The singular
    // interface flag on the template is what pushes them out.
    player.AddToSelection(Entry(leader), false);
    EXPECT_EQ(IDs(player.selection), std::vector<uint32_t>{leader.ID});
}

TEST_F(PlayerSelectionTest, AnotherPlayersUnitBecomesTheFocusAndHidesTheSelection) {
    GUnitBITemplate& t = Template("Spearman");
    GPlayer& player = Player(1);
    GUnitBI& own = Make(t, 1);
    GUnitBI& foreign = Make(t, 2);
    player.AddToSelection(Entry(own), false);
    // Adding the own unit has already recorded its ID. The set is emptied here so that the check
    // below sees only what the foreign unit adds.
    player.justSelectedIds.clear();
    player.AddToSelection(Entry(foreign), false);
    EXPECT_EQ(player.focusEntry, Entry(foreign));
    EXPECT_EQ(IDs(player.selection), std::vector<uint32_t>{own.ID});
    // The own unit is still in the list, yet the count is 0 because a focus on another player's
    // unit hides the selection from it. The focus itself is read at position 0.
    EXPECT_EQ(player.CountSelectedCreatures(), 0u);
    EXPECT_EQ(player.justSelectedIds, std::set<uint32_t>{foreign.ID});
    EXPECT_EQ(player.GetSelectionEntry(0), Entry(foreign));

    // An own unit takes the focus away again.
    player.AddToSelection(Entry(Make(t, 1)), false);
    EXPECT_TRUE(player.focusEntry.IsEmpty());
    // The count goes from 0 to 2: the first own unit was only hidden and joins the new one once
    // the focus is gone.
    EXPECT_EQ(player.CountSelectedCreatures(), 2u);

    // A dead unit of another player changes nothing.
    GUnitBI& deadForeign = Make(t, 3);
    deadForeign.HitPoints = 0;
    player.AddToSelection(Entry(deadForeign), false);
    EXPECT_TRUE(player.focusEntry.IsEmpty());

    // Removing a foreign entry only clears a matching focus.
    player.AddToSelection(Entry(foreign), false);
    player.RemoveFromSelection(Entry(foreign));
    EXPECT_TRUE(player.focusEntry.IsEmpty());
    // Both own units stay selected, because removing the foreign entry touches the focus and not
    // the list.
    EXPECT_EQ(player.selection.entries.size(), 2u);
}

TEST_F(PlayerSelectionTest, LargerTemplatesLeadThenNamesThenIDs) {
    GUnitBITemplate& archer = Template("Archer");
    GUnitBITemplate& spear = Template("Spearman");
    GUnitBI& a1 = Make(archer, 1);
    GUnitBI& s1 = Make(spear, 1);
    GUnitBI& a2 = Make(archer, 1);
    GUnitBI& s2 = Make(spear, 1);
    GUnitBI& s3 = Make(spear, 1);
    GSelectionList list;
    // The units go in shuffled and Sort is not called before the first check, so Insert itself has
    // to keep the order. Three spearmen come before two archers although "Archer" is the earlier
    // name, and units of one template follow their IDs.
    for (GUnitBI* unit : {&s3, &a2, &s1, &a1, &s2})
        list.Insert(Entry(*unit), false);
    EXPECT_EQ(IDs(list), (std::vector<uint32_t>{s1.ID, s2.ID, s3.ID, a1.ID, a2.ID}));
    list.Remove(Entry(s3));
    list.Sort();
    // Two and two: names decide.
    EXPECT_EQ(IDs(list), (std::vector<uint32_t>{a1.ID, a2.ID, s1.ID, s2.ID}));
    // Only the primary unit itself moves to the front. Its template does not come along: s1 stays
    // behind the two archers, because the rest is still sorted two against two by name.
    list.primaryID = s2.ID;
    list.Sort();
    EXPECT_EQ(IDs(list), (std::vector<uint32_t>{s2.ID, a1.ID, a2.ID, s1.ID}));
}

TEST_F(PlayerSelectionTest, SelectionEntriesByPositionOutsideTheListAreEmpty) {
    GUnitBITemplate& t = Template("Spearman");
    GPlayer& player = Player(1);
    GUnitBI& unit = Make(t, 1);
    player.AddToSelection(Entry(unit), false);
    // Positions count from 1, and 0 stands for the focus, which is empty here because no foreign
    // unit was added. With one entry selected, 2 is already past the end.
    EXPECT_TRUE(player.GetSelectionEntry(0).IsEmpty());
    EXPECT_TRUE(player.GetSelectionEntry(-1).IsEmpty());
    EXPECT_TRUE(player.GetSelectionEntry(2).IsEmpty());
    EXPECT_EQ(player.GetSelectionEntry(1), Entry(unit));
}

TEST_F(PlayerSelectionTest, AUnitInABattalionIsSelectedAsItsBattalion) {
    GUnitBITemplate& t = Template("Spearman");
    GUnitBITemplate& squad = Template("Squad", test::UnitKind::Battalion);
    GUnitBI& member = Make(t, 1);
    GBattalion& b = Battalion(squad, 1, {&member});
    GPlayer& player = Player(1);
    // The member is swapped for its battalion before it enters, so the list and justSelectedIds
    // both hold the battalion's ID. Asking whether the member is the primary selection is answered
    // through the battalion too.
    player.AddUnitToSelection(member);
    EXPECT_EQ(IDs(player.selection), std::vector<uint32_t>{b.ID});
    EXPECT_TRUE(player.IsPrimarySelection(member));
    EXPECT_EQ(player.justSelectedIds, std::set<uint32_t>{b.ID});
}

TEST_F(PlayerSelectionTest, ReplacingASelectedUnitRecordsTheUnitThatWentIn) {
    GUnitBITemplate& t = Template("Peasant");
    GPlayer& player = Player(1);
    GUnitBI& old = Make(t, 1);
    GUnitBI& replacement = Make(t, 1);
    GUnitBI& unselected = Make(t, 1);
    player.AddToSelection(Entry(old), false);
    // Without this the set would still hold the old unit's ID, and the check could not tell
    // whether the replacement recorded the right one.
    player.justSelectedIds.clear();
    player.ReplaceSelectedUnit(old, replacement);
    EXPECT_EQ(IDs(player.selection), std::vector<uint32_t>{replacement.ID});
    EXPECT_EQ(player.justSelectedIds, std::set<uint32_t>{replacement.ID});
    // Nothing happens for a unit that was not selected.
    player.ReplaceSelectedUnit(unselected, old);
    EXPECT_EQ(IDs(player.selection), std::vector<uint32_t>{replacement.ID});
    // Another player's unit never enters the selection.
    GUnitBI& foreign = Make(t, 2);
    // The two halves of a replacement are separate: the selected unit is taken out first, then the
    // foreign one is refused, which leaves the list empty rather than unchanged.
    player.ReplaceSelectedUnit(replacement, foreign);
    EXPECT_TRUE(player.selection.entries.empty());
}

TEST_F(PlayerSelectionTest, AveragesOfAnEmptyListAreZeroAndOthersAreMeansOfClampedFractions) {
    GSelectionList empty;
    EXPECT_EQ(empty.AverageHealth(), 0.0f);
    EXPECT_EQ(empty.AverageFatigue(), 0.0f);

    GUnitBITemplate& t = Template("Spearman");
    GUnitBITemplate& building = Template("Tower", test::UnitKind::Building);
    GUnitBITemplate& squad = Template("Squad", test::UnitKind::Battalion);
    // 5 hit points count as 0.5, so the template's cap is 10. Fatigue is 3 / 4 = 0.75.
    GUnitBI& half = Make(t, 1);
    half.HitPoints = 5;
    Creature(half).Fatigue = 3.0f;
    Creature(half).FatigueCap = 4.0f;
    // Both fractions leave the range and are clamped: 30 / 10 = 3 becomes 1, and -1 / 4 becomes 0.
    GUnitBI& over = Make(t, 1);
    over.HitPoints = 30;
    Creature(over).Fatigue = -1.0f;
    Creature(over).FatigueCap = 4.0f;
    // The member's fatigue of 2 / 1 clamps to 1, and the division by the battalion's four places
    // then makes it 0.25.
    GUnitBI& member = Make(t, 1);
    Creature(member).Fatigue = 2.0f;
    Creature(member).FatigueCap = 1.0f;
    // One member of four: a quarter of the hit points and of the fatigue the whole would have.
    GBattalion& b = Battalion(squad, 1, {&member});
    b.MemberCap = 4;
    GSelectionList creatures;
    // The entries are assigned directly, so none of the insertion rules or the sorting plays a
    // part. The battalion weighs as one entry out of three, not by its members.
    creatures.entries = {Entry(half), Entry(over), Entry(b)};
    EXPECT_FLOAT_EQ(creatures.AverageHealth(), (0.5f + 1.0f + 0.25f) / 3.0f);
    EXPECT_FLOAT_EQ(creatures.AverageFatigue(), (0.75f + 0.0f + 0.25f) / 3.0f);

    // A zero cap divides by 1; a building has no fatigue.
    GUnitBI& tower = Make(building, 1);
    tower.HitPointCap = 0;
    // Seven hit points over a cap of 0 must average to 0, not to 7 / 1 clamped to 1.
    tower.HitPoints = 7;
    GSelectionList towers;
    towers.entries = {Entry(tower)};
    EXPECT_EQ(towers.AverageHealth(), 0.0f);
    EXPECT_EQ(towers.AverageFatigue(), 0.0f);
}

TEST_F(PlayerSelectionTest, GroupNumbersOutsideZeroToTwentyNineChangeNothing) {
    GUnitBITemplate& t = Template("Spearman");
    GPlayer& player = Player(1);
    GUnitBI& unit = Make(t, 1);
    player.AddToSelection(Entry(unit), false);
    // 30 is the first number past the last group and -1 the first below group 0. The unit is the
    // player's own and selected, so ownership cannot be the reason for a refusal.
    for (int32_t n : {30, -1, 1000}) {
        SCOPED_TRACE(n);
        // Adding or removing could set the flag, so it is cleared in each round to make the check
        // speak for this number alone.
        player.groupsChanged = false;
        EXPECT_FALSE(player.GroupSelection(n));
        EXPECT_FALSE(player.SelectGroup(n));
        player.AddToNumberedGroup(n, unit);
        player.RemoveFromNumberedGroup(n, unit);
        EXPECT_FALSE(player.groupsChanged);
        for (const GSelectionList& group : player.numberedGroups)
            EXPECT_TRUE(group.entries.empty());
        EXPECT_EQ(IDs(player.selection), std::vector<uint32_t>{unit.ID});
    }
}

TEST_F(PlayerSelectionTest, TheUnitWorldChangesTheOwnersNumberedGroups) {
    GUnitBITemplate& t = Template("Spearman");
    GUnitBI& a = Make(t, 1);
    // The call names no player: the groups are found through the unit's owner, which is player 1.
    // True adds the unit and false takes it out.
    UnitWorld().ChangeNumberedGroup(a, 4, true);
    EXPECT_EQ(IDs(Player(1).numberedGroups[4]), std::vector<uint32_t>{a.ID});
    EXPECT_TRUE(Player(2).numberedGroups[4].entries.empty());
    UnitWorld().ChangeNumberedGroup(a, 4, false);
    EXPECT_TRUE(Player(1).numberedGroups[4].entries.empty());
}

TEST_F(PlayerSelectionTest, GroupsTakeOwnUnitsOnlyAndSelectingAGroupCopiesIt) {
    GUnitBITemplate& t = Template("Spearman");
    GPlayer& player = Player(1);
    GUnitBI& a = Make(t, 1);
    GUnitBI& b = Make(t, 1);
    GUnitBI& foreign = Make(t, 2);
    player.AddToNumberedGroup(4, a);
    player.AddToNumberedGroup(4, b);
    player.AddToNumberedGroup(4, foreign);
    EXPECT_EQ(IDs(player.numberedGroups[4]), (std::vector<uint32_t>{a.ID, b.ID}));
    EXPECT_TRUE(player.groupsChanged);
    // The primary is set by hand and the group sorted, giving b before a. The selection can match
    // that order and primaryID only if they are taken over from the group.
    player.numberedGroups[4].primaryID = b.ID;
    player.numberedGroups[4].Sort();

    // This extra unit must disappear, since selecting a group replaces the selection instead of
    // adding to it.
    player.AddToSelection(Entry(Make(t, 1)), false);
    player.justSelectedIds.clear();
    EXPECT_TRUE(player.SelectGroup(4));
    EXPECT_EQ(IDs(player.selection), (std::vector<uint32_t>{b.ID, a.ID}));
    EXPECT_EQ(player.selection.primaryID, b.ID);
    EXPECT_EQ(player.justSelectedIds, (std::set<uint32_t>{a.ID, b.ID}));

    player.RemoveFromNumberedGroup(4, a);
    EXPECT_EQ(IDs(player.numberedGroups[4]), std::vector<uint32_t>{b.ID});
    // The selection still holds a after a left group 4, so it was a copy. Storing it as group 7
    // brings back both units in the order b, a.
    EXPECT_TRUE(player.GroupSelection(7));
    EXPECT_EQ(IDs(player.numberedGroups[7]), (std::vector<uint32_t>{b.ID, a.ID}));
}

TEST_F(PlayerSelectionTest, AverageLocationTruncatesSumsAndTakesTheCommonestLowestLevel) {
    GUnitBITemplate& t = Template("Spearman");
    GSelectionList list;
    EXPECT_EQ(GPlayer::GetSelectionAverageLocation(list).x, 0.0f);
    // The plain means would be 34.8 / 3 = 11.6 and 64.4 / 3 = 21.47. The expected 11 and 21 have
    // no fraction, and 11 rules out rounding.
    GUnitBI& a = Make(t, 1, 10.9f, 20.5f);
    GUnitBI& b = Make(t, 1, 11.9f, 21.0f);
    GUnitBI& c = Make(t, 1, 12.0f, 22.9f);
    // Levels 1, 0 and 2 occur once each, so the tie goes to the lowest, 0.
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
    GUnitBITemplate& t = Template("Barracks", test::UnitKind::Building);
    GPlayer& player = Player(1);
    GUnitBI& selected = Make(t, 1);
    GUnitBI& other = Make(t, 1);
    player.AddToSelection(Entry(selected), false);
    // The unselected unit goes first, because the flag would already be set after the selected one
    // and the check would prove nothing.
    player.NoteSelectedUnitChanged(other);
    EXPECT_FALSE(player.gestationChanged);
    player.NoteSelectedUnitChanged(selected);
    EXPECT_TRUE(player.gestationChanged);
}

} // namespace

namespace {


// Adds the Player script functions to the selection fixture. The base SetUp runs first, because
// the script state it prepares is what LuaSetUp_Player works on.
class GroupScriptTest : public test::SelectionFixture {
protected:
    void SetUp() override {
        SelectionFixture::SetUp();
        LuaSetUp_Player(state);
    }
};

TEST_F(GroupScriptTest, GroupAveragesOfTheLocalPlayerAnswerZeroForAnEmptyGroupAndNothingOutsideTheGroups) {
    GUnitBITemplate& t = Template("Spearman");
    GUnitBI& hurt = Make(t, 1);
    hurt.HitPoints = 5;
    Creature(hurt).Fatigue = 1.0f;
    Creature(hurt).FatigueCap = 4.0f;
    Player(1).AddToNumberedGroup(2, hurt);
    EXPECT_EQ(Evaluate("_GetGroupHealth(2)").AsNumber(), 0.5f);
    // Group numbers from scripts are cut toward zero: 2.9 reads group 2, where the fatigue is 1 /
    // 4, and -0.5 further down reads the empty group 0 instead of being refused.
    EXPECT_EQ(Evaluate("_GetGroupFatigue(2.9)").AsNumber(), 0.25f);
    EXPECT_EQ(Evaluate("_GetGroupHealth(3)").AsNumber(), 0.0f);
    EXPECT_EQ(Evaluate("_GetGroupFatigue(-0.5)").AsNumber(), 0.0f);
    // These stay outside 0 to 29 after the cut, and 0/0 is not a number at all. A call that gives
    // nothing compares equal to nil, unlike the 0 of an empty group.
    for (const char* call : {"_GetGroupHealth(30)", "_GetGroupHealth(-1)", "_GetGroupFatigue(0/0)"})
        EXPECT_TRUE(Evaluate(std::string("(") + call + ") == nil").IsTrue()) << call;
}

TEST_F(GroupScriptTest, TheScenarioSurfaceReplacesSelectedUnitsThroughThePlayer) {
    GUnitBITemplate& t = Template("Peasant");
    GUnitBI& old = Make(t, 1);
    GUnitBI& replacement = Make(t, 1);
    Player(1).AddToSelection(Entry(old), false);
    // The surface is handed the player and both units, and the outcome is that of calling the
    // player directly: the replacement stands where the old unit was.
    EngineScenarioScriptSurface().ReplaceSelectedUnit(Player(1), old, replacement);
    EXPECT_EQ(IDs(Player(1).selection), std::vector<uint32_t>{replacement.ID});
}

} // namespace
