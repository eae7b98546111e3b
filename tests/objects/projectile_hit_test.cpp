// Projectile hits: the nearest unit over players, cells and lists with ties to the lower object ID,
// the hittable tables and their script form, the terrain test and the handling of a hit.
#include "objects_test_support.h"

#include "map/g_unit_services.h"
#include "objects/g_projectile_object.h"
#include "objects/projectile_hits.h"
#include "support/installed_service.h"
#include "support/map_unit_services.h"

#include <algorithm>
#include <cmath>

namespace objects_test {
namespace {

// Units are domes of radius 10 and height 20; player 2 owns the projectiles and is the enemy of
// every other player.
class HitServices : public test::MapUnitServices {
public:
    // The same dome is given for whatever object is asked about, so which unit a shot finds
    // depends on position, owner, tables and ID, not on differing shapes.
    bool ProjectileTarget(const GMapObjectBase&, GProjectileTargetShape& out) override {
        out.radius = 10.0f;
        out.height = 20.0f;
        return true;
    }
    // A player counts as its own ally, so the shooter's own units are judged by the allied table
    // and not by the enemy one.
    int32_t Diplomacy(int32_t player, int32_t other) override {
        return player == other ? DiplomacyAlly : DiplomacyEnemy;
    }
    std::array<int32_t, 2> HitPoints(const GMapObjectBase&) override { return {hitPoints, 100}; }
    // A hit is kept as IDs rather than pointers, so the record can be compared whatever happens to
    // the objects later. A hit without a target is stored as 0.
    void ProjectileHit(GMapObjectBase& launcher, GMapObjectBase&, GMapObjectBase* target) override {
        hits.push_back({launcher.ID, target ? target->ID : 0});
    }
    int32_t hitPoints = 50;
    std::vector<std::pair<uint32_t, uint32_t>> hits;
};

// A creature that files itself in the creature list of the player slot given to the constructor.
// Link, unlink and mark must all name that same list, or the cell would keep a pointer to a unit
// that has been deleted. The player number indexes the cell's slots directly, so it has to be a
// valid slot.
class Target : public TestObject {
public:
    Target(GAIMap& map, GMapObjectBaseTemplate& t, uint32_t id, float x, float y, int32_t player)
        : TestObject(map, t, id, {x, y, 0}, 0.0f, {1, 0, 0}, {0, 0, 1}, GObjectKind::Creature),
          player_(player) {}
    void LinkToCell(GMapCell& cell) override { cell.Link(cell.players[size_t(player_)].creatures, *this); }
    void UnlinkFromCell(GMapCell& cell) override {
        cell.Unlink(cell.players[size_t(player_)].creatures, *this);
    }
    void MarkCellChanged(GMapCell& cell) override { cell.Mark(cell.players[size_t(player_)].creatures); }

private:
    int32_t player_;
};

class ProjectileHitTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        test::InstallService(unit_services, &services);
        // The hit distances below are checked to small tolerances, so the shots are made with an
        // error factor of 0.
        arrows->MaxErrorFactor = 0.0f;
        DeclareGlobals({"T", "seen"});
    }
    // The map goes first because its projectiles were made from a raw pointer to the arrow
    // template and may still call the service. The template and the service are let go only after
    // that.
    void TearDown() override {
        map.reset();
        arrows.reset();
        test::InstallService(unit_services, nullptr);
        ObjectsTest::TearDown();
    }
    // The unit is made without the map's NewObject, so it is linked into its cell here. The bounds
    // are updated after the link, when the new unit is already in the list.
    Target& AddTarget(float x, float y, int32_t player, uint32_t id) {
        auto* t = new Target(*map, *templ, id, x, y, player);
        t->LinkToCell(*t->CurrentCell);
        t->CurrentCell->UpdateBounds();
        return *t;
    }
    // A level shot along +x at height 10 from (100, 300) that covers 87.5 units a step.
    GProjectileObject& Shoot() {
        // A speed of 350 and a step of 87.5 units make a step a quarter of a second. One step
        // therefore reaches x = 187.5, past the targets the tests place at 150 and 160.
        GMapObjectBase* object =
            map->NewObject(state, arrows.get(), 0, {100, 300, 0}, 10.0f, {350, 0, 0}, {0, 0, 1}, 2);
        return *object->As<GProjectileObject>();
    }
    bool Step(GProjectileObject& p) {
        uint32_t hash = 0;
        return p.Update(0, {}, hash);
    }

    HitServices services;
    std::shared_ptr<GProjectileObjectTemplate> arrows = std::make_shared<GProjectileObjectTemplate>("Arrow");
};

