// The automatic-target search against a test of every object: on seeded layouts of creatures and BIs
// of several players (round and rectangular footprints, scaled, turned, some beaten, hidden or on the
// other walk level), both search points' lists hold exactly the enemies inside the circle that the
// searcher may target on its own, each once, and the count of those that are not creatures is right;
// the lists the search fills without its target rule read the same with the refused left in.
#include "auto_target_fixture.h"
#include "map/g_map_search_types.h"
#include "map/g_map_searches.h"
#include "support/creature_searches.h"

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace creature_test {
namespace {

using CreatureAutoTargetTest = AutoTargetFixture;

struct Layout {
    uint32_t seed;
    size_t count;
    float spread;   // the objects lie within this distance of the searcher on each axis
    float view;     // the search radius
    uint32_t boxes; // one in about this many creatures has a rectangular footprint (0: none)
    float shift;    // the circle's centre lies this far from the searcher on each axis
    float snap;     // places are rounded to multiples of this, so that equal distances abound (0: not)
};

TEST_F(CreatureAutoTargetTest, FindsWhatATestOfEveryObjectFindsOnSeededLayouts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Layout layouts[] = {
        {1, 0, 50, 100, 0, 0, 0},      {2, 40, 60, 100, 0, 0, 0},    {3, 120, 200, 150, 3, 0, 0},
        {4, 200, 300, 320, 2, 0, 0},   {5, 80, 30, 12, 4, 0, 0},     {6, 150, 400, 64, 1, 0, 0},
        {7, 200, 100, 80, 3, 24, 8},   {8, 160, 60, 1e7f, 2, 0, 16}, {9, 120, 80, 0.5f, 0, 0, 4},
        {10, 80, 50, nan, 2, 0, 0},    {11, 200, 300, 150, 2, -70, 0},
    };
    // The layouts hold beaten and hidden enemies inside the circle, which only the rule refuses.
    size_t refusedInAll = 0;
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
            float x = 1000 + next(layout.spread), y = 1000 + next(layout.spread);
            if (layout.snap != 0) {
                x = std::round(x / layout.snap) * layout.snap;
                y = std::round(y / layout.snap) * layout.snap;
            }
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

        const float cx = 1000 + layout.shift, cy = 1000 + layout.shift;
        std::vector<GAutoTargetList> lists{{1000, 1000, {}}, {1000 + next(50), 1000 + next(50), {}}};
        std::vector<GAutoTargetList> unruled = lists;
        const size_t others = test::RuledAutoTargets(map->Searches(), seeker, cx, cy, false, lists, layout.view);
        map->Searches().CollectAutoTargetCandidates(seeker, cx, cy, false, unruled, layout.view);

        // What a test of every object finds.
        std::multiset<GMapObjectBase*> expected;
        size_t expectedOthers = 0;
        for (GUnitBI* other : candidates)
            if (world.Relation(1, other->Owner) == 0 && other->InsideCircle(cx, cy, layout.view) &&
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
        // The lists without the rule read as the ruled ones with the refused left in their places.
        for (size_t k = 0; k < lists.size(); ++k) {
            std::vector<GTargetsByDistance::Candidate> ruled, kept;
            for (const GTargetsByDistance::Candidate& candidate : lists[k].candidates)
                ruled.push_back(candidate);
            size_t refused = 0;
            for (const GTargetsByDistance::Candidate& candidate : unruled[k].candidates) {
                EXPECT_TRUE(world.Relation(1, candidate.object->GetPlayer()) == 0 &&
                            candidate.object->InsideCircle(cx, cy, layout.view))
                    << label;
                if (map->Searches().IsAutoTarget(seeker, *candidate.object, false))
                    kept.push_back(candidate);
                else
                    ++refused;
            }
            ASSERT_EQ(kept.size(), ruled.size()) << label;
            for (size_t i = 0; i < kept.size(); ++i) {
                EXPECT_EQ(kept[i].object, ruled[i].object) << label << ", place " << i;
                EXPECT_EQ(kept[i].d2, ruled[i].d2) << label << ", place " << i;
            }
            refusedInAll += refused;
        }

        for (GUnitBI* other : candidates) {
            other->Flags |= GMapObjectFlags::Removed;
            map->DeleteObject(other);
        }
        map->DeleteObject(&seeker);
    }
    EXPECT_GT(refusedInAll, 0u);
}

} // namespace
} // namespace creature_test
