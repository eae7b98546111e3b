// The projectile script classes: template defaults and conversions, the write-only hittable tables,
// the object members (resources, player lists), CheckHit's threshold and SetAge.
#include "objects_test_support.h"

#include "map/g_unit_services.h"
#include "objects/g_child_text_object.h"
#include "objects/g_projectile_object.h"
#include "objects/map_object_script_members.h"
#include "objects/projectile_script.h"
#include "raster/g_mesh.h"
#include "support/installed_service.h"
#include "support/map_unit_services.h"

namespace objects_test {
namespace {

// Only a BI gets a defence value, which is 10. For any other kind the false return tells the hit
// roll that there is nothing to roll against.
class DefenceServices : public test::MapUnitServices {
public:
    bool ProjectileDefence(const GMapObjectBase& target, int32_t& defence) override {
        if (!target.Is(GObjectKind::BI)) return false;
        defence = 10;
        return true;
    }
};

class ProjectileScript : public ObjectsTest {
protected:
    // The script classes are set up before the first script runs, because that script already
    // calls the template constructor. The template is then fetched from the registry, and the
    // fixture keeps only a plain pointer to it.
    void SetUp() override {
        ObjectsTest::SetUp();
        test::InstallService(unit_services, &services);
        LuaSetUp_MapObjectBase(state);
        LuaSetUp_Projectile(state);
        DeclareGlobals({"T", "P", "a", "b", "c"});
        ASSERT_TRUE(Run("T = NewProjectileObjectTemplate('Bolt')"));
        bolt = dynamic_cast<GProjectileObjectTemplate*>(registry.FindTemplate("Bolt"));
        ASSERT_NE(bolt, nullptr);
    }
    // Objects refer to their template, so the map is emptied before the registry drops its
    // templates. The service stays installed until both are done.
    void TearDown() override {
        map.reset();
        registry.ResetTemplates();
        test::InstallService(unit_services, nullptr);
        ObjectsTest::TearDown();
    }
    // Gives the error text, or an empty string when the script ran. Comparing the result as not
    // equal to an empty string therefore means that the script must raise.
    std::string Fails(const std::string& text) {
        if (state.DoString(text.c_str(), "test") == 0) return "";
        return LastError();
    }
    // Makes a projectile at (100, 100) and binds it to the script global P, replacing an earlier
    // P. The reference is valid until the map deletes the object.
    GProjectileObject& MakeProjectile(int32_t player = 2) {
        GMapObjectBase* object =
            map->NewObject(state, bolt, 0, {100, 100, 0}, 10.0f, {1, 0, 0}, {0, 0, 1}, player);
        object->PushToScript(state);
        state.Globals().Set(LuaValue::String(state.global->NewStringFromText("P")), state.ValueAt(-1));
        state.SetTopIndex(-1);
        return *object->As<GProjectileObject>();
    }