// The nearer unit is added second and has the higher ID, so the test would fail if the order of
// adding or the ID were weighed before the distance.
TEST_F(ProjectileHitTest, NearestUnitOnThePathIsHit) {
    AddTarget(160, 300, 3, 501);
    Target& nearer = AddTarget(150, 300, 4, 502);
    GProjectileObject& p = Shoot();
    EXPECT_EQ(p.FindStepHit(), &nearer);
    // At half the dome's height its radius is 10 x sqrt(3/4).
    const float edge = 150.0f - 10.0f * std::sqrt(0.75f);
    // HitAge is the part of the step flown before the hit. The dome's edge lies at about 141.34,
    // so the age is 41.34 / 87.5, about 0.472.
    EXPECT_NEAR(p.HitAge, (edge - 100.0f) / 87.5f, 1e-4);
    EXPECT_EQ(p.HitBoneIndex, 0);
}

TEST_F(ProjectileHitTest, TiesGoToTheLowerObjectId) {
    struct Case {
        const char* what;
        int32_t firstPlayer, secondPlayer;
        uint32_t firstId, secondId;
    };
    // Same distance: neither the player slot searched first nor the list order (the most recently
    // linked first) decides, only the ID.
    for (const Case& c :
         {Case{"lower ID in the later slot", 5, 3, 601, 602},
          Case{"lower ID in the earlier slot", 3, 5, 601, 602}, Case{"lower ID linked last", 3, 3, 604, 603},
          Case{"lower ID linked first", 3, 3, 605, 606}}) {
        Target& a = AddTarget(150, 300, c.firstPlayer, c.firstId);
        Target& b = AddTarget(150, 300, c.secondPlayer, c.secondId);
        GProjectileObject& p = Shoot();
        GMapObjectBase* hit = p.FindStepHit();
        ASSERT_NE(hit, nullptr) << c.what;
        EXPECT_EQ(hit->ID, std::min(c.firstId, c.secondId)) << c.what;
        map->DeleteObject(&p);
        // Both units must be gone before the next case, which uses the same spot and partly the
        // same IDs. A 601 left behind would win against 603 to 606. Each is unlinked before it is
        // deleted, so that the cell's list holds no dead pointer.
        for (Target* t : {&a, &b}) {
            t->UnlinkFromCell(*t->CurrentCell);
            delete t;
        }
    }
}

TEST_F(ProjectileHitTest, TablesDecideWhatMayBeHit) {
    AddTarget(150, 300, 2, 701); // the owner's own: allied, whose table is empty
    GProjectileObject& p = Shoot();
    EXPECT_EQ(p.FindStepHit(), nullptr);
    // The table belongs to the template, and naming the unit's subtype there is enough to let the
    // shot hit an ally.
    arrows->HittableAlliedTypes.SubTypes.insert(templ->SubType);
    GProjectileObject& q = Shoot();
    ASSERT_NE(q.FindStepHit(), nullptr);
    arrows->HittableEnemyTypes.AllExcept = false;
    // The allied table is emptied again because unit 701 still stands at the same spot and would
    // otherwise be the hit.
    arrows->HittableAlliedTypes = HittableTable{};
    AddTarget(150, 300, 6, 702);
    GProjectileObject& r = Shoot();
    EXPECT_EQ(r.FindStepHit(), nullptr) << "an emptied enemy table hits no enemy";
}

TEST_F(ProjectileHitTest, HittableTableFromScript) {
    // The registered lambda captures nothing, so it reaches the table through a static pointer.
    static HittableTable* assigned = nullptr;
    assigned = &arrows->HittableEnemyTypes;
    state.RegisterGlobalFunction("AssignHittable", [](LuaState* s) {
        assigned->SetFromScript(*s, 1);
        return 0;
    });
    // Gives an empty string when the script accepts the table and the error text when it raises.
    auto assign = [&](const char* table) {
        const std::string text = std::string("AssignHittable(") + table + ")";
        return state.DoString(text.c_str(), "test") == 0 ? std::string() : LastError();
    };
    HittableTable& enemy = arrows->HittableEnemyTypes;
    // As a direct entry the words set the flag and are not stored as a name. One table deeper, as
    // in the next assignment, they are an ordinary name and leave the flag alone.
    EXPECT_EQ(assign("{'all except', 3}"), "");
    EXPECT_TRUE(enemy.AllExcept);
    EXPECT_EQ(enemy.SubTypes, (std::set<int32_t>{3}));
    enemy = HittableTable{};
    EXPECT_EQ(assign("{{'all except'}}"), "");
    EXPECT_FALSE(enemy.AllExcept);
    EXPECT_EQ(enemy.Names, (std::set<std::string>{"all except"}));
    enemy = HittableTable{true};
    EXPECT_EQ(assign("{1, 'Pikeman'}"), "");
    // Entries add up over assignments: 1 and 'Pikeman' from the line before stay, and 2 joins
    // them.
    EXPECT_EQ(assign("{2}"), "");
    EXPECT_EQ(enemy.SubTypes, (std::set<int32_t>{1, 2}));
    EXPECT_EQ(enemy.Names, (std::set<std::string>{"Pikeman"}));
    EXPECT_FALSE(enemy.AllExcept) << "every assignment clears the flag first";
    EXPECT_NE(assign("{true}").find("Bad type given to HittableTable"), std::string::npos);
    // Inner tables are walked too, so the false beside the 5 is found, after the 4 has already
    // been stored.
    EXPECT_NE(assign("{4, {5, false}}").find("Bad type given to HittableTable"), std::string::npos);
    EXPECT_TRUE(enemy.SubTypes.count(4)) << "entries before the error stay";
    EXPECT_NE(assign("7").find("Bad type given to HittableTable"), std::string::npos) << "a non-table";
    EXPECT_NE(assign("true"), "");
}

