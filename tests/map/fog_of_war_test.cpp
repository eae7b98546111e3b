// Fog of war: the bits a circle reveals, the fogged test, the reveal radius of units, whose units,
// markers and revealers the pass draws, the three-cell margin around sections, and bits that do not
// depend on the order or the threads the reveals run on.
#include "search_test_support.h"

#include "map/g_fog_of_war_pass.h"
#include "map/g_fog_view.h"
#include "objects/g_marker_object.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <thread>

namespace map_test {
namespace {

// The revealed fog cells (column, row) of a section, in map fog-cell coordinates.
std::set<std::pair<uint32_t, uint32_t>> Revealed(const GFogofWarSection& section) {
    std::set<std::pair<uint32_t, uint32_t>> cells;
    for (uint32_t bit = 0; bit < section.BitCount(); ++bit)
        if ((section.bits[bit / 8] >> (bit % 8)) & 1)
            cells.insert({section.blockX * FogCellsPerBlock + bit % section.RowStride(),
                          section.blockY * FogCellsPerBlock + bit / section.RowStride()});
    return cells;
}

TEST(FogSectionReveal, CirclesSetTheCellsOfTheirRowsHalfChords) {
    using Cells = std::set<std::pair<uint32_t, uint32_t>>;
    struct Case {
        float x, y, radius;
        Cells first, second; // the sections of blocks 0-15 and 16-31 across
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {
             // Row 0 (dy 0) gets columns 0 and 1; row 1 (dy 16) column 0 only (h 0).
             Case{8, 8, 16, {{0, 0}, {1, 0}, {0, 1}}, {}},
             // Centred on the sections' edge: each takes its own columns; the half chord 0 of row 1
             // falls in the second.
             Case{8192, 8, 16, {{511, 0}}, {{512, 0}, {513, 0}, {512, 1}}},
             // A negative centre still reaches column 0; a farther one is refused by the box test.
             Case{-8, 8, 16, {{0, 0}, {0, 1}}, {}},
             Case{-20, 8, 16, {}, {}},
             Case{8, -40, 16, {}, {}},
             Case{104, 104, 0, {{6, 6}}, {}},
             Case{100, 100, 0, {}, {}},
             Case{100, 100, -1, {}, {}},
             Case{nan, 8, 16, {}, {}},
             Case{8, 8, inf, {}, {}},
         }) {
        GFogofWarSection first(0, 0, 16, 16), second(16, 0, 16, 16);
        const float centre[2] = {c.x, c.y};
        first.RevealCircle(centre, c.radius);
        second.RevealCircle(centre, c.radius);
        EXPECT_EQ(Revealed(first), c.first) << c.x << "," << c.y << " r " << c.radius;
        EXPECT_EQ(Revealed(second), c.second) << c.x << "," << c.y << " r " << c.radius;
    }
}

TEST(FogSectionReveal, AHugeRadiusCoversTheWholeSectionWithoutWalkingItsRows) {
    GFogofWarSection section(16, 16, 4, 2);
    const float centre[2] = {0, 0};
    section.RevealCircle(centre, 1e30f);
    EXPECT_EQ(Revealed(section).size(), section.BitCount());
    section.ClearBits();
    EXPECT_TRUE(Revealed(section).empty());
}

// The local player and shared views from tables.
class FogViewDouble : public GFogView {
public:
    int32_t LocalPlayer() override { return local; }
    bool SharesView(int32_t player) override { return shared.count(player) != 0; }
    int32_t local = 1;
    std::set<int32_t> shared;
};

// Unit view values and creatures' move ends from tables.
class FogUnitServices : public SearchUnitServices {
public:
    std::array<float, 2> PositionEnd(const GMapObjectBase& creature) override {
        const auto found = ends.find(creature.ID);
        return found == ends.end() ? SearchUnitServices::PositionEnd(creature) : found->second;
    }
    std::map<uint32_t, std::array<float, 2>> ends;
    GFogUnitView FogUnitView(const GMapObjectBase& unit) override {
        const auto found = views.find(unit.ID);
        return found == views.end() ? GFogUnitView{} : found->second;
    }
    std::map<uint32_t, GFogUnitView> views;
};

class FogPass : public SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        test::InstallService(unit_services, &units);
        test::InstallService(fog_view, &view);
    }
    void TearDown() override {
        test::InstallService(fog_view, nullptr);
        SearchTest::TearDown();
    }
    SearchObject& Unit(SearchList list, float x, float y, int32_t player, float radius) {
        SearchObject& unit = Add(list, x, y, player);
        units.views[unit.ID] = {radius, 0.0f};
        return unit;
    }
    GMarkerObject& Marker(float x, float y, int32_t player, float radius) {
        auto* marker =
            new GMarkerObject(*map, markerTemplate, ++lastId, {x, y, 0}, 0.0f, {1, 0, 0}, {0, 0, 1}, player);
        marker->Player = player;
        marker->View = radius;
        marker->LinkToCell(*marker->CurrentCell);
        return *marker;
    }
    bool Seen(float x, float y) const { return !map->IsFogged(x, y); }

