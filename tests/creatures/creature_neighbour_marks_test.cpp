// The creature neighbour search picks creatures by the marks its index keeps of their actions: on
// seeded layouts of creatures whose actions change by every way a creature's action kind changes,
// each search must find the creatures a plain scan over all of them finds by reading their actions.
#include "creature_test_support.h"
#include "creatures/g_unit_creature.h"
#include "support/creature_searches.h"
#include "units/unit_services.h"

#include <algorithm>

namespace creature_test {
namespace {

namespace A = GCreatureActionType;

constexpr uint32_t Kinds[] = {A::Idle,         A::Walk,   A::WalkToAttack, A::WalkKeepPause, A::Run,
                              A::RunKeepPause, A::Charge, A::Attacking,    A::AttackReady,   A::Perform,
                              A::Defend,       A::Wound,  A::Stuck};

class CreatureNeighbourMarksTest : public CreatureTest {
protected:
    void SetUp() override {
        CreatureTest::SetUp();
        test::InstallService(unit_services, &unitServices);
        soldiers.HasCollision = true;
        soldiers.CollisionRadius = 2.0f;
    }
    void TearDown() override {
        test::InstallService(unit_services, nullptr);
        CreatureTest::TearDown();
    }
    uint32_t Next(uint32_t range) {
        random_ = random_ * 1664525u + 1013904223u;
        return (random_ >> 8) % range;
    }
    uint32_t AnyKind() { return Kinds[Next(std::size(Kinds))]; }
    GUnitCreature& AnyCreature() { return *creatures[Next(static_cast<uint32_t>(creatures.size()))]; }

    // Changes the creature's action kind one of the ways the creature offers.
    void ChangeAction(GUnitCreature& c) {
        const GMapLocation somewhere{1000.0f + static_cast<float>(Next(50)), 1000.0f, 0};
        switch (Next(4)) {
        case 0:
            c.ResetAction(AnyKind());
            break;
        case 1:
            c.SetAction(AnyKind(), somewhere);
            break;
        case 2:
            c.SetActionType(AnyKind());
            break;
        default:
            c.PrevAction.Set(*map, AnyKind(), somewhere);
            c.TakeAction(c.PrevAction);
        }
    }

    // What the search must find: every other creature on the level whose action the wanted marks
    // name (all when none) and whose collision circle reaches into the circle, by ID.
    std::vector<uint32_t> Scan(const GUnitCreature& asking, float radius, uint8_t marks) {
        std::vector<uint32_t> ids;
        for (const GUnitCreature* c : creatures) {
            if (c == &asking || c->MapLevel != asking.MapLevel) continue;
            const uint32_t kind = c->Action.Type();
            const bool moving = (kind & A::Moving) != 0, fighting = (kind & A::StationaryCombat) != 0;
            if (marks != 0 && !((marks & GNeighbourMarks::Moving) && moving) &&
                !((marks & GNeighbourMarks::FightsInPlace) && fighting))
                continue;
            const float reach = c->GetCollisionRadius() + radius;
            const float dx = asking.x - c->x, dy = asking.y - c->y;
            if (reach * reach > dx * dx + dy * dy) ids.push_back(c->ID);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::vector<uint32_t> Search(const GUnitCreature& asking, float radius, uint8_t marks) {
        test::NeighboursByDistance found;
        test::CollectNeighbours(*map, asking, asking.x, asking.y, asking.MapLevel, GNeighbourWanted{marks},
                                nullptr, found, radius);
        std::vector<uint32_t> ids;
        for (const auto& [d2, object] : found)
            ids.push_back(object->ID);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    GUnitServicesForUnits unitServices;
    GUnitCreatureTemplate soldiers{"Soldiers"};
    std::vector<GUnitCreature*> creatures;

private:
    uint32_t random_ = 73;
};

TEST_F(CreatureNeighbourMarksTest, SearchesByMarksFindWhatAScanOfTheActionsFinds) {
    // Crowded on the lattice of 4 units, so most searches find several.
    for (int k = 0; k < 150; ++k) {
        GMapObjectBase* object = map->NewObject(
            state, &soldiers, 0,
            {980.0f + 4.0f * static_cast<float>(Next(12)), 980.0f + 4.0f * static_cast<float>(Next(12)), 0},
            0, {1, 0, 0}, {0, 0, 1}, static_cast<int32_t>(1 + Next(3)));
        GUnitCreature& c = *object->As<GUnitCreature>();
        c.Flags |= GMapObjectFlags::HasCollision;
        c.ResetAction(AnyKind());
        creatures.push_back(&c);
    }
    for (uint32_t i = 0; i < map->CellsAcross() * map->CellsDown(); ++i)
        map->CellByIndex(i).UpdateBounds();
    const float radii[] = {1.0f, 6.0f, 15.0f};
    size_t found = 0;
    for (int round = 0; round < 1500; ++round) {
        for (uint32_t changes = Next(4); changes > 0; --changes)
            ChangeAction(AnyCreature());
        const GUnitCreature& asking = AnyCreature();
        const float radius = radii[Next(3)];
        for (const uint8_t marks : {0, 1, 2, 3}) {
            const std::vector<uint32_t> expected = Scan(asking, radius, marks);
            ASSERT_EQ(Search(asking, radius, marks), expected)
                << "round " << round << " radius " << radius << " marks " << int{marks};
            found += expected.size();
        }
    }
    // The searches found enough for a stale mark to show.
    EXPECT_GT(found, 20000u);
}

} // namespace
} // namespace creature_test
