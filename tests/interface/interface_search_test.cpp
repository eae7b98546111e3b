// The circle searches of the interface state over the modeled twins and hidden markers of the drawn
// scene.
#include "interface_scene_fixture.h"

#include "objects/g_template_registry.h"
#include "render/gfx_modeled_object.h"
#include "support/installed_service.h"
#include "units/g_unit_object_template.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Runs the two circle searches over twins and hidden markers placed in the drawn scene and
// compares the resulting stack as one line of text. SetUp lends out a registry with three
// templates, whose names serve as filters in the calls. Twin places objects made from those
// templates, and Search runs a call and prints its hits in popping order. The registry stays lent
// until TearDown, which ends the loan before the scenario goes.
class InterfaceSearchTest : public test::InterfaceSceneFixture {
protected:
    void SetUp() override {
        InterfaceSceneFixture::SetUp();
        lentRegistry_.emplace(template_registry, &registry);
        // The order here fixes the templateIndex that Twin takes: 0 is Archer, 1 Knight, 2 Flag.
        for (const char* name : {"Archer", "Knight", "Flag"}) {
            auto made = std::make_shared<GUnitObjectTemplate>(name);
            templates.push_back(made);
            ASSERT_TRUE(registry.AddTemplate(made));
        }
        ASSERT_TRUE(Run("DeclareGlobal('Found', 0)"));
    }
    void TearDown() override {
        lentRegistry_.reset();
        InterfaceSceneFixture::TearDown();
    }
    // A twin of the template at (x, y, z) for the player.
    GFXModeledObject& Twin(int templateIndex, float x, float y, uint32_t player = 1, float z = 0.0f) {
        auto* twin = scene->NewTwin<GFXModeledObject>(++lastId, templates[templateIndex].get(), 100.0f);
        // The translation is the last element of each matrix row, hence the indices 3, 7 and 11.
        // It has to agree with the position given to PlaceInSection below.
        twin->matrix[3] = x;
        twin->matrix[7] = y;
        twin->matrix[11] = z;
        twin->playerIndex = player;
        twin->PlaceInSection(*scene, x, y);
        return *twin;
    }
    // "count:" then each hit from the highest key down (the order of popping) as "name@x,y".
    std::string Search(const std::string& call) {
        // A failed call returns text that matches no expected result, so the Lua error shows up in
        // the assertion message.
        if (!Run("Found = " + call)) return "<failed> " + LastError();
        const LuaTable& stack = *ui->global->Table(Global("Found").payload);
        // The stack keeps its size under "_last" and its hits under the keys 1 to that size.
        const int count =
            static_cast<int>(stack.Get(LuaValue::String(ui->global->NewStringFromText("_last"))).AsNumber());
        std::string text = std::to_string(count) + ":";
        for (int key = count; key >= 1; --key) {
            const LuaTable& hit = *ui->global->Table(stack.GetInt(key).payload);
            char at[64];
            // Whole coordinates print without decimals and each hit ends in a space, which the
            // expected strings repeat; an empty stack gives just "0:".
            std::snprintf(at, sizeof at, "@%g,%g ", hit.GetInt(2).AsNumber(), hit.GetInt(3).AsNumber());
            text += Text(hit.GetInt(1)) + at;
        }
        return text;
    }

    GTemplateRegistry registry;
    std::optional<test::LentService<GTemplateRegistry>> lentRegistry_;
    std::vector<std::shared_ptr<GUnitObjectTemplate>> templates;
    uint32_t lastId = 0;
};

