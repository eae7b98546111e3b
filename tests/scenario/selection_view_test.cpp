// What the scene gets of a player's selection: the summary, the published highlights, rally flags and
// order flags, the most common icon and the entries pushed into scripts.
#include "selection_fixture.h"

#include "bindings/script_class_tags.h"
#include "raster/g_texture.h"
#include "scenario/scenario_scene_renderer.h"

namespace {


// Checks what a player's selection hands to the scene and to scripts. This renderer only records:
// the fixture installs it as the scene renderer service, a step or a direct
// PublishSelectionHighlights call adds a record, and the tests read the newest one. The summary,
// icon and script tests call the selection directly and need no published record.
class CapturingSceneRenderer : public ScenarioSceneRenderer {
public:
    void PublishSelection(const GSceneRef& scene, const GSelectionHighlights& h) override {
        // The record is a copy, but the objects in it are pointers, so read it only while the
        // scenario's units exist.
        published.push_back(h);
        scenes.push_back(scene);
    }
    std::vector<GSelectionHighlights> published;
    std::vector<GSceneRef> scenes;
};

class SelectionViewTest : public test::SelectionFixture {
protected:
    void SetUp() override {
        SelectionFixture::SetUp();
        test::InstallService(scene_renderer, &renderer);
        // The fixture's template list owns this object through a shared pointer, so adding more
        // templates does not move it; it is good until TearDown.
        spear = &Template("Spearman");
    }
    void TearDown() override {
        // Taken out before the base drops the scenario, so nothing done during that teardown can
        // publish to this renderer.
        test::InstallService(scene_renderer, nullptr);
        SelectionFixture::TearDown();
    }
    static std::vector<uint32_t> ObjectIDs(const std::vector<GMapObjectBase*>& objects) {
        std::vector<uint32_t> ids;
        for (const GMapObjectBase* object : objects)
            ids.push_back(object->ID);
        return ids;
    }
    CapturingSceneRenderer renderer;
    // Outlive the scenario, whose units hold uses of their template's icon.
    GTexture shieldTexture{1, "Icons/Shield.dds"};
    GTexture bowTexture{2, "Icons/Bow.dds"};
    GUnitBITemplate* spear = nullptr;
};

// With no entries each field keeps the value that joining starts from: no bits for the include
// masks, which are ORed, and all bits or true for the exclude masks and alliances, which are
// ANDed.
TEST_F(SelectionViewTest, AnEmptySelectionSummarisesAsNothingSelectedAndAlliedWithAll) {
    const GSelectionSummary summary = Player(3).GetSelectionSummary();
    EXPECT_FALSE(summary.hasSelection);
    for (bool allied : summary.alliedWith)
        EXPECT_TRUE(allied);
    EXPECT_EQ(summary.includeMask, 0u);
    EXPECT_EQ(summary.excludeMask, 0xFFFFFFFFu);
}

TEST_F(SelectionViewTest, TheSummaryJoinsTheTemplatesMasksAndTheRelations) {
    GUnitBITemplate& archer = Template("Archer");
    spear->TargetIncludeSubTypes = 0x3;
    spear->TargetExcludeSubTypes = 0xF0;
    archer.TargetIncludeSubTypes = 0x8;
    archer.TargetExcludeSubTypes = 0x30;
    GPlayer& player = Player(3);
    player.relations[5] = GPlayerRelation::Ally;
    player.AddToSelection(Entry(Make(*spear, 3)), false);
    player.AddToSelection(Entry(Make(archer, 3)), false);
    // The focus entry does not count.
    GUnitBITemplate& other = Template("Other");
    other.TargetIncludeSubTypes = 0x100;
    other.TargetExcludeSubTypes = 0;
    player.AddToSelection(Entry(Make(other, 4)), false);
    const GSelectionSummary summary = player.GetSelectionSummary();
    EXPECT_TRUE(summary.hasSelection);
    // Include masks are ORed, 0x3 | 0x8 = 0xB, and exclude masks ANDed, 0xF0 & 0x30 = 0x30.
    // Counting the focus entry, a unit of player 4, would give 0x10B and 0.
    EXPECT_EQ(summary.includeMask, 0xBu);
    EXPECT_EQ(summary.excludeMask, 0x30u);
    // Slot 3 is the owner itself, which counts as allied, and slot 5 is the ally set above.
    const std::array<bool, PlayerCount> allied{false, false, false, true, false, true, false, false, false};
    EXPECT_EQ(summary.alliedWith, allied);
}

TEST_F(SelectionViewTest, ASwappedStepPublishesTheLocalSelectionWithFlags) {
    GUnitBITemplate& barracks = Template("Barracks", test::UnitKind::Building);
    GUnitBITemplate& squad = Template("Squad", test::UnitKind::Battalion);
    GUnitCreature& walker = Creature(Make(*spear, 1));
    GUnitCreature& m1 = Creature(Make(*spear, 1));
    GUnitCreature& m2 = Creature(Make(*spear, 1));
    GBattalion& troop = Battalion(squad, 1, {&m1, &m2});
    GPlayer& player = Player(1);
    player.AddToSelection(Entry(walker), false);
    player.AddToSelection(Entry(troop), false);
    Step();
    ASSERT_FALSE(renderer.published.empty());
    EXPECT_EQ(renderer.scenes.back().map, map);
    // The battalion is one selection entry but is published as its member creatures, hence three
    // IDs from two entries.
    EXPECT_EQ(renderer.published.back().owner, 1);
    // "Spearman" sorts before "Squad".
    EXPECT_EQ(ObjectIDs(renderer.published.back().selected), (std::vector<uint32_t>{walker.ID, m1.ID, m2.ID}));

    // Every creature with a filed destination shows a flag there under its formation ID, moving or
    // not; a destination taken out of its cell shows none.
    walker.Destination().SetLocation(*map, {300, 200, 0}, walker);
    walker.FormationID = 7;
    // Only the walker gets a walking action, so its flag is the moving one and that of m2 is not.
    walker.SetActionType(GCreatureActionType::Walk);
    m2.Destination().SetLocation(*map, {50, 60, 1}, m2);
    m2.FormationID = 8;
    m1.Destination().Remove(*map, m1);
    // Called directly, so the destinations set above are published without a step running over the
    // units first.
    player.PublishSelectionHighlights(0, *map);
    // Refers into the vector, so it is valid only until the next publish appends a record; do not
    // read it after the Step below.
    const GSelectionHighlights& h = renderer.published.back();
    ASSERT_EQ(h.orderFlags.size(), 2u);
    EXPECT_EQ(h.orderFlags[0].formationID, 7u);
    EXPECT_EQ(h.orderFlags[0].x, 300.0f);
    EXPECT_TRUE(h.orderFlags[0].moving);
    EXPECT_EQ(h.orderFlags[1].formationID, 8u);
    EXPECT_FALSE(h.orderFlags[1].moving);
    EXPECT_EQ(h.orderFlags[1].walkLevel, 1);
    EXPECT_TRUE(h.rallyFlags.empty());

    // Buildings show their rally points when all three are set.
    player.ClearSelection();
    GUnitBI& house = Make(barracks, 1);
    GUnitBI& unset = Make(barracks, 1);
    Building(house).RallyPoint = {120, 130, 0};
    // The -1 marks a coordinate as not set and costs this building its flag. Zero counts as set:
    // the other building has 0 as its third value and still shows one.
    Building(unset).RallyPoint = {120, -1, 0};
    player.AddToSelection(Entry(house), false);
    player.AddToSelection(Entry(unset), false);
    Step();
    const GSelectionHighlights& buildings = renderer.published.back();
    ASSERT_EQ(buildings.rallyFlags.size(), 1u);
    EXPECT_EQ(buildings.rallyFlags[0].building, &house);
    EXPECT_EQ(buildings.rallyFlags[0].point[0], 120.0f);
    EXPECT_EQ(buildings.rallyFlags[0].point[2], map->GetStandingLevel({120, 130, 0}));

    // The focus entry alone while it is set.
    GUnitBI& foreign = Make(*spear, 2);
    player.AddToSelection(Entry(foreign), false);
    Step();
    EXPECT_EQ(ObjectIDs(renderer.published.back().selected), std::vector<uint32_t>{foreign.ID});
    EXPECT_TRUE(renderer.published.back().rallyFlags.empty());
}

TEST_F(SelectionViewTest, AStepThatDoesNotSwapPublishesNothing) {
    Player(1).AddToSelection(Entry(Make(*spear, 1)), false);
    scenario->Step().SetPaused(true);
    Step();
    // The renderer is new for each test, so an empty list means that the paused step published
    // nothing at all.
    EXPECT_TRUE(renderer.published.empty());
}

TEST_F(SelectionViewTest, TheMostCommonIconWinsAndTiesGoToTheFirstSeen) {
    GTexture* const shield = &shieldTexture;
    GTexture* const bow = &bowTexture;
    GUnitBITemplate& archer = Template("Archer");
    spear->Icon = shield;
    archer.Icon = bow;
    GSelectionList list;
    EXPECT_EQ(list.MostCommonIcon(), nullptr);
    // The archer stands first on purpose: shield has to win by count, 2 to 1, and not by position.
    // Dropping the last entry leaves 1 to 1, and bow wins as the first seen.
    list.entries = {Entry(Make(archer, 1)), Entry(Make(*spear, 1)), Entry(Make(*spear, 1))};
    EXPECT_EQ(list.MostCommonIcon(), shield);
    list.entries.pop_back();
    EXPECT_EQ(list.MostCommonIcon(), bow);
}

TEST_F(SelectionViewTest, EntriesPushTheirUnitABattalionValueOrNil) {
    GUnitBITemplate& squad = Template("Squad", test::UnitKind::Battalion);
    GUnitBI& unit = Make(*spear, 1);
    GBattalion& troop = Battalion(squad, 1, {&Make(*spear, 1)});
    const uint32_t savedTag = ScriptClassTags.battalion;
    // Differs from the creature tag the fixture sets, + 40, so the checks can tell a battalion
    // value from a unit value.
    ScriptClassTags.battalion = LuaTagFirstClass + 41;
    Entry(unit).PushToScript(state);
    Entry(troop).PushToScript(state);
    GSelectionEntry{}.PushToScript(state);
    // Three values were pushed, so -3 is the unit, -2 the battalion and -1 the nil of the entry
    // that has neither. The payload is the object's ID.
    EXPECT_EQ(state.ValueAt(-3).tag, LuaTagFirstClass + 40);
    EXPECT_EQ(state.ValueAt(-3).payload, unit.ID);
    EXPECT_EQ(state.ValueAt(-2).tag, LuaTagFirstClass + 41);
    EXPECT_EQ(state.ValueAt(-2).payload, troop.ID);
    EXPECT_TRUE(state.ValueAt(-1).IsNil());
    // Drops the three pushed values, leaving the stack as it was before them.
    state.SetTopIndex(-4);
    ScriptClassTags.battalion = savedTag;
}

} // namespace