TEST_F(ProjectileHitTest, TerrainTriangleAndFallback) {
    GStepSegment s;
    ASSERT_TRUE(MakeStepSegment({100, 100, 10}, {160, 100, -10}, s));
    // The distance goes in as the farthest hit that still counts and comes back as the distance of
    // the hit, so it is set to the full length before each search.
    float best = s.length;
    EXPECT_TRUE(SegmentHitsTerrain(*map, s, best));
    EXPECT_NEAR(best, s.length / 2.0f, 1e-3) << "flat ground at 0 is met halfway";
    ASSERT_TRUE(MakeStepSegment({100, 100, 10}, {160, 130, 5}, s));
    best = s.length;
    EXPECT_FALSE(SegmentHitsTerrain(*map, s, best)) << "a segment above every corner";
    // These corners rise to 40, above the next shot, which flies level at 30.
    for (int32_t i = 3; i <= 6; ++i)
        for (int32_t j = 2; j <= 4; ++j)
            map->SetElevation(i, j, 40);
    ASSERT_TRUE(MakeStepSegment({100, 100, 30}, {190, 100, 30}, s));
    best = s.length;
    EXPECT_TRUE(SegmentHitsTerrain(*map, s, best)) << "a rise in the way stops a level shot";
    // Only the range is checked here, since the exact distance depends on where the slope crosses
    // height 30.
    EXPECT_GE(best, 0.0f);
    EXPECT_LT(best, s.length);
    EXPECT_FALSE(MakeStepSegment({1, 2, 3}, {1, 2, 3}, s)) << "no length, no direction";
}

TEST_F(ProjectileHitTest, HitIsHandledOnceAndDeadLaunchersDoNothing) {
    Target& launcher = AddTarget(50, 50, 2, 801);
    Target& struck = AddTarget(150, 300, 4, 802);
    ASSERT_TRUE(Run("seen = {} T = function(launcher, target, projectile, weapon) seen.n = 1 "
                    "seen.target = target seen.weapon = weapon end"));
    // The global T only carries the function from the script to OnHit. It is used again further
    // down to read the result.
    state.Push(state.Globals().Get(LuaValue::String(state.global->NewStringFromText("T"))));
    arrows->OnHit = state.MakeRef(-1);
    state.SetTopIndex(-1);
    GProjectileObject& p = Shoot();
    p.LauncherID = launcher.ID;
    EXPECT_FALSE(Step(p));
    EXPECT_EQ(services.hits, (std::vector<std::pair<uint32_t, uint32_t>>{{801, 802}}));
    // The launcher's ID is set to 0 once the hit is handled, and the second step below must add no
    // further entry to the service's list.
    EXPECT_EQ(p.LauncherID, 0u) << "handled once";
    EXPECT_NEAR(p.x, 150.0f - 10.0f * std::sqrt(0.75f), 1e-3) << "moved to the hit point";
    ASSERT_TRUE(Run("T = seen.n"));
    EXPECT_EQ(Global("T"), "1");
    Step(p);
    EXPECT_EQ(services.hits.size(), 1u);

    GProjectileObject& q = Shoot();
    // No object has this ID, so the launcher cannot be found when the hit is handled.
    q.LauncherID = 9999;
    Step(q);
    EXPECT_EQ(services.hits.size(), 1u) << "a launcher that is gone handles nothing";
    EXPECT_LT(q.HitAge, GProjectileObject::NotHit) << "but the projectile still stops";
    (void)struck;
}

} // namespace
} // namespace objects_test
