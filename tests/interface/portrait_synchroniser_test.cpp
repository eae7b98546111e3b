// The portrait synchroniser: a BI template's entries chosen by the record's indices, from a template
// name or from the unit a selection link designates, and a portrait of the interface's GUI that
// follows its unit through the per-step synchronisation until the unit is deleted.
#include "../scenario/scenario_fixture.h"

#include "gui/gui_manager.h"
#include "gui/gui_portrait.h"
#include "gui/gui_window.h"
#include "interface/g_interface.h"
#include "interface/g_interface_requests.h"
#include "interface/portrait_synchroniser.h"
#include "interface_fixture.h"
#include "map/g_ai_map.h"
#include "objects/g_template_registry.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/g_texture.h"
#include "scenario/g_player.h"
#include "support/installed_service.h"
#include "units/g_unit_bi.h"
#include "units/g_unit_bi_template.h"
#include "userdata/user_folder.h"

#include <filesystem>
#include <optional>

namespace {

// Follows template entries into portrait records, first by calling the synchroniser directly and
// then through a whole interface step. The Knight template maps small indices to meshes,
// animations and textures that are plain members of the fixture, so every expected result can be
// compared by address. The template only borrows these members, which makes the order of TearDown
// matter: users of the entries go first, then the template's tables are emptied, then the registry
// is handed back.
class PortraitSynchroniserTest : public test::ScenarioFixture {
protected:
    void SetUp() override {
        ScenarioFixture::SetUp();
        // Makes the fixture's registry the one found through template_registry until lentRegistry_
        // is reset. Template lookups by name depend on it.
        lentRegistry_.emplace(template_registry, &registry);
        knight->Meshes = {{1, &footMesh}, {2, &horseMesh}};
        knight->DefaultMesh = 1;
        knight->Animations = {{3, &walk}};
        knight->DefaultAnimation = 3;
        // Player masks and overlays are looked up in this same table. The three defaults differ,
        // so a mixed-up field shows at once.
        knight->Textures = {{1, &skin}, {2, &mask}, {3, &overlay}};
        knight->DefaultTexture = 1;
        knight->DefaultPlayerMask = 2;
        knight->DefaultOverlay = 3;
        knight->PortraitAnimationSpeed = 0.5f;
        ASSERT_TRUE(registry.AddTemplate(knight));
        // Rock is registered but is no GUnitBITemplate, for the case where a name is found and
        // still gives no portrait.
        ASSERT_TRUE(registry.AddTemplate(std::make_shared<GUnitObjectTemplate>("Rock")));
        scenario->CreateNew("Field", 160, 160);
        // Borrowed from the scenario, so it must not be used after DropScenario.
        map = scenario->Maps().Current();
    }
    void TearDown() override {
        // The portraits and units must let go of their meshes and textures while those still
        // exist.
        ui.reset();
        DropScenario();
        // The entries were never counted by the template: it must not give them back.
        knight->Meshes.clear();
        knight->Animations.clear();
        knight->Textures.clear();
        lentRegistry_.reset();
        ScenarioFixture::TearDown();
    }
    GUnitBI& Make(int32_t owner) {
        // The cast holds because the knight is a BI template. The map owns the unit, so the
        // reference ends with DeleteObject.
        return *static_cast<GUnitBI*>(
            map->NewObject(state, knight.get(), 0, {1000, 1000, 0}, 0, {1, 0, 0}, {0, 0, 1}, owner));
    }
    GPlayer& Local() { return *scenario->Player(1); }