    FogViewDouble view;
    FogUnitServices units;
    GMarkerObjectTemplate markerTemplate{"FogMarker"};
};

TEST_F(FogPass, IsFoggedOffTheMapAndWhereNothingRevealed) {
    Unit(SearchList::BIs, 1000, 1000, 1, 100);
    map->UpdateFogofWar();
    for (const auto& [x, y] :
         std::vector<std::pair<float, float>>{{-1, 1000},
                                              {1000, -1},
                                              {map->WorldWidth(), 1000},
                                              {1000, map->WorldHeight()},
                                              {std::numeric_limits<float>::quiet_NaN(), 1000},
                                              {1200, 1000},
                                              {0, 0}})
        EXPECT_TRUE(map->IsFogged(x, y)) << x << "," << y;
    EXPECT_TRUE(Seen(1000, 1000));
    EXPECT_TRUE(Seen(1090, 1000));
}

TEST_F(FogPass, RevealRadiusGrowsWithHeightAboveTheGround) {
    SearchObject& unit = Add(SearchList::Creatures, 1000, 1000, 1);
    unit.Elevation = 60.0f;
    unit.Hover = 6.0f;
    units.views[unit.ID] = {200.0f, 1.0f};
    EXPECT_FLOAT_EQ(FogRevealRadius(*map, unit), 300.0f);
    units.views[unit.ID] = {-1.0f, 1.0f};
    EXPECT_EQ(FogRevealRadius(*map, unit), 0.0f) << "FogofWarView unset reveals nothing";
    units.views[unit.ID] = {200.0f, -10.0f};
    EXPECT_EQ(FogRevealRadius(*map, unit), 0.0f) << "never below 0";
}

TEST_F(FogPass, OnlyTheLocalPlayerAndSharedViewsReveal) {
    view.shared = {0, 2};
    Unit(SearchList::BIs, 600, 600, 1, 50);
    Unit(SearchList::Buildings, 1600, 600, 2, 50);
    Unit(SearchList::Creatures, 2600, 600, 3, 50);
    Unit(SearchList::Creatures, 3600, 600, 0, 50);
    Unit(SearchList::Projectiles, 4600, 600, 1, 50);
    Marker(600, 2600, 1, 50);
    Marker(1600, 2600, 2, 50);
    map->MinimapMarks().AddTimedRevealer(1, 2600, 2600, 50, 0.5f);
    map->MinimapMarks().AddTimedRevealer(2, 3600, 2600, 50, 10.0f);
    map->UpdateFogofWar();
    EXPECT_TRUE(Seen(600, 600));
    EXPECT_TRUE(Seen(1600, 600)) << "units of a shared view reveal";
    EXPECT_FALSE(Seen(2600, 600));
    EXPECT_FALSE(Seen(3600, 600)) << "Gaia never reveals";
    EXPECT_FALSE(Seen(4600, 600)) << "projectiles are no viewers";
    EXPECT_TRUE(Seen(600, 2600));
    EXPECT_FALSE(Seen(1600, 2600)) << "markers of a shared view do not reveal";
    EXPECT_TRUE(Seen(2600, 2600));
    EXPECT_FALSE(Seen(3600, 2600));
    ASSERT_EQ(map->MinimapMarks().TimedRevealers().size(), 2u) << "a two-step revealer is counted down once";

    map->UpdateFogofWar();
    EXPECT_TRUE(Seen(2600, 2600)) << "revealed in the pass it runs out in";
    EXPECT_EQ(map->MinimapMarks().TimedRevealers().size(), 1u);
    map->UpdateFogofWar();
    EXPECT_FALSE(Seen(2600, 2600));

    view.local = -1;
    map->UpdateFogofWar();
    EXPECT_FALSE(Seen(600, 600)) << "without a local player the pass only clears";
}

