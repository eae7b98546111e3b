// The creature neighbour search against the walk over the cells' creature lists it stands in for (what
// an index filed afresh before the search would answer), on seeded layouts: creatures on a 16-unit
// lattice (so equal distances abound) and off it, of nine players, two walk levels, several collision
// radii and neighbour marks, going somewhere other than where they stand, while creatures are moved,
// re-filed, linked into other cells, added and deleted between searches, list boxes fall out of date,
// sizes and marks change and steps end. Every search must hand over the same creatures in the same
// order, with and without marks wanted.
// The area tests likewise against the walk over the cells' destination buckets.
#include "search_test_support.h"
#include "support/creature_searches.h"

#include "map/g_dest_area_memo.h"
#include "map/g_map_search_range.h"

#include <cmath>
#include <limits>
#include <utility>

namespace map_test {
namespace {

// Answers PositionEnd from a table (its place when it has no entry), as creatures going somewhere.
class NeighbourServices : public SearchUnitServices {
public:
    std::array<float, 2> PositionEnd(const GMapObjectBase& creature) override {
        const auto found = end.find(creature.ID);
        return found == end.end() ? std::array<float, 2>{creature.x, creature.y} : found->second;
    }
    std::map<uint32_t, std::array<float, 2>> end;
};

using Found = std::vector<std::pair<float, uint32_t>>;

// The walk the index answers for: cells of the margin range row by row, players 0 to 8, lists whose
// box touches the circle, each from its head; only the creatures bearing a mark `wanted` names (all
// when it names none).
Found WalkTheCells(GAIMap& map, GUnitServices& services, const GMapObjectBase& asking, float x, float y,
                   int32_t level, float radius, GNeighbourWanted wanted) {
    Found found;
    if (!(asking.Flags & GMapObjectFlags::HasCollision) || std::isnan(x) || std::isnan(y) ||
        std::isnan(radius))
        return found;
    const GCellRange range = MarginRangeOfCircle(x, y, radius, map.CellsAcross(), map.CellsDown());
    for (int32_t row = range.y0; row < range.y1; ++row)
        for (int32_t column = range.x0; column < range.x1; ++column) {
            const GMapCell& cell = map.Cells()[static_cast<size_t>(row) * map.CellsAcross() + column];
            for (const GMapCellPlayerLists& lists : cell.players) {
                if (!ListTouchesCircle(lists.creatures, x, y, radius)) continue;
                for (GMapObjectBase* c = lists.creatures.head; c; c = c->NextInCell) {
                    if (c == &asking || c->MapLevel != level ||
                        (wanted.marks != 0 && (c->NeighbourMarks() & wanted.marks) == 0))
                        continue;
                    const float reach = services.CollisionRadius(*c) + radius;
                    const std::array<float, 2> end = services.PositionEnd(*c);
                    const float dx = x - end[0], dy = y - end[1];
                    const float d2 = dx * dx + dy * dy;
                    if (reach * reach > d2) found.emplace_back(d2, c->ID);
                }
            }
        }
    return found;
}

class CreatureNeighbourIndexTest : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        test::InstallService(unit_services, &neighbours);
    }
    uint32_t Next(uint32_t range) {
        random_ = random_ * 1664525u + 1013904223u;
        return (random_ >> 8) % range;
    }
    float Coordinate(float low, float span) {
        // Half on the lattice, half anywhere.
        if (Next(2) == 0) return low + static_cast<float>(Next(static_cast<uint32_t>(span / 16))) * 16.0f;
        return low + static_cast<float>(Next(static_cast<uint32_t>(span) * 64)) / 64.0f;
    }
    SearchObject& AddCreature(float low, float span) {
        SearchObject& c = Add(SearchList::Creatures, Coordinate(low, span), Coordinate(low, span),
                              static_cast<int32_t>(Next(9)), nullptr, Next(8) == 0 ? 1 : 0);
        c.Flags |= GMapObjectFlags::HasCollision;
        c.marks = static_cast<uint8_t>(Next(4));
        const float radii[] = {0.0f, 4.0f, 4.0f, 8.0f, 31.0f};
        neighbours.collisionRadius[c.ID] = radii[Next(5)];
        SetEnd(c);
        creatures.push_back(&c);
        return c;
    }
    // Where it is going: where it stands, a step away, or far off in another cell.
    void SetEnd(SearchObject& c) {
        const uint32_t kind = Next(4);
        if (kind == 0) {
            neighbours.end.erase(c.ID);
        } else if (kind == 3) {
            neighbours.end[c.ID] = {Coordinate(0, 2600), Coordinate(0, 2600)};
        } else {
            neighbours.end[c.ID] = {c.x + Coordinate(-8, 16), c.y + Coordinate(-8, 16)};
        }
        map->RefileCreature(c);
    }
    // Moves it to a new place, into the list of that place's cell as the map's update would.
    void Relink(SearchObject& c, float x, float y) {
        c.UnlinkFromCell(*c.CurrentCell);
        c.x = x;
        c.y = y;
        c.CurrentCell = &map->CellAt(x, y);
        c.LinkToCell(*c.CurrentCell);
    }
    void Remove(size_t k) {
        SearchObject* c = creatures[k];
        c->UnlinkFromCell(*c->CurrentCell);
        neighbours.end.erase(c->ID);
        delete c;
        creatures.erase(creatures.begin() + static_cast<std::ptrdiff_t>(k));
    }
    // Every search is made with every choice of marks: none (taking every creature), each alone, both.
    void Check(GMapObjectBase& asking, float x, float y, int32_t level, float radius) {
        for (const uint8_t marks : {0, 1, 2, 3})
            Check(asking, x, y, level, radius, GNeighbourWanted{marks});
    }
    void Check(GMapObjectBase& asking, float x, float y, int32_t level, float radius,
               GNeighbourWanted wanted) {
        const Found expected = WalkTheCells(*map, neighbours, asking, x, y, level, radius, wanted);
        Found visited;
        const auto record = [&](GMapObjectBase& candidate) {
            const std::array<float, 2> end = neighbours.PositionEnd(candidate);
            visited.emplace_back((x - end[0]) * (x - end[0]) + (y - end[1]) * (y - end[1]), candidate.ID);
            return true;
        };
        test::NeighboursByDistance out;
        test::CollectNeighbours(*map, asking, x, y, level, wanted, record, out, radius);
        ASSERT_EQ(visited, expected) << "at " << x << "," << y << " level " << level << " radius " << radius
                                     << " marks " << int{wanted.marks};
        Found sorted = expected;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        Found byDistance;
        for (const auto& [d2, object] : out)
            byDistance.emplace_back(d2, object->ID);
        ASSERT_EQ(byDistance, sorted);
    }

