// A unit template's uses: every unit, corpse and child mesh of the template counts itself on it and
// holds one use of each of its meshes, textures and animations, so the resources stay loaded while
// anything shows them; saving and loading corpses leaves the counts where they were.
#include "child_object_fixture.h"

#include "map/g_ai_map_script.h"
#include "map/g_map_cell.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "units/bi_script.h"
#include "units/dead_script.h"
#include "units/g_child_modeled_object.h"
#include "units/g_dead_object.h"
#include "units/unit_services.h"

#include <sstream>
#include <vector>

namespace unit_test {
namespace {

// Builds one unit template with two meshes, two textures and one animation, then checks its use
// counts around everything that creates or removes an object of it. Each test takes Uses() as a
// baseline and compares later readings with Plus(start, n), where n is the number of living
// holders, so all six counts have to move together. Corpses come straight from the map, from a
// killed unit or from running saved script lines, and CorpsesAt finds those the test did not make
// itself.
class TemplateUsesTest : public ChildObjectTest {
protected:
    void SetUp() override {
        ChildObjectTest::SetUp();
        test::InstallService(unit_services, &services);
        LuaSetUp_Map(state);
        LuaSetUp_BI(state);
        LuaSetUp_Dead(state);
        Declare({"CurMap"});
        LuaPushMap(state, map.get());
        // LuaPushMap leaves the map on top of the stack, where index -1 reads it; the stack is
        // emptied afterwards so that later script calls start from a clean top.
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("CurMap")), state.ValueAt(-1));
        state.SetTopIndex(0);
        RasterState& raster = Raster();
        stand = raster.meshManager.FindOrAdd("guard-stand");
        fall = raster.meshManager.FindOrAdd("guard-fall");
        skin = raster.textureManager.FindOrAdd("guard-skin");
        mask = raster.textureManager.FindOrAdd("guard-mask");
        die = raster.animationManager.FindOrAdd("guard-die");
        guard->Meshes = {{0, stand}, {1, fall}};
        guard->Textures = {{0, skin}, {2, mask}};
        // This is the number of the mask's entry, not its place in the list: the mask stands
        // second but is found under 2.
        guard->DefaultPlayerMask = 2;
        guard->Animations = {{4, die}};
        registry.AddTemplate(guard);
    }
    void TearDown() override {
        // The map goes first, because its objects give back their uses as they are destroyed and
        // need the meshes and animations to exist until then.
        map.reset();
        test::InstallService(unit_services, nullptr);
        Raster().meshManager.DeleteAll();
        Raster().animationManager.DeleteAll();
        ChildObjectTest::TearDown();
    }
    // The template's use count, then each resource's.
    std::vector<uint32_t> Uses() const {
        return {static_cast<uint32_t>(guard->UseCount),
                stand->useCount,
                fall->useCount,
                skin->useCount,
                mask->useCount,
                die->useCount};
    }
    // Takes the counts by value, so the caller's baseline stays as it was and can be compared
    // again.
    static std::vector<uint32_t> Plus(std::vector<uint32_t> uses, uint32_t more) {
        for (uint32_t& use : uses)
            use += more;
        return uses;
    }
    GDeadObject& Corpse(float x, float y) {
        GMapObjectBase* made = map->NewDeadObject(guard.get(), index.NextObjectID(guard->Name), {x, y, 0}, 0,
                                                  {1, 0, 0}, {0, 0, 1}, 3);
        EXPECT_NE(made, nullptr);
        return *made->As<GDeadObject>();
    }
    // The dead objects of the cell under (x, y), from the list's head.
    std::vector<GDeadObject*> CorpsesAt(float x, float y) {
        std::vector<GDeadObject*> found;
        for (GMapObjectBase* object = map->CellAt(x, y).deadObjects.head; object; object = object->NextInCell)
            found.push_back(object->As<GDeadObject>());
        return found;
    }

    GUnitServicesForUnits services;
    std::shared_ptr<GUnitBITemplate> guard = std::make_shared<GUnitBITemplate>("Guard");
    GMesh *stand = nullptr, *fall = nullptr;
    GTexture *skin = nullptr, *mask = nullptr;
    GAnimation* die = nullptr;
};

TEST_F(TemplateUsesTest, CorpsesTakeOneUseOfEachResourceAndGiveItBack) {
    // The baseline need not be zero; only differences from it are tested.
    const std::vector<uint32_t> start = Uses();
    GDeadObject& first = Corpse(1000, 1000);
    EXPECT_EQ(Uses(), Plus(start, 1));
    EXPECT_EQ(first.CurMesh, stand) << "a default index of -1 settles on the first mesh";
    EXPECT_EQ(first.CurTexture, skin);
    EXPECT_EQ(first.CurAnimation, die);
    EXPECT_EQ(first.CurPlayerMask, mask);
    // UseCount rises with every holder, while InstanceCount follows living units alone, so two
    // corpses would give start + 2 and still 0.
    EXPECT_EQ(guard->InstanceCount, 0) << "corpses are not units of the template";
    GDeadObject& second = Corpse(1100, 1000);
    EXPECT_EQ(Uses(), Plus(start, 2));
    map->DeleteObject(&first);
    map->DeleteObject(&second);
    EXPECT_EQ(Uses(), start);
}

