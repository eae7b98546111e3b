// The circle searches, the rectangle enumeration and the sorting of search results.
#include "search_test_support.h"

#include "bindings/script_class_tags.h"
#include "script/state.h"
#include "script/table.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <tuple>

namespace map_test {
namespace {

// The tests file objects into the map's cell lists with Add, run a search that appends to the
// caller's container, and compare the IDs with an exact sequence, so order is tested as strictly
// as membership. The fixed circle cases call RebuildBounds between Add and the search, because a
// list's box does not follow later links; the rectangle enumeration and the sort run without it.
// The randomised test has no expected list and compares two runs of the same queries instead. NaN
// and infinity serve the cases with unusable or unbounded input.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// Takes whole kinds only: the template set and its type mask keep their defaults, and a default
// filter matches nothing by itself.
GSearchFilter Kinds(uint32_t classMask) {
    GSearchFilter filter;
    filter.classMask = classMask;
    return filter;
}
// With every bit set no kind is left out, whichever bit it uses.
const GSearchFilter everything = Kinds(0xffffffffu);

using SearchCircleTest = SearchTest;

TEST_F(SearchCircleTest, VisitsCellsRowByRowListsInTheirOrderAndObjectsNewestFirst) {
    // Cell (1, 0), then cell (0, 1), then cell (0, 0) linked first: the walk still starts at (0, 0).
    const uint32_t inRow1 = Add(SearchList::Markers, 300, 700).ID;
    // Cells are 512 units wide, so 300 falls in index 0 and 700 in index 1. This object is linked
    // after inRow1 but found before it, because a row's cells are finished before the next row
    // starts.
    const uint32_t inCell10 = Add(SearchList::UnitObjects, 700, 300).ID;
    const uint32_t projectile = Add(SearchList::Projectiles, 300, 300, 0).ID;
    const uint32_t creature8 = Add(SearchList::Creatures, 310, 300, 8).ID;
    const uint32_t creature2 = Add(SearchList::Creatures, 320, 300, 2).ID;
    const uint32_t building2 = Add(SearchList::Buildings, 330, 300, 2).ID;
    const uint32_t bi0 = Add(SearchList::BIs, 340, 300, 0).ID;
    const uint32_t dead = Add(SearchList::DeadObjects, 350, 300).ID;
    const uint32_t markerOld = Add(SearchList::Markers, 360, 300).ID;
    const uint32_t markerNew = Add(SearchList::Markers, 370, 300).ID;
    const uint32_t particle = Add(SearchList::ParticleEffects, 380, 300).ID;
    const uint32_t light = Add(SearchList::Lights, 390, 300).ID;
    const uint32_t unit = Add(SearchList::UnitObjects, 400, 300).ID;
    RebuildBounds();
    std::vector<GMapObjectBase*> found;
    // Player -1 takes the lists of every player. The square runs from -500 to 1500 on both axes
    // and so covers all three cells in use.
    map->Searches().SearchCircleSorted(-1, everything, found, 500, 500, 1000);
    EXPECT_EQ(Ids(found),
              (std::vector<uint32_t>{unit, light, particle, markerNew, markerOld, dead, bi0, projectile,
                                     building2, creature2, creature8, inCell10, inRow1}));
}

TEST_F(SearchCircleTest, WalksExactlyTheCellsOfTheCirclesSquare) {
    // One object per cell that answers every circle: the cells visited are those named by the range.
    std::map<uint32_t, std::pair<int, int>> cellOf;
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 10; ++column) {
            SearchObject& object = Add(SearchList::UnitObjects, column * 512.0f + 256, row * 512.0f + 256);
            // Without this the distance test would hide visited cells: the circle at (1100, 1100)
            // with radius 100 touches cell (1, 1), whose centre (768, 768) lies about 470 away.
            object.everywhere = true;
            cellOf[object.ID] = {column, row};
        }
    RebuildBounds();
    struct Case {
        float x, y, radius;
        std::vector<std::pair<int, int>> cells;
    };
    // A cell range is (centre - radius) / 512 to (centre + radius) / 512, truncated. For 1300 and
    // 100 that is 1200 to 1400, cell 2 alone; for 1100 it is 1000 to 1200, cells 1 and 2. At 5100
    // with radius 30 the upper end 5130 names cell 10, which is clipped because the grid ends at
    // 9. The last two squares lie wholly outside the grid.
    const std::vector<Case> cases{
        {1300, 1300, 100, {{2, 2}}},
        {1100, 1100, 100, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
        {1024, 600, 10, {{1, 1}, {2, 1}}},
        // -100 truncates to cell 0, -600 to cell -1, which the grid clips.
        {100, 100, 700, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {5100, 5100, 30, {{9, 9}}},
        {-5000, 300, 100, {}},
        {300, 9000, 100, {}},
    };
    for (const Case& c : cases) {
        std::vector<GMapObjectBase*> found;
        map->Searches().SearchCircleSorted(-1, everything, found, c.x, c.y, c.radius);
        std::vector<std::pair<int, int>> cells;
        for (const GMapObjectBase* object : found)
            cells.push_back(cellOf[object->ID]);
        EXPECT_EQ(cells, c.cells) << c.x << ", " << c.y << " r " << c.radius;
    }
}

TEST_F(SearchCircleTest, FiltersTakeWholeKindsOrOnlyTheNamedTemplates) {
    SearchTemplate other{"Other", 0x10};
    const uint32_t tower1 = Add(SearchList::Buildings, 100, 100, 1, &tower).ID;
    const uint32_t plainBuilding = Add(SearchList::Buildings, 110, 100, 1).ID;
    const uint32_t marker = Add(SearchList::Markers, 120, 100).ID;
    const uint32_t deadOf3 = Add(SearchList::DeadObjects, 130, 100, 3).ID;
    const uint32_t deadOf4 = Add(SearchList::DeadObjects, 140, 100, 4).ID;
    const uint32_t creature3 = Add(SearchList::Creatures, 150, 100, 3).ID;
    const uint32_t creature5 = Add(SearchList::Creatures, 160, 100, 5).ID;
    RebuildBounds();
    GSearchFilter towers;
    // AddTemplate fills both halves of the template filter, the set and the type mask; no whole
    // kind is switched on, so the plain building must stay out.
    towers.AddTemplate(tower);
    GSearchFilter deadByTemplate;
    deadByTemplate.AddTemplate(plain);
    // The bit is set by hand so that the empty result below cannot be put down to a missing type:
    // dead objects are not matched through templates even when the mask names them.
    deadByTemplate.templateTypeMask |= GSearchKind::DeadObject;
    struct Case {
        const char* name;
        int32_t player;
        GSearchFilter filter;
        std::vector<uint32_t> ids;
    };
    // Within one list the newest comes first, so plainBuilding precedes tower1. Dead objects share
    // a list across players, hence deadOf4 before deadOf3, and a player number is checked per
    // object. Creatures are walked by ascending player instead: creature3 precedes creature5
    // although it is older.
    const std::vector<Case> cases{
        {"no filter finds nothing", -1, GSearchFilter{}, {}},
        {"a template takes only its objects", -1, towers, {tower1}},
        {"the kind takes every building", -1, Kinds(GSearchKind::Building), {plainBuilding, tower1}},
        {"markers", -1, Kinds(GSearchKind::Marker), {marker}},
        {"dead objects of any player", -1, Kinds(GSearchKind::DeadObject), {deadOf4, deadOf3}},
        {"dead objects of player 3", 3, Kinds(GSearchKind::DeadObject), {deadOf3}},
        {"dead objects never through templates", -1, deadByTemplate, {}},
        {"creatures of player 3", 3, Kinds(GSearchKind::Creature), {creature3}},
        {"creatures of every player in order", -1, Kinds(GSearchKind::Creature), {creature3, creature5}},
        {"a player above 8 has no lists", 9, Kinds(GSearchKind::Creature), {}},
    };
    for (const Case& c : cases) {
        std::vector<GMapObjectBase*> found;
        // The farthest object stands 60 units from the centre, well inside 200, so only the player
        // and the filter decide the result.
        map->Searches().SearchCircleSorted(c.player, c.filter, found, 100, 100, 200);
        EXPECT_EQ(Ids(found), c.ids) << c.name;
    }
    // The test never wrote this mask for towers, so the bit comes from AddTemplate.
    EXPECT_EQ(towers.templateTypeMask, 0x10000u);
    GSearchFilter twice;
    twice.AddTemplate(other);
    // Adding the same template again must leave the set with one entry.
    twice.AddTemplate(other);
    EXPECT_EQ(twice.templateSet.size(), 1u);
}

TEST_F(SearchCircleTest, BadCentresAndRadiiFindNothingOrEachObjectOnce) {
    // Filled from the front, so it runs from the last object added back to the first; reversing it
    // gives the order of cells (0, 0) to (9, 9).
    std::vector<uint32_t> all;
    for (int k = 0; k < 10; ++k)
        all.insert(all.begin(), Add(SearchList::UnitObjects, 100.0f + 512.0f * k, 100.0f + 512.0f * k).ID);
    RebuildBounds();
    // One object per cell along the diagonal, cells row by row. Squares beyond the float range find
    // nothing rather than something.
    std::vector<uint32_t> inWalkOrder(all.rbegin(), all.rend());
    struct Case {
        float x, y, radius;
        bool findsAll;
    };
    // An object stands exactly at (100, 100), yet a radius of zero or less finds nothing. NaN in
    // any of the three numbers also finds nothing, even beside an infinite radius. Around a finite
    // centre inside the map, 1e9 and infinity both reach the whole grid, and each object must
    // still appear just once.
    const std::vector<Case> cases{
        {100, 100, 0, false},        {100, 100, -5, false},     {NaN, 100, 50, false},
        {100, NaN, 50, false},       {100, 100, NaN, false},    {-1e6f, -1e6f, 1000, false},
        {1e30f, 1e30f, 1e6f, false}, {100, 100, 1e9f, true},    {NaN, NaN, Inf, false},
        {2500, 2500, Inf, true},     {-1e30f, 0, 1e31f, false},
    };
    for (const Case& c : cases) {
        std::vector<GMapObjectBase*> found;
        map->Searches().SearchCircleSorted(-1, everything, found, c.x, c.y, c.radius);
        EXPECT_EQ(Ids(found), c.findsAll ? inWalkOrder : std::vector<uint32_t>{})
            << c.x << ", " << c.y << " r " << c.radius;
    }
}

TEST_F(SearchCircleTest, PointListsGiveTheirObjectsInListOrderWhateverTheirCountSays) {
    // Markers and dead objects, inside and outside the circle, appended to a list already holding
    // some: the count only sizes the walk's buffer, the links decide what is visited.
    const uint32_t inside1 = Add(SearchList::Markers, 100, 100).ID;
    Add(SearchList::Markers, 400, 100);
    const uint32_t inside2 = Add(SearchList::Markers, 110, 100).ID;
    const uint32_t inside3 = Add(SearchList::Markers, 120, 100).ID;
    Add(SearchList::Markers, 100, 400);
    const uint32_t dead = Add(SearchList::DeadObjects, 130, 100, 4).ID;
    RebuildBounds();
    // A reference to the live list, so changing count below changes what the search reads.
    GMapCellList& markers = map->CellAt(100, 100).markers;
    const uint32_t trueCount = markers.count;
    // Stands outside the circle and only fills the result before each search. It has to stay in
    // front, which shows that the search appends and does not clear.
    SearchObject& earlier = Add(SearchList::UnitObjects, 600, 600);
    // Five markers are linked, so the counts tried are 5, 0, 1, 3 and 15. A walk that trusted the
    // count would lose markers at 0, 1 or 3, or run past the last link at 15.
    for (const uint32_t count : {trueCount, 0u, 1u, 3u, trueCount + 10}) {
        markers.count = count;
        std::vector<GMapObjectBase*> found{&earlier};
        map->Searches().SearchCircleSorted(-1, everything, found, 100, 100, 50);
        EXPECT_EQ(Ids(found), (std::vector<uint32_t>{earlier.ID, inside3, inside2, inside1, dead}))
            << "count " << count;
    }
    // Put back so that the list is consistent again when the map is taken down.
    markers.count = trueCount;
}

TEST_F(SearchCircleTest, AListLinkedIntoAfterItsBoxWasBuiltIsSkippedUntilTheNextRebuild) {
    // This marker alone decides the list's box. The later one shares its cell, since 400 is below
    // 512, but lies outside that box, so the whole list is skipped.
    Add(SearchList::Markers, 100, 100);
    RebuildBounds();
    const uint32_t late = Add(SearchList::Markers, 400, 400).ID;
    std::vector<GMapObjectBase*> found;
    map->Searches().SearchCircleSorted(-1, everything, found, 400, 400, 10);
    EXPECT_TRUE(found.empty());
    RebuildBounds();
    map->Searches().SearchCircleSorted(-1, everything, found, 400, 400, 10);
    EXPECT_EQ(Ids(found), std::vector<uint32_t>{late});
}

// The circle searches read dense copies of the point-tested lists' positions, kept from one search to
// the next. Through random links, moves of every kind, deletions and updates, each search must give
// what it gives once every copy is made afresh (every list marked).
TEST_F(SearchCircleTest, KeptPositionCopiesAnswerAsFreshOnesThroughLinksMovesAndDeletions) {
    // A fixed seed, so a failing round number can be reached again.
    std::mt19937 random(11);
    // Positions stay below 5120, the far edge of ten cells of 512 units, so no object leaves the
    // grid.
    std::uniform_real_distribution<float> place(0.0f, 5119.0f), radius(0.0f, 1500.0f);
    const SearchList lists[] = {SearchList::Lights,      SearchList::ParticleEffects, SearchList::Markers,
                                SearchList::DeadObjects, SearchList::Projectiles,     SearchList::UnitObjects};
    GSearchFilter markersOfTemplate;
    // Written directly, not through AddTemplate, so that one template is looked for among two
    // kinds that are tested by their position.
    markersOfTemplate.templateTypeMask = GSearchKind::Marker | GSearchKind::Projectile;
    markersOfTemplate.templateSet.push_back(&tower);
    const GSearchFilter filters[] = {everything, Kinds(GSearchKind::Marker),
                                     Kinds(GSearchKind::DeadObject | GSearchKind::Projectile),
                                     markersOfTemplate};
    std::vector<SearchObject*> objects;
    auto markEveryList = [&] {
        for (uint32_t i = 0; i < map->CellsAcross() * map->CellsDown(); ++i) {
            GMapCell& cell = map->CellByIndex(i);
            // Marking makes a list's copy stale, so the next search has to build it again from the
            // objects themselves.
            cell.ForEachList([&cell](GMapCellList& list) { cell.Mark(list); });
        }
    };
    for (int round = 0; round < 40; ++round) {
        for (int change = 0; change < 25; ++change) {
            // Of five values two add, and one each sets a location, tracks a move and deletes, so
            // the population grows on average. With no objects the value is forced to 0, so the
            // null object below is never used.
            const uint32_t what = objects.empty() ? 0 : random() % 5;
            const float x = place(random), y = place(random);
            SearchObject* object = objects.empty() ? nullptr : objects[random() % objects.size()];
            if (what <= 1) {
                objects.push_back(&Add(lists[random() % 6], x, y, static_cast<int32_t>(random() % 9),
                                       random() % 2 ? &tower : nullptr));
            } else if (what == 2) {
                object->SetLocation(x, y, 0);
            } else if (what == 3) {
                // As projectiles move: the move filed, then the position written (re-filed at the update).
                object->TrackMove(x, y);
                object->x = x;
                object->y = y;
            } else {
                // Unlinked before the delete, or the cell's list would keep a link to freed
                // memory. It also leaves the vector, so no later change or round can pick it.
                object->UnlinkFromCell(*object->CurrentCell);
                objects.erase(std::find(objects.begin(), objects.end(), object));
                delete object;
            }
        }
        // Updating only every third round leaves tracked moves pending in the others, so searches
        // also run between a move and its re-filing.
        if (round % 3 == 0) map->Update();
        std::vector<std::vector<uint32_t>> kept;
        std::vector<std::tuple<float, float, float, int32_t, size_t>> queries;
        // Drawn once and stored, because answers() runs twice and both runs need the same
        // questions. The players go from -1, meaning all, to 8.
        for (int q = 0; q < 12; ++q)
            queries.emplace_back(place(random), place(random), radius(random),
                                 static_cast<int32_t>(random() % 10) - 1, random() % 4);
        auto answers = [&] {
            std::vector<std::vector<uint32_t>> all;
            for (const auto& [x, y, r, player, filter] : queries) {
                std::vector<GMapObjectBase*> found;
                map->Searches().SearchCircleSorted(player, filters[filter], found, x, y, r);
                all.push_back(Ids(found));
            }
            return all;
        };
        // Has to run before the marking: once the lists are marked, the kept copies under test are
        // no longer what answers.
        const std::vector<std::vector<uint32_t>> withKeptCopies = answers();
        markEveryList();
        ASSERT_EQ(withKeptCopies, answers()) << "round " << round;
    }
}

TEST_F(SearchCircleTest, ScriptResultsListBattalionsOnceAfterEverythingByBattalionId) {
    const uint32_t inB50a = Add(SearchList::Creatures, 100, 100, 1).ID;
    const uint32_t alone = Add(SearchList::Creatures, 110, 100, 1).ID;
    const uint32_t inB40 = Add(SearchList::Creatures, 120, 100, 2).ID;
    const uint32_t inB50b = Add(SearchList::Creatures, 700, 100, 1).ID;
    const uint32_t inB50c = Add(SearchList::Creatures, 130, 100, 3).ID;
    const uint32_t marker = Add(SearchList::Markers, 720, 100).ID;
    // Keyed by object ID, with the battalion's ID as value. The creature alone and the marker have
    // no entry and are listed as themselves.
    services.battalionOf = {{inB50a, 50}, {inB50b, 50}, {inB50c, 50}, {inB40, 40}};
    RebuildBounds();
    LuaState state;
    state.Open();
    // The search fills the table on top of the stack, so it must be pushed first; it is read back
    // from there afterwards.
    state.PushNewTable();
    const int32_t n = map->Searches().SearchCircle(state, -1, everything, 400, 100, 400);
    LuaTable* table = state.ToTable(-1);
    ASSERT_NE(table, nullptr);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (int32_t k = 1; k <= n; ++k)
        got.emplace_back(table->GetInt(k).tag, table->GetInt(k).payload);
    // Six objects give four entries: the three creatures of battalion 50 become one and the
    // creature of battalion 40 another. Battalions wait until both cells are walked, so the marker
    // from cell (1, 0) precedes them, and 40 precedes 50 although 50 was met first.
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{SearchObjectTag, alone},
                                                               {SearchObjectTag, marker},
                                                               {ScriptClassTags.battalion, 40},
                                                               {ScriptClassTags.battalion, 50}}));
    EXPECT_TRUE(table->GetInt(n + 1).IsNil());
    // Without battalions every creature is listed one by one.
    std::vector<GMapObjectBase*> found;
    map->Searches().SearchCircleSorted(-1, everything, found, 400, 100, 400);
    // Cell (0, 0) gives its creatures by player, newest first within player 1; cell (1, 0) follows
    // with its marker before its creature.
    EXPECT_EQ(Ids(found), (std::vector<uint32_t>{alone, inB50a, inB40, inB50c, marker, inB50b}));
}