    NeighbourServices neighbours;
    std::vector<SearchObject*> creatures;

private:
    uint32_t random_ = 2026;
};

TEST_F(CreatureNeighbourIndexTest, SearchesAgreeWithTheCellWalkWhileCreaturesComeMoveAndGo) {
    for (int k = 0; k < 500; ++k)
        AddCreature(200, 2000);
    RebuildBounds();
    const float radii[] = {
        0.0f, 5.0f, 14.0f, 14.0f, 30.0f, 120.0f, 700.0f, -20.0f, std::numeric_limits<float>::infinity()};
    size_t searches = 0, hits = 0;
    for (int round = 0; round < 4000; ++round) {
        switch (Next(13)) {
        case 0: // moves inside or across cells, the list order changing
            if (!creatures.empty()) {
                SearchObject& c = *creatures[Next(static_cast<uint32_t>(creatures.size()))];
                Relink(c, Coordinate(100, 2400), Coordinate(100, 2400));
            }
            break;
        case 1:
            if (!creatures.empty()) Remove(Next(static_cast<uint32_t>(creatures.size())));
            break;
        case 2:
            AddCreature(100, 2400);
            break;
        case 3:
            if (Next(4) == 0) RebuildBounds();
            break;
        case 4:
        case 5:
            if (!creatures.empty()) SetEnd(*creatures[Next(static_cast<uint32_t>(creatures.size()))]);
            break;
        case 6: // a size changes without telling the index, which takes sizes again when the step ends
            if (!creatures.empty()) {
                const float sizes[] = {2.0f, 45.0f, 90.0f};
                neighbours.collisionRadius[creatures[Next(static_cast<uint32_t>(creatures.size()))]->ID] =
                    sizes[Next(3)];
                map->Update();
            }
            break;
        case 7: // steps where it stands, maybe over a cell border, its list left for the map's update
            if (!creatures.empty()) {
                SearchObject& c = *creatures[Next(static_cast<uint32_t>(creatures.size()))];
                c.x += Coordinate(-24, 48);
                c.y += Coordinate(-24, 48);
                map->RefileCreature(c);
            }
            break;
        case 8: // its marks change, the map told
            if (!creatures.empty()) {
                SearchObject& c = *creatures[Next(static_cast<uint32_t>(creatures.size()))];
                c.marks = static_cast<uint8_t>(Next(4));
                map->RemarkCreature(c);
            }
            break;
        default: {
            // From a creature's PositionEnd as the walk asks, or from anywhere.
            SearchObject& asking = *creatures[Next(static_cast<uint32_t>(creatures.size()))];
            const std::array<float, 2> end = neighbours.PositionEnd(asking);
            const bool own = Next(3) != 0;
            const float x = own ? end[0] : Coordinate(-300, 3000);
            const float y = own ? end[1] : Coordinate(-300, 3000);
            const float radius = radii[Next(9)];
            Check(asking, x, y, asking.MapLevel, radius);
            if (HasFatalFailure()) return;
            ++searches;
            hits += WalkTheCells(*map, neighbours, asking, x, y, asking.MapLevel, radius, {}).size() > 1;
        }
        }
    }
    // The layouts were crowded enough to test the order among several finds.
    EXPECT_GT(searches, 1000u);
    EXPECT_GT(hits, searches / 4);
    while (!creatures.empty())
        Remove(creatures.size() - 1);
}