TEST_F(FogPass, CreaturesRevealAroundWhereTheirMoveEnds) {
    const SearchObject& creature = Unit(SearchList::Creatures, 600, 600, 1, 100);
    const SearchObject& building = Unit(SearchList::Buildings, 3000, 600, 1, 100);
    units.ends[creature.ID] = {1600, 600};
    units.ends[building.ID] = {4000, 600};
    map->UpdateFogofWar();
    EXPECT_FALSE(Seen(600, 600));
    EXPECT_TRUE(Seen(1600, 600));
    EXPECT_TRUE(Seen(3000, 600)) << "other units reveal around where they stand";
    EXPECT_FALSE(Seen(4000, 600));
}

TEST_F(FogPass, UnitsRevealIntoSectionsUpToThreeCellsAway) {
    map = NewMap(48 * 16, 16);
    view.shared = {};
    // Section 0 spans cells 0-15; cell 18 is inside its margin, cell 19 not.
    Unit(SearchList::BIs, 18 * 512 + 10, 100, 1, 1500);
    map->UpdateFogofWar();
    EXPECT_TRUE(Seen(8000, 100));
    EXPECT_FALSE(Seen(7500, 100)) << "beyond the radius";
    map = NewMap(48 * 16, 16);
    Unit(SearchList::BIs, 19 * 512 + 10, 100, 1, 1500);
    map->UpdateFogofWar();
    EXPECT_FALSE(Seen(8000, 100)) << "four cells away the section takes no order";
    EXPECT_TRUE(Seen(8300, 100));
}

TEST_F(FogPass, RunsOnTheThreadsTheEngineSettingsName) {
    struct Case {
        uint32_t setting, threads;
    };
    for (const Case& c : {Case{0, FogWorkerCount}, Case{1, 1}, Case{3, 3}, Case{1000, 64}}) {
        engine_settings->fogPassThreads = c.setting;
        EXPECT_EQ(FogPassThreads(), c.threads) << c.setting;
    }
    WriteDefaultSettings(*engine_settings, false);
    EXPECT_EQ(FogPassThreads(), FogWorkerCount);
}

TEST_F(FogPass, BitsDoNotDependOnOrderOrThreads) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-200.0f, 5300.0f), radius(0.0f, 900.0f);
    std::vector<SearchObject*> units;
    for (int k = 0; k < 400; ++k) {
        const float x = std::clamp(place(random), 0.0f, 5119.0f),
                    y = std::clamp(place(random), 0.0f, 5119.0f);
        units.push_back(&Unit(static_cast<SearchList>(static_cast<int>(SearchList::BIs) + k % 3), x, y,
                              1 + k % 2, radius(random)));
    }
    view.shared = {2};
    map->UpdateFogofWar();
    std::vector<std::vector<uint8_t>> first;
    for (const auto& section : map->FogSections())
        first.push_back(section->bits);
    // Later passes, on the calling thread alone and on pools of other sizes among them.
    for (uint32_t threads : {FogWorkerCount, 1u, 3u, 1u, FogWorkerCount}) {
        engine_settings->fogPassThreads = threads;
        map->UpdateFogofWar();
        for (size_t s = 0; s < first.size(); ++s)
            ASSERT_EQ(map->FogSections()[s]->bits, first[s]) << threads << " pass threads";
    }
    engine_settings->fogPassThreads = 0;

    // The same orders run shuffled on one thread, then split over three threads.
    std::vector<DrawReadableFogofWar_order> orders;
    for (const auto& section : map->FogSections())
        for (uint32_t cell = 0; cell < map->CellsAcross() * map->CellsDown(); ++cell)
            for (uint32_t player : {1u, 2u})
                orders.push_back({section.get(), &map->CellByIndex(cell), player});
    for (uint32_t threads : {1u, 3u}) {
        std::shuffle(orders.begin(), orders.end(), random);
        for (const auto& section : map->FogSections())
            section->ClearBits();
        std::vector<std::thread> workers;
        for (uint32_t k = 0; k < threads; ++k)
            workers.emplace_back([&, k] { DrawReadableFogofWarWorker(*map, orders, k, threads); });
        for (std::thread& worker : workers)
            worker.join();
        for (size_t s = 0; s < first.size(); ++s)
            EXPECT_EQ(map->FogSections()[s]->bits, first[s]) << threads << " threads";
    }
}

} // namespace
} // namespace map_test
