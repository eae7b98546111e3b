// The automatic-target search against a test of every object: on seeded layouts of creatures and BIs
// of several players (round and rectangular footprints, scaled, turned, some beaten, hidden or on the
// other walk level), both search points' lists hold exactly the enemies inside the circle that the
// searcher may target on its own, each once, and the count of those that are not creatures is right.
#include "creature_test_support.h"
#include "creatures/creature_hooks.h"
#include "creatures/g_unit_creature.h"
#include "map/g_map_search_types.h"
#include "map/g_map_searches.h"
#include "units/unit_services.h"

#include <set>
#include <string>
#include <vector>

namespace creature_test {
namespace {

class CreatureAutoTargetTest : public CreatureTest {
protected:
    void SetUp() override {
        CreatureTest::SetUp();
        test::InstallService(unit_services, &unitServices);
        test::InstallService(creature_hooks, &creatureHooks);
        round.SetCollisionRadius(4.0f);
        boxed.SetCollisionWidth(6.0f);
        boxed.SetCollisionLength(3.0f);
        // Player 3 is an ally of player 1; everyone else an enemy.
        world.relations[{1, 3}] = 2;
    }
    void TearDown() override {
        test::InstallService(unit_services, nullptr);
        CreatureTest::TearDown();
    }
    GUnitCreature& MakeCreature(GUnitCreatureTemplate& t, float x, float y, int32_t owner) {
        GMapObjectBase* object = map->NewObject(state, &t, 0, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, owner);
        return *object->As<GUnitCreature>();
    }
    void RefreshBounds() {
        for (uint32_t i = 0; i < map->CellsAcross() * map->CellsDown(); ++i)
            map->CellByIndex(i).UpdateBounds();
    }

    GUnitServicesForUnits unitServices;
    GCreatureHooksForUnits creatureHooks;
    GUnitCreatureTemplate round{"Round"};
    GUnitCreatureTemplate boxed{"Boxed"};
};

struct Layout {
    uint32_t seed;
    size_t count;
    float spread;   // the objects lie within this distance of the searcher on each axis
    float view;     // the search radius
    uint32_t boxes; // one in about this many creatures has a rectangular footprint (0: none)
};

TEST_F(CreatureAutoTargetTest, FindsWhatATestOfEveryObjectFindsOnSeededLayouts) {
    const Layout layouts[] = {
        {1, 0, 50, 100, 0},     {2, 40, 60, 100, 0},   {3, 120, 200, 150, 3},
        {4, 200, 300, 320, 2},  {5, 80, 30, 12, 4},    {6, 150, 400, 64, 1},
    };
    for (const Layout& layout : layouts) {
        const std::string label = "seed " + std::to_string(layout.seed);
        uint32_t seed = layout.seed;
        const auto next = [&seed](float span) {
            seed = seed * 1664525u + 1013904223u;
            return (static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f) * span;
        };
        GUnitCreature& seeker = MakeCreature(round, 1000, 1000, 1);
        std::vector<GUnitBI*> candidates;
        for (size_t k = 0; k < layout.count; ++k) {
            const float x = 1000 + next(layout.spread), y = 1000 + next(layout.spread);
            const int32_t owner = 1 + static_cast<int32_t>(k % 4);
            GUnitBI* unit = nullptr;
            if (k % 7 == 3) {
                unit = &MakeBI(targets, x, y, owner);
            } else {
                const bool box = layout.boxes != 0 && k % layout.boxes == 0;
                GUnitCreature& creature = MakeCreature(box ? boxed : round, x, y, owner);
                creature.SetScale(1.0f + static_cast<float>(k % 3) * 0.5f, 1.0f, 1.0f);
                creature.SetOrientation(next(3.0f), 0, 0);
                unit = &creature;
            }
            if (k % 11 == 5) unit->HitPoints = 0;
            if (k % 13 == 6) unit->Flags |= GUnitBIFlags::HiddenFromEnemies;
            if (k % 17 == 8) unit->MapLevel = 1;
            candidates.push_back(unit);
        }
        RefreshBounds();

        std::vector<GAutoTargetList> lists{{1000, 1000, {}}, {1000 + next(50), 1000 + next(50), {}}};
        const size_t others =
            map->Searches().SearchAutoTargets(seeker, 1000, 1000, false, lists, layout.view);

        // What a test of every object finds.
        std::multiset<GMapObjectBase*> expected;
        size_t expectedOthers = 0;
        for (GUnitBI* other : candidates)
            if (world.Relation(1, other->Owner) == 0 && other->InsideCircle(1000, 1000, layout.view) &&
                seeker.CanAutoTarget(*other)) {
                expected.insert(other);
                expectedOthers += !other->Is(GObjectKind::Creature);
            }
        EXPECT_EQ(others, expectedOthers) << label;
        for (GAutoTargetList& list : lists) {
            std::multiset<GMapObjectBase*> found;
            float last = 0.0f;
            for (const auto& [d2, object] : list.candidates) {
                found.insert(object);
                EXPECT_LE(last, d2) << label;
                EXPECT_EQ(d2, (object->x - list.x) * (object->x - list.x) + (object->y - list.y) * (object->y - list.y))
                    << label;
                last = d2;
            }
            EXPECT_EQ(found, expected) << label;
        }

        for (GUnitBI* other : candidates) {
            other->Flags |= GMapObjectFlags::Removed;
            map->DeleteObject(other);
        }
        map->DeleteObject(&seeker);
    }
}

} // namespace
} // namespace creature_test