TEST_F(CreatureNeighbourIndexTest, EqualDistancesComeInCellPlayerAndListOrder) {
    // Four creatures 16 units from the centre on each side, in two cells and two players; the two of
    // one list come newest first.
    SearchObject& asking = Add(SearchList::Creatures, 512, 300);
    asking.Flags |= GMapObjectFlags::HasCollision;
    const uint32_t west = Add(SearchList::Creatures, 496, 300, 2).ID;
    const uint32_t eastOld = Add(SearchList::Creatures, 528, 300, 1).ID;
    const uint32_t eastNew = Add(SearchList::Creatures, 512, 316, 1).ID;
    const uint32_t eastPlayer0 = Add(SearchList::Creatures, 512, 284, 0).ID;
    RebuildBounds();
    std::vector<uint32_t> order;
    const auto record = [&](GMapObjectBase& c) {
        order.push_back(c.ID);
        return false;
    };
    test::NeighboursByDistance none;
    test::CollectNeighbours(*map, asking, 512, 300, 0, {}, record, none, 17);
    EXPECT_EQ(order, (std::vector<uint32_t>{west, eastPlayer0, eastNew, eastOld}));
    // A creature whose PositionEnd moved is found where it is going once it is re-filed.
    neighbours.end[west] = {700, 300};
    map->RefileCreature(*map->Cells()[0].players[2].creatures.head);
    order.clear();
    test::CollectNeighbours(*map, asking, 512, 300, 0, {}, record, none, 17);
    EXPECT_EQ(order, (std::vector<uint32_t>{eastPlayer0, eastNew, eastOld}));
}

TEST_F(CreatureNeighbourIndexTest, ACreatureThatLeftItsCellRefilesOnlyItsOwnEntry) {
    // A creature leaves a cell that is then filed again without it, so its entry number is given
    // again to a creature of that cell, or to none when the cell holds fewer; it is told to refile
    // before or after its new cell is filed. Every search must still agree with the walk: a refiling
    // that took the creature's old number for its own would move another creature's record, or read
    // the record of a number no entry holds.
    struct Case {
        bool othersStay; // the two other creatures of the old cell stay, else they are deleted
        int arriving;    // creatures that come into the old cell before it is filed again
        bool filedFirst; // whether the new cell is filed before the creature refiles
    };
    std::vector<Case> cases;
    for (const bool filedFirst : {false, true}) {
        for (const int arriving : {0, 1, 2})
            cases.push_back({true, arriving, filedFirst});
        cases.push_back({false, 0, filedFirst});
    }
    SearchObject& asking = Add(SearchList::Creatures, 1300, 1300);
    asking.Flags |= GMapObjectFlags::HasCollision;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "others stay " << c.othersStay << ", " << c.arriving
                                        << " arriving, new cell filed first " << c.filedFirst);
        const auto place = [&](float x, float y) -> SearchObject& {
            SearchObject& o = Add(SearchList::Creatures, x, y);
            o.Flags |= GMapObjectFlags::HasCollision;
            neighbours.collisionRadius[o.ID] = 4.0f;
            creatures.push_back(&o);
            return o;
        };
        SearchObject& leaver = place(300, 300);
        place(308, 300);
        place(300, 308);
        RebuildBounds();
        Check(asking, 300, 300, 0, 40);
        Relink(leaver, 1800, 1800);
        if (!c.othersStay) {
            Remove(2);
            Remove(1);
        }
        for (int k = 0; k < c.arriving; ++k)
            place(292.0f - 8.0f * static_cast<float>(k), 300);
        RebuildBounds();
        Check(asking, 300, 300, 0, 40);
        if (c.filedFirst) Check(asking, 1800, 1800, 0, 40);
        neighbours.end[leaver.ID] = {1808, 1800};
        map->RefileCreature(leaver);
        Check(asking, 300, 300, 0, 40);
        Check(asking, 1808, 1800, 0, 40);
        // Moved again once it holds its new entry.
        neighbours.end[leaver.ID] = {1900, 1800};
        map->RefileCreature(leaver);
        Check(asking, 1808, 1800, 0, 40);
        Check(asking, 1900, 1800, 0, 40);
        Check(asking, 300, 300, 0, 40);
        if (HasFatalFailure()) return;
        while (!creatures.empty())
            Remove(creatures.size() - 1);
    }
}