TEST_F(SearchCircleTest, SortingByDistanceKeepsTheOrderOfEqualDistances) {
    SearchObject& east = Add(SearchList::Markers, 200, 100);
    SearchObject& north = Add(SearchList::Markers, 100, 200);
    SearchObject& near = Add(SearchList::Markers, 110, 100);
    SearchObject& west = Add(SearchList::Markers, 0, 100);
    // From (100, 100) near is 10 away and the other three exactly 100. Only near may move; west,
    // east and north keep this order, which an unstable sort would not promise.
    std::vector<GMapObjectBase*> objects{&west, &east, &near, &north};
    GMapSearches::SortByDistance(objects, 100, 100);
    EXPECT_EQ(Ids(objects), (std::vector<uint32_t>{near.ID, west.ID, east.ID, north.ID}));
}

TEST_F(SearchCircleTest, TheRectangleEnumerationTakesPositionsInsideEdgesIncluded) {
    const uint32_t onEdge = Add(SearchList::UnitObjects, 1000, 600).ID;
    const uint32_t light = Add(SearchList::Lights, 700, 700).ID;
    const uint32_t marker = Add(SearchList::Markers, 600, 600).ID;
    const uint32_t particle = Add(SearchList::ParticleEffects, 650, 650).ID;
    const uint32_t creature = Add(SearchList::Creatures, 700, 800, 4).ID;
    const uint32_t projectile = Add(SearchList::Projectiles, 800, 800, 1).ID;
    // Inside the rectangle but missing from the expected IDs: this enumeration passes over dead
    // objects.
    Add(SearchList::DeadObjects, 700, 700);
    // Half a unit past the right edge, while onEdge at exactly 1000 is taken.
    Add(SearchList::UnitObjects, 1000.5f, 600);
    // In the low margin cell but outside the rectangle.
    Add(SearchList::UnitObjects, 100, 600);
    const uint32_t before = Add(SearchList::UnitObjects, 5000, 5000).ID;
    std::deque<GMapObjectBase*> list;
    // Both calls append to one list, so the object from the first rectangle stays in front. The
    // order of kinds differs from the circle walk: lights come after markers here, not before
    // particles.
    map->Searches().StartObjectsInRectEnum(4000, 4000, 5100, 5100, list);
    map->Searches().StartObjectsInRectEnum(600, 600, 1000, 1000, list);
    std::vector<uint32_t> ids;
    for (const GMapObjectBase* object : list)
        ids.push_back(object->ID);
    EXPECT_EQ(ids, (std::vector<uint32_t>{before, onEdge, particle, marker, light, projectile, creature}));
    list.clear();
    // A NaN edge and a rectangle with its corners swapped both give an empty result; the corners
    // are not put in order.
    map->Searches().StartObjectsInRectEnum(NaN, 0, 5000, 5000, list);
    map->Searches().StartObjectsInRectEnum(1000, 1000, 600, 600, list);
    EXPECT_TRUE(list.empty());
}

} // namespace
} // namespace map_test