TEST_F(InterfaceSearchTest, HitsComeInCollectionOrderOrNearestFirst) {
    // The distances from (1300, 1300) are 30, 10, 20, 1 and 5, so creation order and nearest-first
    // order differ. The last twin belongs to player 2 and turns up only when the player is -1.
    Twin(0, 1330, 1300);
    Twin(0, 1310, 1300);
    Twin(0, 1300, 1320);
    Twin(1, 1301, 1300);
    Twin(0, 1305, 1300, 2);
    // Without a filter name nothing is found, even for any player. Names may come as separate
    // arguments or in one table with the same result. Radius 12 keeps the distances 1 and 10 and
    // drops 20.
    const struct {
        const char* call;
        const char* found;
    } cases[] = {
        {"SearchCircle({1300, 1300, 0}, 50, -1)", "0:"},
        {"SearchCircle({1300, 1300, 0}, 50, 1, 'Archer')",
         "3:Archer@1330,1300 Archer@1310,1300 Archer@1300,1320 "},
        {"SearchCircleSorted({1300, 1300, 0}, 50, 1, 'Archer')",
         "3:Archer@1310,1300 Archer@1300,1320 Archer@1330,1300 "},
        {"SearchCircleSorted({1300, 1300, 0}, 50, -1, 'Archer')",
         "4:Archer@1305,1300 Archer@1310,1300 Archer@1300,1320 Archer@1330,1300 "},
        {"SearchCircleSorted({1300, 1300, 0}, 12, 1, {'Archer', 'Knight'})",
         "2:Knight@1301,1300 Archer@1310,1300 "},
        {"SearchCircleSorted({1300, 1300, 0}, 12, 1, 'Archer', 'Knight')",
         "2:Knight@1301,1300 Archer@1310,1300 "},
        // A twin exactly on the circle is inside; a name of no template adds nothing.
        {"SearchCircle({1300, 1300, 0}, 30, 1, 'Archer', 'NoSuchTemplate')",
         "3:Archer@1330,1300 Archer@1310,1300 Archer@1300,1320 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Search(c.call), c.found) << c.call;
}

TEST_F(InterfaceSearchTest, HitTablesCarryPositionFacingAndFootprint) {
    GFXModeledObject& twin = Twin(0, 600, 700, 1, 12.0f);
    // Turned to face +y.
    twin.matrix[0] = 0.0f;
    // The facing is read from the first matrix column, here (0, 3); it has to be normalised to
    // come out as (0, 1).
    twin.matrix[4] = 3.0f;
    twin.scale = {2.0f, 3.0f, 1.0f};
    templates[0]->CollisionRadius = 5.0f;
    // A marker exactly on the circle is outside.
    scene->hiddenMarkers.push_back({77, templates[2].get(), 610.0f, 700.0f});
    // This marker is 20 units away, equal to the radius, and is left out, though a twin at such a
    // distance would count; the one at 610 is 10 away.
    scene->hiddenMarkers.push_back({78, templates[2].get(), 620.0f, 700.0f});
    ASSERT_EQ(Search("SearchCircle({600, 700, 0}, 20, 1, 'Archer', 'Flag')"),
              "2:Archer@600,700 Flag@610,700 ");
    // Three fields are packed into one number: height 12 and facing (0, 1) give 12000 + 0 + 10.
    // Popping starts at the highest key, so the twin listed first is Found[2].
    ASSERT_TRUE(Run("local t = Found[2] Value = t[4] * 1000 + t[5] * 100 + t[6] * 10 Other = t[7]"))
        << LastError();
    EXPECT_EQ(Number("Value"), 12000.0f + 10.0f);
    // The footprint is the template's collision radius times the scale's largest component, 5 * 3.
    EXPECT_EQ(Number("Other"), 15.0f);
    // A marker has height 0 and the fixed facing (1, 0), so the sum is 700 + 0 + 100 + 0, and it
    // has no seventh field.
    ASSERT_TRUE(Run("local t = Found[1] Value = t[3] + t[4] * 1000 + t[5] * 100 + t[6] * 10 Other = t[7]"))
        << LastError();
    EXPECT_EQ(Number("Value"), 700.0f + 100.0f);
    EXPECT_TRUE(Global("Other").IsNil());
}

TEST_F(InterfaceSearchTest, BadArgumentsRaiseTheirMessages) {
    // Both searches report bad values under the same function name. Those messages call the radius
    // the 1st parameter, while the type messages count the centre too and call it parameter 2.
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"SearchCircle({0, 0, 0}, 0, 1, 'Archer')",
         "SearchCircle_Sorted got bad Radius (1st parameter) wants number greater then zero"},
        {"SearchCircleSorted({0, 0, 0}, 5, 9)",
         "SearchCircle_Sorted got bad Player (2nd parameter) wants 0-9 or -1 for any player"},
        {"SearchCircle({0, 0, 0}, 5, -2)",
         "SearchCircle_Sorted got bad Player (2nd parameter) wants 0-9 or -1 for any player"},
        {"SearchCircle({0, 0, 0}, 5)", "Incorrect number of paramters wanted atleast 3 got 2"},
        {"SearchCircle({0, 0, 0}, 'far', 1)", "Paramter 2 incorrect type wanted Number got String"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Run(c.call)) << c.call;
        EXPECT_TRUE(LastErrorIs(c.message)) << c.call;
    }
}

TEST_F(InterfaceSearchTest, WithoutAScenarioTheSearchGivesAnEmptyStack) {
    Twin(0, 1300, 1300);
    // Only the slot for the running scenario is emptied; the fixture's own pointer keeps the scene
    // and the twin alive, so the twin exists but is not found.
    RunningFrameScenario().reset();
    // Not the last argument passed back: an empty stack whatever the filters are.
    EXPECT_EQ(Search("SearchCircle({1300, 1300, 0}, 50, -1, 'Archer')"), "0:");
    EXPECT_EQ(Search("SearchCircleSorted({1300, 1300, 0}, 50, -1, {'Archer', 'Knight'})"), "0:");
    // The empty result still has its pop method and gives nil, so a script can loop over it
    // without a special case.
    ASSERT_TRUE(Run("Found = SearchCircle({1300, 1300, 0}, 50, -1, 'Archer'):pop()")) << LastError();
    EXPECT_TRUE(Global("Found").IsNil());
    // The argument types are still checked.
    EXPECT_FALSE(Run("SearchCircle({1300, 1300, 0}, 'far', 1)"));
    EXPECT_TRUE(LastErrorIs("Paramter 2 incorrect type wanted Number got String"));
}

} // namespace