#ifndef NDEBUG
TEST_F(CreatureNeighbourIndexTest, MarksChangedWithoutTellingTheMapStopTheDebugBuild) {
    SearchObject& asking = Add(SearchList::Creatures, 512, 300);
    asking.Flags |= GMapObjectFlags::HasCollision;
    SearchObject& other = Add(SearchList::Creatures, 520, 300);
    RebuildBounds();
    const GNeighbourWanted moving{GNeighbourMarks::Moving};
    test::NeighboursByDistance found;
    test::CollectNeighbours(*map, asking, 512, 300, 0, moving, nullptr, found, 17);
    EXPECT_TRUE(found.empty());
    other.marks = GNeighbourMarks::Moving;
    EXPECT_DEATH(test::CollectNeighbours(*map, asking, 512, 300, 0, moving, nullptr, found, 17),
                 "stale neighbour marks");
    map->RemarkCreature(other);
    test::CollectNeighbours(*map, asking, 512, 300, 0, moving, nullptr, found, 17);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->second, &other);
}
#endif

// The area test the destination index answers for: the buckets of the margin range whose box touches
// the disc, any destination not left out overlapping it.
bool WalkTheBuckets(GAIMap& map, const GCreatureDest* leftOut, float x, float y, int32_t level,
                    float radius) {
    if (level != 0 && level != 1) return true;
    if (std::isnan(x) || std::isnan(y) || std::isnan(radius)) return false;
    const GCellRange range = MarginRangeOfCircle(x, y, radius, map.CellsAcross(), map.CellsDown());
    for (int32_t row = range.y0; row < range.y1; ++row)
        for (int32_t column = range.x0; column < range.x1; ++column) {
            const GMapCell& cell = map.Cells()[static_cast<size_t>(row) * map.CellsAcross() + column];
            const GCreatureDestBucket& bucket = cell.destinations[static_cast<size_t>(level)];
            if (bucket.Empty() || !CircleTouchesBox(bucket.bounds, x, y, radius)) continue;
            for (const GCreatureDest* d = bucket.head; d; d = d->Next()) {
                if (d == leftOut) continue;
                const float reach = d->radius + radius;
                if (reach * reach > (x - d->x) * (x - d->x) + (y - d->y) * (y - d->y)) return false;
            }
        }
    return true;
}

// Destinations filed for the area tests, each belonging to a creature standing at the origin (the
// services name it), removed and deleted at the end.
class CreatureAreaTest : public CreatureNeighbourIndexTest {
protected:
    void TearDown() override {
        for (auto& [owner, d] : owners) {
            d->Remove(*map, *owner);
            delete d;
        }
        CreatureNeighbourIndexTest::TearDown();
    }
    // `count` destinations placed by Coordinate(low, span), one in six on walk level 1.
    void File(int count, float low, float span, std::initializer_list<float> radii) {
        for (int k = 0; k < count; ++k) {
            SearchObject& c = Add(SearchList::Creatures, 10, 10);
            auto* d = new GCreatureDest(Coordinate(low, span), Coordinate(low, span), Next(6) == 0 ? 1 : 0,
                                        radii.begin()[Next(static_cast<uint32_t>(radii.size()))]);
            d->FileInCell(*map);
            neighbours.destinationOf[c.ID] = d;
            owners.emplace_back(&c, d);
        }
        RebuildBounds();
    }
    // Moves, removes or files again a destination picked at random, or rebuilds the boxes.
    void Change(float low, float span) {
        auto& [owner, d] = owners[Next(static_cast<uint32_t>(owners.size()))];
        switch (Next(4)) {
        case 0: // within its cell, across cells, across levels, off the grid
        case 1: {
            const float x = Next(20) == 0 ? -900.0f : Coordinate(low, span);
            d->SetLocation(*map, {x, Coordinate(low, span), static_cast<int32_t>(Next(5) == 0)}, *owner);
            break;
        }
        case 2:
            if (Next(3) == 0)
                d->Remove(*map, *owner);
            else
                d->FileInCell(*map);
            break;
        default:
            RebuildBounds();
        }
    }

