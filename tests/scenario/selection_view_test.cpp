// What the scene gets of a player's selection: the summary, the published highlights, rally flags and
// order flags, the most common icon and the entries pushed into scripts.
#include "selection_fixture.h"

#include "bindings/script_class_tags.h"
#include "scenario/scenario_scene_renderer.h"

namespace {

using test::StandInBattalion;
using test::StandInUnit;
using test::StandInUnitTemplate;
using test::UnitKind;

class CapturingSceneRenderer : public ScenarioSceneRenderer {
public:
    void PublishSelection(const GSceneRef& scene, const GSelectionHighlights& h) override {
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
        spear = &Template("Spearman");
    }
    void TearDown() override {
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
    StandInUnitTemplate* spear = nullptr;
};

TEST_F(SelectionViewTest, AnEmptySelectionSummarisesAsNothingSelectedAndAlliedWithAll) {
    const GSelectionSummary summary = Player(3).GetSelectionSummary();
    EXPECT_FALSE(summary.hasSelection);
    for (bool allied : summary.alliedWith)
        EXPECT_TRUE(allied);
    EXPECT_EQ(summary.includeMask, 0u);
    EXPECT_EQ(summary.excludeMask, 0xFFFFFFFFu);
}

TEST_F(SelectionViewTest, TheSummaryJoinsTheTemplatesMasksAndTheRelations) {
    StandInUnitTemplate& archer = Template("Archer");
    spear->targetSubTypes = {0x3, 0xF0};
    archer.targetSubTypes = {0x8, 0x30};
    GPlayer& player = Player(3);
    player.relations[5] = GPlayerRelation::Ally;
    player.AddToSelection(Entry(Make(*spear, 3)), false);
    player.AddToSelection(Entry(Make(archer, 3)), false);
    // The focus entry does not count.
    StandInUnitTemplate& other = Template("Other");
    other.targetSubTypes = {0x100, 0};
    player.AddToSelection(Entry(Make(other, 4)), false);
    const GSelectionSummary summary = player.GetSelectionSummary();
    EXPECT_TRUE(summary.hasSelection);
    EXPECT_EQ(summary.includeMask, 0xBu);
    EXPECT_EQ(summary.excludeMask, 0x30u);
    const std::array<bool, PlayerCount> allied{false, false, false, true, false, true, false, false, false};
    EXPECT_EQ(summary.alliedWith, allied);
}

TEST_F(SelectionViewTest, ASwappedStepPublishesTheLocalSelectionWithFlags) {
    StandInUnitTemplate& barracks = Template("Barracks", UnitKind::Building);
    StandInUnitTemplate& squad = Template("Squad", UnitKind::Battalion);
    StandInUnit& walker = Make(*spear, 1);
    walker.hasDestination = true;
    walker.destination = {300, 200, 0};
    walker.formationID = 7;
    walker.moving = true;
    StandInUnit& m1 = Make(*spear, 1);
    StandInUnit& m2 = Make(*spear, 1);
    m2.hasDestination = true;
    m2.destination = {50, 60, 1};
    m2.formationID = 8;
    StandInBattalion& troop = Battalion(squad, 1, {&m1, &m2});
    GPlayer& player = Player(1);
    player.AddToSelection(Entry(walker), false);
    player.AddToSelection(Entry(troop), false);
    Step();
    ASSERT_FALSE(renderer.published.empty());
    const GSelectionHighlights& h = renderer.published.back();
    EXPECT_EQ(renderer.scenes.back().map, map);
    EXPECT_EQ(h.owner, 1);
    // "Spearman" sorts before "Squad".
    EXPECT_EQ(ObjectIDs(h.selected), (std::vector<uint32_t>{walker.ID, m1.ID, m2.ID}));
    ASSERT_EQ(h.orderFlags.size(), 2u);
    EXPECT_EQ(h.orderFlags[0].formationID, 7u);
    EXPECT_TRUE(h.orderFlags[0].moving);
    EXPECT_EQ(h.orderFlags[1].formationID, 8u);
    EXPECT_FALSE(h.orderFlags[1].moving);
    EXPECT_EQ(h.orderFlags[1].walkLevel, 1);
    EXPECT_TRUE(h.rallyFlags.empty());

    // Buildings show their rally points when all three are set.
    player.ClearSelection();
    StandInUnit& house = Make(barracks, 1);
    StandInUnit& unset = Make(barracks, 1);
    house.rallyPoint = {120, 130, 0};
    unset.rallyPoint = {120, -1, 0};
    player.AddToSelection(Entry(house), false);
    player.AddToSelection(Entry(unset), false);
    Step();
    const GSelectionHighlights& buildings = renderer.published.back();
    ASSERT_EQ(buildings.rallyFlags.size(), 1u);
    EXPECT_EQ(buildings.rallyFlags[0].building, &house);
    EXPECT_EQ(buildings.rallyFlags[0].point[0], 120.0f);
    EXPECT_EQ(buildings.rallyFlags[0].point[2], map->GetStandingLevel({120, 130, 0}));

    // The focus entry alone while it is set.
    StandInUnit& foreign = Make(*spear, 2);
    player.AddToSelection(Entry(foreign), false);
    Step();
    EXPECT_EQ(ObjectIDs(renderer.published.back().selected), std::vector<uint32_t>{foreign.ID});
    EXPECT_TRUE(renderer.published.back().rallyFlags.empty());
}

TEST_F(SelectionViewTest, AStepThatDoesNotSwapPublishesNothing) {
    Player(1).AddToSelection(Entry(Make(*spear, 1)), false);
    scenario->Step().SetPaused(true);
    Step();
    EXPECT_TRUE(renderer.published.empty());
}

TEST_F(SelectionViewTest, TheMostCommonIconWinsAndTiesGoToTheFirstSeen) {
    GTexture* const shield = reinterpret_cast<GTexture*>(0x10);
    GTexture* const bow = reinterpret_cast<GTexture*>(0x20);
    StandInUnitTemplate& archer = Template("Archer");
    spear->icon = shield;
    archer.icon = bow;
    GSelectionList list;
    EXPECT_EQ(list.MostCommonIcon(), nullptr);
    list.entries = {Entry(Make(archer, 1)), Entry(Make(*spear, 1)), Entry(Make(*spear, 1))};
    EXPECT_EQ(list.MostCommonIcon(), shield);
    list.entries.pop_back();
    EXPECT_EQ(list.MostCommonIcon(), bow);
}

TEST_F(SelectionViewTest, EntriesPushTheirUnitABattalionValueOrNil) {
    StandInUnitTemplate& squad = Template("Squad", UnitKind::Battalion);
    StandInUnit& unit = Make(*spear, 1);
    StandInBattalion& troop = Battalion(squad, 1, {&Make(*spear, 1)});
    const uint32_t savedTag = ScriptClassTags.battalion;
    ScriptClassTags.battalion = LuaTagFirstClass + 41;
    Entry(unit).PushToScript(state);
    Entry(troop).PushToScript(state);
    GSelectionEntry{}.PushToScript(state);
    EXPECT_EQ(state.ValueAt(-3).tag, LuaTagFirstClass + 40);
    EXPECT_EQ(state.ValueAt(-3).payload, unit.ID);
    EXPECT_EQ(state.ValueAt(-2).tag, LuaTagFirstClass + 41);
    EXPECT_EQ(state.ValueAt(-2).payload, troop.id);
    EXPECT_TRUE(state.ValueAt(-1).IsNil());
    state.SetTopIndex(-4);
    ScriptClassTags.battalion = savedTag;
}

} // namespace
