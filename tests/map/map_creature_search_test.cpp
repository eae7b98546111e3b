// The drop-off search, the area tests and the creature searches.
#include "search_test_support.h"
#include "support/creature_searches.h"

#include <cmath>
#include <limits>

namespace map_test {
namespace {

using CreatureSearchTest = SearchTest;

// The centre of an object cell.
float At(int cell) {
    return cell * 512.0f + 256.0f;
}

TEST_F(CreatureSearchTest, DropOffsAreSearchedRingByRingInTheRingOrder) {
    // Start cell (2, 5): the four cells at 512 units come in ring order (3, 5), (2, 6), (1, 5), (2, 4),
    // then the corners (3, 4), (3, 6), (1, 6), (1, 4); equal distances keep the first found.
    const std::vector<std::pair<int, int>> expected{{3, 5}, {2, 6}, {1, 5}, {2, 4},
                                                    {3, 4}, {3, 6}, {1, 6}, {1, 4}};
    std::map<GMapObjectBase*, std::pair<int, int>> cellOf;
    for (const auto& [column, row] : expected)
        cellOf[&Add(SearchList::Buildings, At(column), At(row), 1, &depot)] = {column, row};
    services.dropOffs.insert({&depot, 3});
    RebuildBounds();
    std::vector<std::pair<int, int>> found;
    // Each one found leaves the grid, so the next search finds the next in line.
    std::vector<std::unique_ptr<GMapObjectBase>> taken;
    while (GMapObjectBase* best = map->Searches().FindNearestDropOff(-1, 3, At(2), At(5), -1)) {
        found.push_back(cellOf[best]);
        best->UnlinkFromCell(*best->CurrentCell);
        taken.emplace_back(best);
    }
    EXPECT_EQ(found, expected);
}

TEST_F(CreatureSearchTest, TheFirstRingHoldingADropOffWinsOverANearerOneFurtherOut) {
    // The searcher stands at the right edge of its cell: a drop-off 300 units to the right lies in
    // ring 2, one 700 units to the left in ring 1.
    const float x = At(4) + 250, y = At(4);
    Add(SearchList::Buildings, x + 300 + 512, y, 1, &depot);
    GMapObjectBase& ringOne = Add(SearchList::BIs, At(3), y, 2, &depot);
    services.dropOffs.insert({&depot, 0});
    RebuildBounds();
    EXPECT_EQ(map->Searches().FindNearestDropOff(-1, 0, x, y, -1), &ringOne);
}

TEST_F(CreatureSearchTest, DropOffSearchLimitsAndBadInput) {
    GMapObjectBase& far = Add(SearchList::Creatures, 5100, 5100, 4, &depot);
    Add(SearchList::Buildings, 100, 100, 1, &tower);
    services.dropOffs.insert({&depot, 15});
    RebuildBounds();
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int32_t player, resource;
        float x, y, radius;
        GMapObjectBase* expected;
    };
    const std::vector<Case> cases{
        {-1, 15, 10, 10, -1, &far},        {4, 15, 10, 10, -1, &far},
        {3, 15, 10, 10, -1, nullptr},      {9, 15, 10, 10, -1, nullptr},
        {-1, 16, 10, 10, -1, nullptr},     {-1, -1, 10, 10, -1, nullptr},
        {-1, 15, 10, 10, 0, nullptr},      {-1, 15, 10, 10, 7199, &far},
        {-1, 15, 10, 10, 7198, nullptr},   {-1, 15, NaN, 10, -1, nullptr},
        {-1, 15, 10, 10, NaN, nullptr},    {-1, 15, 1e5f, 1e5f, -1, &far},
        {-1, 15, -1e5f, 5000, 1e9f, &far}, {-1, 15, 1e30f, 1e30f, -1, nullptr},
    };
    // Beyond the starting best distance of 1e9 nothing is ever found.
    for (const Case& c : cases)
        EXPECT_EQ(map->Searches().FindNearestDropOff(c.player, c.resource, c.x, c.y, c.radius), c.expected)
            << c.player << " " << c.resource << " " << c.x << "," << c.y << " r " << c.radius;
}

TEST_F(CreatureSearchTest, OtherCreaturesDestinationsKeepAnAreaFromBeingClear) {
    SearchObject& asking = Add(SearchList::Creatures, 100, 100, 1);
    SearchObject& other = Add(SearchList::Creatures, 3000, 3000, 1);
    // Filed destinations belong to their cells from here on: the map deletes them.
    auto file = [this](float x, float y, int32_t level, float radius) -> GCreatureDest& {
        auto* destination = new GCreatureDest(x, y, level, radius);
        destination->FileInCell(*map);
        return *destination;
    };
    GCreatureDest& own = file(1000, 1000, 0, 20);
    GCreatureDest& others = file(1100, 1000, 0, 30);
    file(1300, 1000, 1, 30);
    services.destinationOf[asking.ID] = &own;
    RebuildBounds();
    // The other creature stands far off; its destination still counts.
    EXPECT_FALSE(map->Searches().IsAreaClear(asking, 1060, 1000, 0, 11));
    EXPECT_TRUE(map->Searches().IsAreaClear(asking, 1060, 1000, 0, 10));
    EXPECT_TRUE(map->Searches().IsAreaClear(asking, 1000, 1000, 0, 5));
    EXPECT_FALSE(map->Searches().IsAreaClear(other, 1000, 1000, 0, 5));
    EXPECT_TRUE(map->Searches().IsAreaClear(asking, 1300, 1000, 0, 5));
    EXPECT_FALSE(map->Searches().IsAreaClear(asking, 1300, 1000, 1, 5));
    EXPECT_TRUE(map->Searches().IsAreaClear(asking, 1300, 1000, 2, 5));
    EXPECT_FALSE(map->Searches().IsAreaClear(asking, std::nanf(""), 1000, 0, 5));
    EXPECT_TRUE(map->Searches().IsAreaClearExcept({&own, &others}, 1050, 1000, 0, 40));
    EXPECT_FALSE(map->Searches().IsAreaClearExcept({&own}, 1050, 1000, 0, 40));
}

TEST_F(CreatureSearchTest, NeighboursComeNearestFirstInWalkOrderAmongEqualDistances) {
    SearchObject& asking = Add(SearchList::Creatures, 1000, 1000, 1);
    asking.Flags |= 0x4;
    const uint32_t a = Add(SearchList::Creatures, 1050, 1000, 2).ID;
    const uint32_t b = Add(SearchList::Creatures, 950, 1000, 1).ID;
    const uint32_t refused = Add(SearchList::Creatures, 1010, 1000, 1).ID;
    Add(SearchList::Creatures, 1020, 1000, 1, nullptr, 1);
    SearchObject& wideCreature = Add(SearchList::Creatures, 1100, 1000, 3);
    // Its list's box covers its footprint, as a real creature's does.
    wideCreature.everywhere = true;
    const uint32_t wide = wideCreature.ID;
    Add(SearchList::Creatures, 1101, 1000, 3);
    services.collisionRadius[wide] = 31;
    RebuildBounds();
    const auto keep = [&](GMapObjectBase& candidate) { return candidate.ID != refused; };
    test::NeighboursByDistance out;
    EXPECT_EQ(test::CollectNeighbours(*map, asking, 1000, 1000, 0, {}, keep, out, 70), 3u);
    std::vector<uint32_t> ids;
    for (const auto& [d2, object] : out)
        ids.push_back(object->ID);
    // b (player 1) is walked before a (player 2) at the same distance.
    EXPECT_EQ(ids, (std::vector<uint32_t>{b, a, wide}));
    asking.Flags = 0;
    test::NeighboursByDistance none;
    EXPECT_EQ(test::CollectNeighbours(*map, asking, 1000, 1000, 0, {}, keep, none, 70), 0u);
}

TEST_F(CreatureSearchTest, AutoTargetsAreEnemiesOfPlayersOneToEightByDistanceFromEachPoint) {
    SearchObject& unit = Add(SearchList::Creatures, 1000, 1000, 1);
    services.diplomacy = {{{1, 0}, 0}, {{1, 2}, 0}, {{1, 3}, 0}, {{1, 4}, 2}};
    Add(SearchList::Creatures, 1010, 1000, 0); // player 0 is never a target
    const uint32_t creature2 = Add(SearchList::Creatures, 1040, 1000, 2).ID;
    const uint32_t building2 = Add(SearchList::Buildings, 960, 1000, 2).ID;
    const uint32_t bi3 = Add(SearchList::BIs, 1000, 1030, 3).ID;
    SearchObject& ally = Add(SearchList::Creatures, 1000, 980, 4);
    const uint32_t refused = Add(SearchList::Creatures, 1000, 1001, 3).ID;
    SearchObject& attacker = Add(SearchList::Creatures, 1000, 1050, 3);
    services.refusedTargets.insert(refused);
    services.attackTarget[attacker.ID] = &ally;
    RebuildBounds();
    auto idsOf = [](GAutoTargetList& list) {
        std::vector<uint32_t> ids;
        for (const auto& [d2, object] : list.candidates)
            ids.push_back(object->ID);
        return ids;
    };
    std::vector<GAutoTargetList> lists{{1000, 1000, {}}, {2000, 1000, {}}};
    test::RuledAutoTargets(map->Searches(), unit, 1000, 1000, false, lists, 100);
    EXPECT_EQ(idsOf(lists[0]), (std::vector<uint32_t>{bi3, building2, creature2, attacker.ID}));
    EXPECT_EQ(idsOf(lists[1]), (std::vector<uint32_t>{creature2, bi3, attacker.ID, building2}));
    std::vector<GAutoTargetList> defending{{1000, 1000, {}}};
    test::RuledAutoTargets(map->Searches(), unit, 1000, 1000, true, defending, 100);
    EXPECT_EQ(idsOf(defending[0]), std::vector<uint32_t>{attacker.ID});
}

TEST_F(CreatureSearchTest, AutoTargetsAtEqualDistancesComeInTheListOrderAsCreaturesComeAndGo) {
    // Enemies on a circle around the searcher, in two cells: equal distances keep the order the search
    // found them in, which must stay the lists' own order (newest first) after every link and unlink.
    SearchObject& unit = Add(SearchList::Creatures, 1020, 900, 1);
    services.diplomacy = {{{1, 2}, 0}};
    std::vector<SearchObject*> enemies;
    const auto addOnCircle = [&](int k) {
        const float turn = static_cast<float>(k % 8) * 0.785398f;
        enemies.push_back(
            &Add(SearchList::Creatures, 1020 + 30 * std::cos(turn), 900 + 30 * std::sin(turn), 2));
    };
    for (int k = 0; k < 12; ++k)
        addOnCircle(k);
    // What a walk of the lists finds, cell by cell, each list from its head.
    const auto walk = [&] {
        std::vector<uint32_t> ids;
        for (const int column : {1, 2})
            for (const GMapObjectBase* c =
                     map->CellByIndex(1 * map->CellsAcross() + column).players[2].creatures.head;
                 c; c = c->NextInCell)
                ids.push_back(c->ID);
        return ids;
    };
    const auto search = [&] {
        RebuildBounds();
        std::vector<GAutoTargetList> lists{{1020, 900, {}}};
        test::RuledAutoTargets(map->Searches(), unit, 1020, 900, false, lists, 40);
        // The circle's points lie at a few distances: the order within each is the walk's.
        std::vector<std::pair<float, uint32_t>> found;
        for (const auto& [d2, object] : lists[0].candidates)
            found.emplace_back(d2, object->ID);
        std::vector<std::pair<float, uint32_t>> expected;
        for (const uint32_t id : walk())
            for (const SearchObject* e : enemies)
                if (e->ID == id)
                    expected.emplace_back((e->x - 1020) * (e->x - 1020) + (e->y - 900) * (e->y - 900), id);
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        return std::pair{found, expected};
    };
    for (int round = 0; round < 6; ++round) {
        const auto [found, expected] = search();
        ASSERT_EQ(found.size(), enemies.size()) << "round " << round;
        ASSERT_EQ(found, expected) << "round " << round;
        // Relinked (to the head of its list), one deleted, one added, between searches.
        SearchObject& moved = *enemies[static_cast<size_t>(round * 5) % enemies.size()];
        moved.UnlinkFromCell(*moved.CurrentCell);
        moved.LinkToCell(*moved.CurrentCell);
        SearchObject* gone = enemies[static_cast<size_t>(round * 3 + 1) % enemies.size()];
        gone->UnlinkFromCell(*gone->CurrentCell);
        enemies.erase(std::find(enemies.begin(), enemies.end(), gone));
        delete gone;
        addOnCircle(round);
    }
}

} // namespace
} // namespace map_test