    std::vector<std::pair<SearchObject*, GCreatureDest*>> owners;
};

TEST_F(CreatureAreaTest, AreaTestsAgreeWithTheBucketWalkWhileDestinationsMove) {
    File(400, 100, 2400, {0.0f, 4.0f, 8.0f, 31.0f});
    const float queryRadii[] = {0.0f, 4.0f, 12.0f, 40.0f, 300.0f, -6.0f};
    size_t clear = 0, blocked = 0;
    // Half the tests land near the last one, as the candidates of place searches around one target
    // do, so that the destination that refused the last is tried first, moved or removed meanwhile.
    float lastX = 1000.0f, lastY = 1000.0f;
    for (int round = 0; round < 6000; ++round) {
        auto& [owner, d] = owners[Next(static_cast<uint32_t>(owners.size()))];
        switch (Next(8)) {
        case 0:
        case 1:
        case 2:
            Change(100, 2400);
            break;
        case 3:
            break;
        default: {
            const bool near = Next(2) == 0;
            const float x = near ? lastX + Coordinate(-12, 24) : Coordinate(-100, 2700);
            const float y = near ? lastY + Coordinate(-12, 24) : Coordinate(-100, 2700);
            lastX = x;
            lastY = y;
            const int32_t level = static_cast<int32_t>(Next(7) == 0 ? 2 : Next(5) == 0);
            const float radius = queryRadii[Next(6)];
            const bool expected = WalkTheBuckets(*map, d, x, y, level, radius);
            ASSERT_EQ(map->Searches().IsAreaClear(*owner, x, y, level, radius), expected)
                << x << "," << y << " level " << level << " radius " << radius;
            ASSERT_EQ(map->Searches().IsAreaClearExcept({d}, x, y, level, radius), expected);
            ++(expected ? clear : blocked);
        }
        }
    }
    EXPECT_GT(clear, 300u);
    EXPECT_GT(blocked, 300u);
}

// The candidates of a place search share what their area tests found: the destinations that refused
// earlier candidates are tried first. Searches on rings around places in a crowd, on each level and of
// several radii, with the searching creature's own destination left out (often one near the ring),
// each candidate against the buckets' walk; destinations move between searches.
TEST_F(CreatureAreaTest, PlaceSearchCandidatesAgreeWithTheBucketWalk) {
    File(600, 200, 300, {1.0f, 2.0f, 4.0f, 4.0f, 9.0f});
    const float radii[] = {0.0f, 1.0f, 2.0f, 4.0f, 12.0f};
    size_t clear = 0, blocked = 0;
    for (int search = 0; search < 1500; ++search) {
        for (uint32_t k = Next(4); k > 0; --k)
            Change(200, 300);
        // Around one of the destinations (or anywhere), leaving out that of a creature near it.
        const GCreatureDest* around = owners[Next(static_cast<uint32_t>(owners.size()))].second;
        const bool onOne = Next(4) != 0 && around->cell;
        const float cx = onOne ? around->x : Coordinate(150, 400);
        const float cy = onOne ? around->y : Coordinate(150, 400);
        const GCreatureDest* leftOut =
            Next(3) == 0 ? nullptr : owners[Next(static_cast<uint32_t>(owners.size()))].second;
        if (Next(2) == 0 && onOne) leftOut = around;
        const int32_t level = static_cast<int32_t>(Next(9) == 0 ? 2 : Next(5) == 0);
        const float radius = radii[Next(5)];
        GDestAreaMemo memo;
        // Two rings of twelve places, alternately either side of the first, as a place search walks.
        for (int ring = 1; ring <= 2; ++ring) {
            const float r = static_cast<float>(ring) * (2.0f * radius + 2.0f);
            for (int k = 0; k < 12; ++k) {
                const float a = static_cast<float>((k + 1) / 2) * 0.5236f * (k % 2 == 0 ? 1.0f : -1.0f);
                const float x = cx + r * std::cos(a), y = cy + r * std::sin(a);
                const bool expected = WalkTheBuckets(*map, leftOut, x, y, level, radius);
                ASSERT_EQ(map->Searches().IsAreaClearExcept(memo, leftOut, x, y, level, radius), expected)
                    << "search " << search << " at " << x << "," << y << " level " << level << " radius "
                    << radius;
                ++(expected ? clear : blocked);
            }
        }
    }
    EXPECT_GT(clear, 2000u);
    EXPECT_GT(blocked, 2000u);
}

} // namespace
} // namespace map_test
