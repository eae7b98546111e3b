// The scene commands: twins found by reference, task events and the flash, rectangle selection by
// mass-selection priority and circle collection.
#include "creatures/g_unit_creature_template.h"
#include "modeled_resources.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_modeled_twin.h"
#include "render/gfx_pick.h"
#include "render/gfx_sphere_icon.h"
#include "render_test_support.h"
#include "scenario/g_input_event.h"
#include "support/scene_view.h"
#include "units/g_unit_building.h"

#include <gtest/gtest.h>

namespace {

// Flat ground at 0, seen from (0, 300, 400) looking at (400, 300, 0) on an 800 x 600 screen.
class SceneCommands : public test::ModeledResources {
protected:
    // The base goes first because NewScene writes to the inherited staticMesh.
    void SetUp() override {
        ModeledResources::SetUp();
        NewScene();
    }

    // Replaces the scene and every twin in it, so a test can call it again between cases. Pointers
    // to earlier twins are dead afterwards.
    void NewScene() {
        scene = grids.MakeScene();
        test::LookDownAt45Degrees(scene->camera);
        staticMesh->bounds = test::BoundsOf({-1, -1, 0}, {1, 1, 1}, 0.5f, 0.5f, MeshShapeBox);
        // Starts the section bounds afresh. Tests that pick through the screen place their units
        // first and then call FinishSectionBounds, so that the bounds take in those units.
        scene->ResetSectionBounds();
    }

    // The scene owns the twin; the pointer is good until the next NewScene.
    GFXModeledObject* Unit(uint32_t id, const GMapObjectBaseTemplate* objectTemplate, uint32_t flags,
                           uint32_t player, float x, float y) {
        return PlacedTwin(*scene, id, objectTemplate, flags, player, x, y);
    }

