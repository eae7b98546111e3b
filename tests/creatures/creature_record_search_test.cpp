// The automatic-target search reads the cells' creature records instead of the creatures: on seeded
// layouts changed round after round (creatures moved within and across cells, rescaled, handed to
// another player, deleted and made, their templates' footprints changed), every search finds the same
// candidates, in the same order, at the same distances and with the same footprint bound as a search
// that tests the creatures themselves.
#include "auto_target_fixture.h"
#include "map/g_map_search_types.h"
#include "map/g_map_searches.h"
#include "units/unit_services.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace creature_test {
namespace {

// The unit services with the records left unread: each creature of a run is tested on the object.
class ObjectTestingServices : public GUnitServicesForUnits {
public:
    using GUnitServicesForUnits::InsideCircle;
    size_t InsideCircle(std::span<GMapObjectBase* const> objects, std::span<const GCellCreatureRecord>,
                        float x, float y, float radius, GMapObjectBase** inside, float* distances,
                        float& widest) override {
        return GUnitServicesForUnits::InsideCircle(objects, x, y, radius, inside, distances, widest);
    }
};

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class CreatureRecordSearchTest : public AutoTargetFixture {
protected:
    // The search's lists around two points, with the given services.
    std::vector<GAutoTargetList> Search(GUnitServices& services, GMapObjectBase& seeker, float cx, float cy,
                                        float radius) {
        test::InstallService(unit_services, &services);
        std::vector<GAutoTargetList> lists{{cx, cy, {}}, {cx + 17.0f, cy - 23.0f, {}}};
        map->Searches().CollectAutoTargetCandidates(seeker, cx, cy, false, lists, radius);
        return lists;
    }

    ObjectTestingServices objectTesting;
};

TEST_F(CreatureRecordSearchTest, FindsWhatTheObjectsTestFindsAsCreaturesChange) {
    const uint32_t seeds[] = {1, 2, 3, 4};
    for (const uint32_t first : seeds) {
        uint32_t seed = first;
        const auto next = [&seed](uint32_t n) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % n;
        };
        // Places over four cells around (1000, 1000), on a grid of 4 units so that equal distances abound.
        const auto place = [&next] { return 700.0f + 4.0f * static_cast<float>(next(150)); };
        test::InstallService(unit_services, &unitServices);
        GUnitCreature& seeker = MakeCreature(round, 1000, 1000, 1);
        std::vector<GUnitCreature*> creatures;
        const auto make = [&] {
            GUnitCreature& creature = MakeCreature(next(4) == 0 ? boxed : round, place(), place(),
                                                   2 + static_cast<int32_t>(next(4)));
            creature.SetScale(1.0f + 0.5f * static_cast<float>(next(3)), 1.0f, 1.0f);
            creatures.push_back(&creature);
        };
        for (int k = 0; k < 160; ++k)
            make();
        for (int turn = 0; turn < 12; ++turn) {
            const std::string label = "seed " + std::to_string(first) + ", turn " + std::to_string(turn);
            RefreshBounds();
            for (const float radius : {60.0f, 150.0f, 400.0f}) {
                const float cx = place(), cy = place();
                const std::vector<GAutoTargetList> read = Search(unitServices, seeker, cx, cy, radius);
                const std::vector<GAutoTargetList> tested = Search(objectTesting, seeker, cx, cy, radius);
                for (size_t l = 0; l < read.size(); ++l) {
                    EXPECT_TRUE(SameBits(read[l].widest, tested[l].widest)) << label;
                    GTargetsByDistance a = read[l].candidates, b = tested[l].candidates;
                    ASSERT_EQ(a.Size(), b.Size()) << label;
                    for (size_t k = 0; k < a.Size(); ++k) {
                        EXPECT_EQ(a.At(k).object, b.At(k).object) << label << ", place " << k;
                        EXPECT_TRUE(SameBits(a.At(k).d2, b.At(k).d2)) << label << ", place " << k;
                    }
                }
            }
            test::InstallService(unit_services, &unitServices);
            // A turn's changes are of one sort, so that the moves and rescales meet listings the
            // searches made current rather than ones a link or unlink has already dropped.
            const int sort = turn % 4;
            if (sort == 3) {
                // Every creature of a template takes a new footprint.
                if (next(2) == 0)
                    round.SetCollisionRadius(2.0f + static_cast<float>(next(6)));
                else
                    boxed.SetCollisionWidth(3.0f + static_cast<float>(next(6)));
                continue;
            }
            for (int change = 0; change < 30 && !creatures.empty(); ++change) {
                const size_t k = next(static_cast<uint32_t>(creatures.size()));
                GUnitCreature& creature = *creatures[k];
                if (sort == 0) {
                    // A step within its cell, mostly.
                    creature.SetLocation(creature.x + 4.0f, creature.y - 4.0f, 0);
                } else if (sort == 1) {
                    creature.SetScale(0.5f + 0.5f * static_cast<float>(next(4)),
                                      1.0f + static_cast<float>(next(2)), 1.0f);
                } else {
                    switch (next(4)) {
                    case 0: // anywhere, often another cell
                        creature.SetLocation(place(), place(), 0);
                        break;
                    case 1:
                        creature.SetPlayer(2 + static_cast<int32_t>(next(4)));
                        break;
                    case 2:
                        creature.Flags |= GMapObjectFlags::Removed;
                        map->DeleteObject(&creature);
                        creatures.erase(creatures.begin() + static_cast<std::ptrdiff_t>(k));
                        break;
                    default:
                        make();
                        break;
                    }
                }
            }
        }
        for (GUnitCreature* creature : creatures) {
            creature->Flags |= GMapObjectFlags::Removed;
            map->DeleteObject(creature);
        }
        map->DeleteObject(&seeker);
    }
}

} // namespace
} // namespace creature_test