    GTemplateRegistry registry;
    std::shared_ptr<GUnitBITemplate> knight = std::make_shared<GUnitBITemplate>("Knight");
    // Declared after knight and therefore destroyed before it, which is why the template's tables
    // must be empty by the end of TearDown.
    GMesh footMesh{9201, "foot"};
    GMesh horseMesh{9202, "horse"};
    GAnimation walk{9203, "walk"};
    GTexture skin{9204, "skin"};
    GTexture mask{9205, "mask"};
    GTexture overlay{9206, "overlay"};
    GAIMap* map = nullptr;
    std::unique_ptr<GInterface> ui;

private:
    // Declared last so that it is destroyed before the registry it lends, even if TearDown did not
    // get that far.
    std::optional<test::LentService<GTemplateRegistry>> lentRegistry_;
};

TEST_F(PortraitSynchroniserTest, ATemplateGivesTheEntriesItsIndicesChoose) {
    CPortrait_Syncronizer portraits(Local());
    // An index below 1 means the template's default: mask 0 becomes DefaultPlayerMask 2 and gives
    // mask. An index of 1 or more is looked up as it is, and when it is absent, like mesh 5, the
    // result is null and not the default.
    const struct {
        const char* name;
        int32_t mesh, animation, texture, playerMask, overlay;
        GMesh* expectedMesh;
        GAnimation* expectedAnimation;
        GTexture* expectedTexture;
        GTexture* expectedMask;
        GTexture* expectedOverlay;
    } cases[] = {
        {"defaults below 1", -1, 0, -1, 0, -1, &footMesh, &walk, &skin, &mask, &overlay},
        {"chosen entries", 2, 3, 3, 1, 2, &horseMesh, &walk, &overlay, &skin, &mask},
        {"missing entries", 5, 1, 9, 4, 7, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        GUIPortraitData record;
        record.MeshIndex = c.mesh, record.AnimationIndex = c.animation, record.TextureIndex = c.texture;
        record.PlayerMaskIndex = c.playerMask, record.OverlayIndex = c.overlay;
        // A value that differs from the expected 1, to prove that filling from a template
        // overwrites the transparency.
        record.alphaLevel = 0.25f;
        // The template is registered as "Knight", so this also shows that the lookup ignores case.
        portraits.FillFromTemplate("knight", record);
        EXPECT_EQ(record.mesh, c.expectedMesh) << c.name;
        EXPECT_EQ(record.animation, c.expectedAnimation) << c.name;
        EXPECT_EQ(record.texture, c.expectedTexture) << c.name;
        EXPECT_EQ(record.playerMask, c.expectedMask) << c.name;
        EXPECT_EQ(record.overlay, c.expectedOverlay) << c.name;
        EXPECT_EQ(record.animationSpeed, 0.5f) << c.name;
        EXPECT_EQ(record.playerColourIndex, 1) << c.name;
        EXPECT_EQ(record.alphaLevel, 1.0f) << c.name;
    }
    // No template of that name, or one that is no BI template: the record stays as it came.
    for (const char* name : {"Ghost", "Rock", ""}) {
        GUIPortraitData record;
        record.alphaLevel = 0.25f;
        portraits.FillFromTemplate(name, record);
        EXPECT_EQ(record.mesh, nullptr) << name;
        EXPECT_EQ(record.alphaLevel, 0.25f) << name;
        EXPECT_EQ(record.playerColourIndex, 0) << name;
    }
}

TEST_F(PortraitSynchroniserTest, AUnitLinkGivesItsTemplateItsOwnerAndItsTransparency) {
    GUnitBI& unit = Make(1);
    unit.Transparency = 0.75f;
    Local().selection.entries.emplace_back(&unit, nullptr);
    CPortrait_Syncronizer portraits(Local());
    // With one unit selected, only link 1 designates a unit. The others leave the new record as it
    // was made, including 1001, which lies in the range of the groups.
    for (const int32_t link : {0, 2, -1, 1001}) {
        GUIPortraitData record;
        portraits.FillFromUnit(link, record);
        EXPECT_EQ(record.mesh, nullptr) << link;
        EXPECT_EQ(record.alphaLevel, 1.0f) << link;
    }
    GUIPortraitData record;
    record.MeshIndex = 2;
    portraits.FillFromUnit(1, record);
    EXPECT_EQ(record.mesh, &horseMesh);
    EXPECT_EQ(record.texture, &skin);
    EXPECT_EQ(record.playerColourIndex, 1);
    // The unit's own transparency replaces the 1 that the template alone would give.
    EXPECT_EQ(record.alphaLevel, 0.75f);
}

TEST_F(PortraitSynchroniserTest, AShownPortraitEmptiesAtTheStepAfterItsUnitIsDeleted) {
    std::filesystem::create_directories("user");
    *user_folder = "user";
    ui = std::make_unique<GInterface>("", "", std::make_shared<test::NamingHooks>());
    GUIWindowLayout layout;
    layout.placement.width = 100, layout.placement.height = 100;
    GUIWindow& window = ui->gui->RegisterWindow(0, std::make_unique<GUIWindow>(*ui->gui, std::move(layout)));
    GUIPlacement placement;
    placement.width = 64, placement.height = 64;
    auto& portrait =
        static_cast<GUIPortrait&>(window.AddControl(std::make_unique<GUIPortrait>(window, placement)));
    portrait.UnitLinkedTo = 1;

    GUnitBI& unit = Make(1);
    Local().selection.entries.emplace_back(&unit, nullptr);
    GInterfaceRequests box;
    GInterfaceStep step;
    step.stepCount = 40;
    step.player = &Local();
    step.mainState = &state;
    // Taken after the unit was made, so that the difference below is the portrait's use alone.
    const uint32_t usesBefore = footMesh.useCount;
    ui->SyncInterfaceData(step, box);
    EXPECT_EQ(portrait.Mesh(), &footMesh);
    EXPECT_EQ(portrait.Animation(), &walk);
    EXPECT_EQ(portrait.PlayerMask(), &mask);
    EXPECT_EQ(footMesh.useCount, usesBefore + 1);

    // The test leaves the selection alone here; the next step has to notice by itself that link 1
    // no longer leads to a unit.
    map->DeleteObject(&unit);
    ui->SyncInterfaceData(step, box);
    EXPECT_EQ(portrait.Mesh(), nullptr);
    EXPECT_EQ(portrait.Overlay(), nullptr);
    EXPECT_EQ(footMesh.useCount, 0u) << "neither the unit nor the portrait holds a use";
}

} // namespace