    // Declared before the scene, which is given pointers into these arrays and so has to be
    // destroyed first.
    TestSceneGrids grids{4, 4};
    std::unique_ptr<GFXScene> scene;
    // Twins refer to their template by address, and the tests compare those addresses, so each
    // template is a single object shared by its units.
    GUnitObjectTemplate cart{"Cart"};
    GUnitCreatureTemplate archer{"Archer"};
    GUnitCreatureTemplate peasant{"Peasant"};
    GUnitBuildingTemplate barracks{"Barracks"};
};

// The cases show the fields of a reference: map, section across, section down, player, object id.
// The section is only a hint, since a twin may have moved after the text was written, so the
// sections next to it are searched too.
TEST_F(SceneCommands, FindObjectByRefSearchesTheSectionsAround) {
    GFXModeledObject* unit = Unit(7, &cart, 0, 2, 700, 700); // section (1, 1)
    Unit(8, &cart, GFXTwinFlags::Attachment, 2, 700, 700);
    auto* icon = scene->NewTwin<GFXSphereIcon>(9, nullptr, 1.0f);
    icon->PlaceInSection(*scene, 700, 700);
    struct Case {
        const char* text;
        const GFXMapObjectBase* found;
    };
    // The unit stands in section (1, 1), so hints of (0, 0) and (2, 2) still reach it, while (3,
    // 3) is two away. Player 7 finds it although player 2 owns it, but 9 and -2 are rejected as no
    // player at all, and so is a text with only four fields.
    const Case cases[] = {
        {"0,1,1,2,7", unit},    {"0,0,0,2,7", unit}, // moved one section since
        {"0,2,2,7,7", unit},    // the player field only decides whether icons are searched
        {"0,3,3,2,7", nullptr}, // two sections away
        {"1,1,1,2,7", nullptr}, // another map
        {"0,4,1,2,7", nullptr}, // past the grid
        {"0,1,1,9,7", nullptr}, // no such player
        {"0,1,1,2,8", nullptr}, // attachment twins are never named
        {"0,1,1,0,9", icon},    // player 0 finds icons
        {"0,1,1,2,9", nullptr}, {"0,1,1,-2,7", nullptr}, {"0,1,1,2", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scene->FindObjectByRef(c.text), c.found) << c.text;

    scene->AddToSelection(*unit);
    scene->AddToSelection(*scene->Section(1, 1).List(GFXTwinKind::StaticModeled).tail);
    // The twin at the tail of the section's list adds no id of its own: only 7 is selected after
    // both calls.
    EXPECT_EQ(scene->selectedObjects, std::set<uint32_t>{7});
}

// Screen points run from -1 to 1 with (0, 0) in the middle, where the camera looks at (400, 300);
// the cart stands right beside that spot. The four numbers given to CommandTask are the press
// point and the release point.
TEST_F(SceneCommands, TaskOnATwinFlashesItAndTaskOnTheGroundGivesBothPoints) {
    Unit(7, &cart, GFXTwinFlags::Targetable, 1, 405, 300);
    // Has to come after the cart is placed and before the first command that picks.
    scene->FinishSectionBounds();
    std::vector<GInputEvent> events;
    scene->CommandTask(true, events, 0, 0, 0, 0);
    EXPECT_TRUE(events.empty()) << "no selection";

    // A selection of a player at war with the cart's owner, excluding no sub-type.
    scene->selectionSummary.hasSelection = true;
    scene->selectionSummary.alliedWith[1] = false;
    scene->selectionSummary.excludeMask = 0;
    scene->CommandTask(true, events, 0, 0, 0, 0);
    // Asserted rather than expected, because the lines below read events[0] and would run past the
    // end of an empty list.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, GInputEventKind::TaskOnObject);
    ASSERT_EQ(events[0].parameters.size(), 2u);
    // The first parameter hands on the flag given to CommandTask: true here, false in the ground
    // case below.
    EXPECT_TRUE(events[0].parameters[0].boolean);
    EXPECT_EQ(events[0].parameters[1].kind, GEventValue::Kind::ObjectID);
    EXPECT_EQ(events[0].parameters[1].id, 7u);
    // The highlight is stored under the object's id; at() throws if the command made none, which
    // fails the test.
    const GFXHighlight& flash = scene->highlights.at(7);
    EXPECT_EQ(flash.colour, (std::array<float, 4>{1.0f, 1.0f, 0.3f, 1.0f}));
    EXPECT_EQ(flash.timer, 0.5f);

    // Pressed on open ground, released off the twin.
    events.clear();
    // The expected ground points come from the same screen-to-ground lookup, so the test holds for
    // whatever the camera yields and checks only that press and release are not mixed up.
    GFXTerrainHit press, release;
    scene->GetLocationUnderMouse(true, press, -0.5f, -0.2f);
    scene->GetLocationUnderMouse(true, release, 0.5f, -0.2f);
    scene->CommandTask(false, events, -0.5f, -0.2f, 0.5f, -0.2f);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, GInputEventKind::TaskToLocation);
    ASSERT_EQ(events[0].parameters.size(), 6u);
    EXPECT_FALSE(events[0].parameters[0].boolean);
    // Parameter 0 is the flag, so the numbers start at index 1: press x and y, release x and y,
    // then 0.
    const float expected[] = {press.x, press.y, release.x, release.y, 0.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(events[0].parameters[i + 1].number, expected[i]) << i;
}

// The fractions are scaled by the camera bounds: 0.25 x 2048 = 512 and 0.5 x 1024 = 512. There is
// no drag, so the one point serves as both press and release.
TEST_F(SceneCommands, TaskToPercentOfMapIsStrictlyInside) {
    scene->cameraState.boundsMin = {0, 0};
    scene->cameraState.boundsMax = {2048, 1024};
    std::vector<GInputEvent> events;
    scene->CommandTaskToPercentOfMap(false, events, 0.5f, 0.5f);
    EXPECT_TRUE(events.empty()) << "no selection";
    scene->selectionSummary.hasSelection = true;
    // Both coordinates must lie strictly between 0 and 1. The second call has a good y of 0.5 and
    // is still refused for its x of 1.
    scene->CommandTaskToPercentOfMap(true, events, 0, 0);
    scene->CommandTaskToPercentOfMap(true, events, 1, 0.5f);
    EXPECT_TRUE(events.empty()) << "on the map's edge";
    scene->CommandTaskToPercentOfMap(true, events, 0.25f, 0.5f);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, GInputEventKind::TaskToLocation);
    const float expected[] = {512, 512, 512, 512, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(events[0].parameters[i + 1].number, expected[i]) << i;
}

// The peasants' scores fit their number divided by three and rounded down: 4 give 1, 6 give 2 and
// 9 give 3, while the two archers count in full. One group wins outright; the result never mixes
// priorities.
TEST_F(SceneCommands, RectangleSelectionKeepsTheBestScoringPriority) {
    archer.MassSelectionPriority = 5;
    peasant.MassSelectionPriority = 0;
    const uint32_t creature = GFXTwinFlags::Creature | GFXTwinFlags::Selectable;
    struct Case {
        const char* name;
        int archers, peasants;
        const GMapObjectBaseTemplate* winner;
    };
    const Case cases[] = {
        {"2 archers score 2, 4 peasants 1", 2, 4, &archer},
        {"2 archers score 2, 9 peasants 3", 2, 9, &peasant},
        {"a tie keeps the higher priority", 2, 6, &archer},
    };
    for (const Case& c : cases) {
        // A fresh scene for each case, as units left from the last one would add to the scores and
        // reuse the same ids.
        NewScene();
        uint32_t id = 1;
        for (int i = 0; i < c.archers; ++i)
            Unit(id++, &archer, creature, 1, 380 + 4.0f * i, 300);
        for (int i = 0; i < c.peasants; ++i)
            Unit(id++, &peasant, creature, 1, 380 + 4.0f * i, 310);
        // Each of these four archers fails exactly one condition. They would change the outcome if
        // counted: with a third archer the second case would be a tie at 3, which the higher
        // priority wins.
        Unit(id++, &archer, creature, 2, 400, 300);                          // another player's
        Unit(id++, &archer, GFXTwinFlags::Creature, 1, 400, 290);            // not selectable
        Unit(id++, &archer, creature, 1, 1500, 1500);                        // outside the rectangle
        Unit(id++, &archer, creature | GFXTwinFlags::Detached, 1, 400, 305); // shows nothing
        scene->FinishSectionBounds();
        std::vector<GFXPickRecord> out;
        // Corners given left to right and top to bottom.
        scene->SelectFrustum(1, -0.5f, 0.5f, 0.5f, -0.5f, nullptr, out);
        ASSERT_FALSE(out.empty()) << c.name;
        for (const GFXPickRecord& record : out) {
            EXPECT_EQ(record.twin->objectTemplate, c.winner) << c.name;
            EXPECT_EQ(record.player, 1u);
        }
        // The whole winning group is returned and nothing else, so a stray archer from the four
        // above would show up here.
        EXPECT_EQ(out.size(), static_cast<size_t>(c.winner == &archer ? c.archers : c.peasants)) << c.name;
        // Collection order within the group.
        for (size_t i = 1; i < out.size(); ++i)
            EXPECT_LT(out[i - 1].objectId, out[i].objectId) << c.name;
    }
}

// With a building template given, priorities play no part: the twins of that very template are
// taken. Unit 2 drops out for its creature flag and unit 3 for its template.
TEST_F(SceneCommands, RectangleSelectionByABuildingTakesItsNonCreatureTwins) {
    const uint32_t selectable = GFXTwinFlags::Selectable;
    Unit(1, &barracks, selectable, 1, 400, 300);
    Unit(2, &barracks, selectable | GFXTwinFlags::Creature, 1, 404, 300);
    Unit(3, &archer, selectable, 1, 408, 300);
    Unit(4, &barracks, selectable, 1, 412, 300);
    scene->FinishSectionBounds();
    std::vector<GFXPickRecord> out;
    // The corners are given in the opposite order to the test above; the rectangle is the same
    // whichever corner comes first.
    scene->SelectFrustum(1, 0.5f, -0.5f, -0.5f, 0.5f, &barracks, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].objectId, 1u);
    EXPECT_EQ(out[1].objectId, 4u);
    // Emptied by hand, so the next check does not depend on whether the call clears the list
    // itself.
    out.clear();
    scene->SelectFrustum(1, 0.9f, 0.9f, 0.95f, 0.95f, nullptr, out);
    EXPECT_TRUE(out.empty());
}

// Player -1 stands for any player. The circle includes its edge: unit 5 at distance 40 is in and
// unit 3 at 41 is out. Units 2 and 5 lie past x = 512, so more than the centre's own section has
// to be searched.
TEST_F(SceneCommands, CircleCollectionByPlayerTemplateAndDistance) {
    Unit(1, &cart, 0, 1, 500, 500);
    Unit(2, &cart, 0, 2, 530, 500);
    Unit(3, &cart, 0, 1, 500, 541);   // just outside 40
    Unit(4, &archer, 0, 1, 510, 510); // not in the set
    Unit(5, &cart, 0, 1, 540, 500);   // exactly on the circle, in the next section
    std::vector<GFXMapObjectBase*> out;
    scene->CollectTwinsInCircle(-1, {&cart}, out, 500, 500, 40);
    std::vector<uint32_t> ids;
    for (const GFXMapObjectBase* twin : out)
        ids.push_back(twin->objectId);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 5}));
    out.clear();
    // Asking for player 1 drops unit 2, and adding the archer's template lets in unit 4, about 14
    // from the centre.
    scene->CollectTwinsInCircle(1, {&cart, &archer}, out, 500, 500, 40);
    ids.clear();
    for (const GFXMapObjectBase* twin : out)
        ids.push_back(twin->objectId);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 4, 5}));
}

} // namespace