TEST_F(TemplateUsesTest, ListsChangedWhileACorpseLivesTakeBackExactlyWhatItTook) {
    GMesh* helm = Raster().meshManager.FindOrAdd("guard-helm");
    // A use held elsewhere (a render twin, say).
    Raster().meshManager.AddRef(helm);
    const std::vector<uint32_t> start = Uses();
    const uint32_t helmStart = helm->useCount;
    GDeadObject& corpse = Corpse(1000, 1000);
    // A script replaces and adds entries while the corpse lies there.
    guard->Meshes = {{0, helm}, {1, fall}, {2, stand}};
    map->DeleteObject(&corpse);
    EXPECT_EQ(Uses(), start);
    EXPECT_EQ(helm->useCount, helmStart) << "no use of an entry the corpse never took";
    // Returns the use taken by hand above.
    Raster().meshManager.Release(helm);
}

TEST_F(TemplateUsesTest, SavingAndLoadingCorpsesLeavesTheUsesWhereTheyWere) {
    const std::vector<uint32_t> start = Uses();
    for (const bool gameSave : {true, false}) {
        GDeadObject& corpse = Corpse(1000, 1000);
        // Uses are held for the template's entries, not for the mesh being shown, so switching
        // from stand to fall moves no count.
        corpse.CurMesh = fall;
        corpse.DeathPoseWaitCount = 2;
        std::ostringstream member;
        map->WriteObjectScriptHeader(1, 1, member, gameSave);
        EXPECT_EQ(Uses(), Plus(start, 1)) << "writing takes no use";
        // The original is removed before its saved lines run, so the cell holds just the loaded
        // corpse and the counts show its uses alone.
        map->DeleteObject(&corpse);
        EXPECT_EQ(Uses(), start);
        ASSERT_TRUE(Run(member.str())) << member.str() << test::CapturedErrors::Last();
        const std::vector<GDeadObject*> loaded = CorpsesAt(1000, 1000);
        ASSERT_EQ(loaded.size(), 1u) << member.str();
        ASSERT_NE(loaded[0], nullptr);
        // A game save carries the current mesh, so fall comes back. The other form leaves it out,
        // and the corpse settles on the default, stand. The wait count of 2 survives in both.
        EXPECT_EQ(loaded[0]->CurMesh, gameSave ? fall : stand) << member.str();
        EXPECT_EQ(loaded[0]->DeathPoseWaitCount, 2);
        EXPECT_EQ(Uses(), Plus(start, 1)) << "the loaded corpse holds one use, its save lines none";
        map->DeleteObject(loaded[0]);
        EXPECT_EQ(Uses(), start);
    }
}

TEST_F(TemplateUsesTest, ACorpseKeepsTheResourcesOfItsGoneUnitUntilItFadesOut) {
    const std::vector<uint32_t> start = Uses();
    GUnitBI& unit = MakeBI(*guard, 1000, 1000);
    EXPECT_EQ(guard->InstanceCount, 1);
    EXPECT_EQ(Uses(), Plus(start, 1));
    // Killing adds a corpse without removing the unit, so both hold uses at once: start + 2 until
    // the unit is deleted, then start + 1.
    unit.Kill();
    const std::vector<GDeadObject*> corpses = CorpsesAt(1000, 1000);
    ASSERT_EQ(corpses.size(), 1u) << "the unit left a corpse";
    GDeadObject& corpse = *corpses[0];
    EXPECT_EQ(Uses(), Plus(start, 2));
    map->DeleteObject(&unit);
    EXPECT_EQ(guard->InstanceCount, 0);
    EXPECT_EQ(Uses(), Plus(start, 1)) << "the corpse alone keeps every resource in use";
    // Without a mesh it makes no twin, whose own texture uses would show here too.
    corpse.CurMesh = nullptr;
    corpse.CurAnimation = nullptr;
    uint32_t hash = 0;
    int steps = 0;
    // Update returns true when the corpse has finished, but it does not remove it or give anything
    // back; that happens in DeleteObject. The limit of 300 keeps the loop from running forever.
    while (!corpse.Update(0, {}, hash) && steps < 300)
        ++steps;
    EXPECT_EQ(Uses(), Plus(start, 1)) << "until it is removed";
    map->DeleteObject(&corpse);
    EXPECT_EQ(Uses(), start);
}

TEST_F(TemplateUsesTest, ChildMeshesOfACorpseHoldTheirOwnUses) {
    const std::vector<uint32_t> start = Uses();
    GDeadObject& corpse = Corpse(1000, 1000);
    SetGlobalObject("D", corpse);
    // The child is made from the same Guard template, so it counts beside its parent: one use for
    // the corpse and one for the helm give start + 2. Deleting the parent alone has to bring back
    // both.
    ASSERT_TRUE(Run("C = D:NewChildObject('Helm', 0, {0, 0, 0}, 0, 0, 0, false, 'Guard')"))
        << test::CapturedErrors::Last();
    EXPECT_EQ(Uses(), Plus(start, 2));
    map->DeleteObject(&corpse);
    EXPECT_EQ(Uses(), start) << "the corpse's children go with it";
}

} // namespace
} // namespace unit_test