    DefenceServices services;
    GProjectileObjectTemplate* bolt = nullptr;
};

TEST_F(ProjectileScript, TemplateDefaultsAndConversions) {
    ASSERT_TRUE(Run("a = T.Speed b = T.Gravity c = T.MaxErrorFactor"));
    EXPECT_EQ(Global("a"), "350");
    EXPECT_EQ(Global("b"), "70");
    EXPECT_EQ(Global("c"), "0.01");
    EXPECT_EQ(bolt->MaxAdjustAngle, 10.0f);
    EXPECT_NE(Fails("a = T.HittableEnemyTypes"), "") << "the tables are write-only";
    // The flag follows the script language's own truth rule: only nil and false are false, so the
    // number 0 switches it on.
    ASSERT_TRUE(Run("T.UseBiggerAngle = 0"));
    EXPECT_TRUE(bolt->UseBiggerAngle);
    // A text that is no number is not refused for Speed but read as 0.
    ASSERT_TRUE(Run("T.UseBiggerAngle = nil T.Speed = 'fast'"));
    EXPECT_FALSE(bolt->UseBiggerAngle);
    EXPECT_EQ(bolt->Speed, 0.0f);
    ASSERT_TRUE(Run("T.HittableEnemyTypes = {'all except', 3}"));
    EXPECT_TRUE(bolt->HittableEnemyTypes.AllExcept);
    EXPECT_NE(Fails("T.HittableAlliedTypes = {true}").find("Bad type given to HittableTable"),
              std::string::npos);
    EXPECT_NE(Fails("T.HittableAlliedTypes = 5").find("Bad type given to HittableTable"), std::string::npos)
        << "a non-table is refused";
    // Assigning nil is the way to remove a handler, and it leaves the reference empty.
    ASSERT_TRUE(Run("T.OnHit = function() end a = T.OnHit ~= nil T.OnHit = nil"));
    EXPECT_TRUE(bolt->OnHit.IsEmpty());
    // The name differs from the existing 'Bolt' only in letter case, which is enough to be refused
    // as taken.
    EXPECT_NE(Fails("NewProjectileObjectTemplate('bolt')"), "");
    EXPECT_NE(Fails("NewProjectileObjectTemplate(1)").find("String"), std::string::npos);
    EXPECT_NE(Fails("a = T.Bogus").find("ProjectileObjectTemplate has no member named"), std::string::npos);
}

TEST_F(ProjectileScript, ObjectMembersAndPlayerLists) {
    GProjectileObject& p = MakeProjectile(2);
    // HitRating is a whole number, so 7.9 is cut to 7 and not rounded to 8.
    ASSERT_TRUE(Run("a = P.Name P.HitRating = 7.9 P.Gravity = 3 P.InitialVelocity = {1, 2, 3}"));
    EXPECT_EQ(Global("a"), "Bolt");
    EXPECT_EQ(p.HitRating, 7);
    EXPECT_EQ(p.Gravity, 3.0f);
    EXPECT_EQ(p.InitialVelocity, (GVector3{1, 2, 3}));
    EXPECT_NE(Fails("P.PrevAnimation = 4").find("PrevAnimation"), std::string::npos);
    EXPECT_NE(Fails("P.Name = 'x'"), "");
    GMapCell& cell = *p.CurrentCell;
    // Setting the player also moves the projectile from the cell's list for slot 2 to the one for
    // slot 5. Without the move it would stay listed under its old owner.
    ASSERT_TRUE(Run("P.Player = 5"));
    EXPECT_EQ(ListIds(cell.players[5].projectiles), std::vector<uint32_t>{p.ID});
    EXPECT_TRUE(ListIds(cell.players[2].projectiles).empty());
    // A number past the last slot is brought down to 8, so it cannot index outside the cell's
    // lists.
    ASSERT_TRUE(Run("P.Player = 40"));
    EXPECT_EQ(p.Player, 8) << "slots stay inside the cell's nine lists";
    // SetAge works the position out from the start point: after 2 seconds at velocity (1, 2) the
    // projectile is at (102, 104).
    ASSERT_TRUE(Run("P:SetAge(8)"));
    EXPECT_EQ(p.AgeStep, 8);
    EXPECT_FLOAT_EQ(p.x, 100.0f + 1.0f * 2.0f) << "8 steps are 2 seconds of the velocity set above";
    EXPECT_FLOAT_EQ(p.y, 100.0f + 2.0f * 2.0f);
    EXPECT_NE(Fails("P:SetAge('x')").find("Number"), std::string::npos);
    // Called with a dot, the 8 takes the place of the object, so the error names the class that
    // was wanted.
    EXPECT_NE(Fails("P.SetAge(8)").find("ProjectileObject"), std::string::npos);
    // Both values are fetched while the projectile lives, since they stay tied to it. After the
    // deletion, reading a coordinate of either has to raise.
    ASSERT_TRUE(Run("b = P.InitialVelocity c = P.Scale"));
    map->DeleteObject(&p);
    EXPECT_NE(Fails("a = P.Gravity").find("Attempt to access Projectile that no longer exists"),
              std::string::npos);
    EXPECT_NE(Fails("a = b.x"), "")
        << "a Point3D of a gone projectile raises instead of reading freed memory";
    EXPECT_NE(Fails("a = c.y"), "");
}

// The generic projectile is built in: no unit script creates it here, and looking it up by name
// gives the same template the registry hands out directly.
TEST_F(ProjectileScript, RegistryBuildsTheGenericProjectile) {
    registry.LoadTemplates();
    GMapObjectBaseTemplate* generic = registry.FindTemplate("Projectile-Generic");
    ASSERT_NE(generic, nullptr);
    EXPECT_TRUE(generic->Is(GObjectKind::Projectile));
    EXPECT_EQ(generic, registry.ProjectileTemplate().get());
}

TEST_F(ProjectileScript, HitRollThreshold) {
    GProjectileObject& p = MakeProjectile();
    p.HitRating = 10;
    auto* unit = new TestObject(*map, *templ, 900, {300, 300, 0}, 0, {1, 0, 0}, {0, 0, 1}, GObjectKind::BI);
    unit->LinkToCell(*unit->CurrentCell);
    int hits = 0;
    for (uint32_t seed = 0; seed < 32; ++seed) {
        // Seeds whose next draw covers every roll.
        uint32_t probe = seed;
        // The draw advances the copy, so the test learns the roll that the projectile will make
        // from the same seed. With a rating of 10 against a defence of 10, rolls 16 to 31 of 0 to
        // 31 hit, which is half of them.
        const uint32_t roll = RandomIntInRange(probe, 0, 31);
        p.Random = seed;
        const bool hit = ProjectileHitRoll(p, *unit, 0, 0);
        EXPECT_EQ(hit, roll >= 16) << "roll " << roll;
        hits += hit;
    }
    // Makes sure that the seeds tried include at least one hit, so the comparison above was not
    // met by misses alone.
    EXPECT_GT(hits, 0);
    p.Random = 1;
    // The projectile is used as its own target. It is refused before the random state is touched,
    // which keeps the sequence of later draws unchanged.
    EXPECT_FALSE(ProjectileHitRoll(p, p, 0, 0)) << "a projectile is no BI";
    EXPECT_EQ(p.Random, 1u) << "no roll is drawn for a target that is no BI";
    EXPECT_NE(Fails("P:CheckHit(P, 0)"), "") << "three arguments";
}

TEST_F(ProjectileScript, ChildrenAreMadeFoundAndDestroyedOnTheProjectile) {
    LuaSetUp_ChildText(state);
    ASSERT_TRUE(registry.AddTemplate(std::make_shared<GTextObjectTemplate>("Label")));
    GProjectileObject& p = MakeProjectile();
    ASSERT_TRUE(Run("a = P:NewChildObject('tag', 3, {1, 2, 3}, 90, 0, 0, false, 'Label')"));
    ASSERT_EQ(p.ChildList.Count(), 1u);
    const GChildMapObjectBase& child = *p.ChildList.Head();
    EXPECT_EQ(child.UserValue, 3);
    EXPECT_EQ(child.Position, (GVector3{1, 2, 3}));
    EXPECT_EQ(child.Parent, &p);
    ASSERT_TRUE(
        Run("b = P:GetChildObject('tag') == a and 1 or 0 c = P:GetChildObject('none') == nil and 1 or 0"));
    EXPECT_EQ(Global("b"), "1");
    EXPECT_EQ(Global("c"), "1");
    // A saved child keeps the ID its four bytes give.
    ASSERT_TRUE(Run("a = P:NewChildObjectSaved(nil, 44, 1, 0, 0, 7, 4, 5, 6, 0, 0, 0, false, 'Label')"));
    ASSERT_EQ(p.ChildList.Count(), 2u);
    EXPECT_EQ(p.ChildList.Tail()->ID, 300u);
    EXPECT_EQ(p.ChildList.Tail()->Position, (GVector3{4, 5, 6}));
    EXPECT_NE(Fails("P:NewChildObject('x', 0, {0, 0, 0}, 0, 0, 0, false, 'Nope')")
                  .find("Map Object Template not found \"Nope\""),
              std::string::npos);
    EXPECT_NE(Fails("P.GetChildObject(nil)").find("ProjectileObject"), std::string::npos);
    EXPECT_NE(Fails("P:GetChildObject()").find("Incorrect number of paramters"), std::string::npos);
    // None of the failed calls above may leave a half-made child in the list.
    EXPECT_EQ(p.ChildList.Count(), 2u);
    ASSERT_TRUE(Run("a = P:DestroyChildObject('tag') and 1 or 0 b = P:DestroyChildObject('tag') and 1 or 0"));
    EXPECT_EQ(Global("a"), "1");
    EXPECT_EQ(Global("b"), "0");
    // One child is left after the removal, and the loop from 2 to 50 adds 49, which fills the list
    // to its limit of 50. The next call must be refused.
    ASSERT_TRUE(Run("for i = 2, 50 do P:NewChildObject(nil, i, {0, 0, 0}, 0, 0, 0, false, 'Label') end"));
    EXPECT_EQ(p.ChildList.Count(), 50u);
    EXPECT_NE(Fails("P:NewChildObject(nil, 0, {0, 0, 0}, 0, 0, 0, false, 'Label')")
                  .find("Object can't have more then 50 child objects limit has already been reached"),
              std::string::npos);
    map->DeleteObject(&p);
}

TEST_F(ProjectileScript, ChildrenRideOnTheTwinOfAProjectileWithAStaticMesh) {
    LuaSetUp_ChildText(state);
    ASSERT_TRUE(registry.AddTemplate(std::make_shared<GTextObjectTemplate>("Label")));
    GProjectileObject& p = MakeProjectile();
    ASSERT_TRUE(Run("a = P:NewChildObject('tag', 0, {0, 0, 4}, 0, 0, 0, false, 'Label')"));
    // The cast holds because the only child was made from a text template.
    const auto& label = static_cast<const GChildTextObject&>(*p.ChildList.Head());
    uint32_t hash = 0;
    // Without a mesh the projectile draws nothing, and neither does its child.
    EXPECT_FALSE(p.Update(1, {}, hash));
    EXPECT_EQ(label.Twin(1), nullptr);
    // With loading deferred, the mesh can be added by name without its file being read at once.
    Raster().meshManager.SetDeferred(true);
    GMesh* mesh = Raster().meshManager.FindOrAdd("arrow");
    // The projectile holds one use, which it gives back when it goes.
    Raster().meshManager.AddRef(mesh);
    p.CurMesh = mesh;
    EXPECT_FALSE(p.Update(1, {}, hash));
    ASSERT_NE(label.Twin(1), nullptr);
    EXPECT_FALSE(label.Twin(1)->flags & GTextTwinRecord::Detached);
    // An animated mesh is not drawn: the child's twin is detached with the projectile's.
    mesh->animated = true;
    EXPECT_FALSE(p.Update(1, {}, hash));
    EXPECT_TRUE(label.Twin(1)->flags & GTextTwinRecord::Detached);
    mesh->animated = false;
    // The projectile gives back its use of the mesh when it is deleted, so it has to go before the
    // manager deletes its meshes.
    map->DeleteObject(&p);
    Raster().meshManager.SetDeferred(false);
    Raster().meshManager.DeleteAll();
}

} // namespace
} // namespace objects_test
