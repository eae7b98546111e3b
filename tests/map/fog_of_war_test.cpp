// Fog of war: the bits a circle reveals, the fogged test, the reveal radius of units, whose units,
// markers and revealers the pass draws, the three-cell margin around sections, and bits that do not
// depend on the threads the pass runs on or the order of its items.
#include "search_test_support.h"

#include "map/g_fog_of_war_pass.h"
#include "map/g_fog_view.h"
#include "map/g_timed_revealer.h"
#include "objects/g_marker_object.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <set>

namespace map_test {
namespace {

// The revealed fog cells (column, row) of a section, in map fog-cell coordinates.
std::set<std::pair<uint32_t, uint32_t>> Revealed(const GFogofWarSection& section) {
    // Bits run row by row, lowest bit of each byte first. In a section 512 cells wide, bit 513 is
    // bit 1 of byte 64 and stands for column 1 of row 1, to which the section's own block offset
    // is added.
    std::set<std::pair<uint32_t, uint32_t>> cells;
    for (uint32_t bit = 0; bit < section.BitCount(); ++bit)
        if ((section.bits[bit / 8] >> (bit % 8)) & 1)
            cells.insert({section.blockX * FogCellsPerBlock + bit % section.RowStride(),
                          section.blockY * FogCellsPerBlock + bit / section.RowStride()});
    return cells;
}

// Cells are 16 units wide. A row counts by its middle line, 16 x row + 8, and its columns run
// between the cells in which the chord's two ends fall. For centre 8192, 8 and radius 16, the
// chord of row 0 goes from 8176 to 8208, cells 511 to 513. Radius 0 at 104 hits the middle of row
// 6, while at 100 it misses every middle line.
TEST(FogSectionReveal, CirclesSetTheCellsOfTheirRowsHalfChords) {
    using Cells = std::set<std::pair<uint32_t, uint32_t>>;
    struct Case {
        float x, y, radius;
        Cells first, second; // the sections of blocks 0-15 and 16-31 across
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A centre that is not a number and an infinite radius reveal nothing, unlike a radius that is
    // huge but finite, which covers everything.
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
        // The sections meet at cell 512, so one circle given to both shows that each clips to its
        // own columns and neither drops nor repeats a cell at the edge.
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
    // The square of 1e30 is beyond a float's range, so a radius like this needs care in any
    // half-chord arithmetic. All 128 x 64 = 8192 cells must be set, though the centre lies outside
    // the section.
    section.RevealCircle(centre, 1e30f);
    EXPECT_EQ(Revealed(section).size(), section.BitCount());
    section.ClearBits();
    EXPECT_TRUE(Revealed(section).empty());
}

// The local player and shared views from tables.
class FogViewDouble : public GFogView {
public:
    int32_t LocalPlayer() override { return local; }
    // Answers from the table alone and does not count the local player as sharing with itself, so
    // the pass has to add that player on its own.
    bool SharesView(int32_t player) override { return shared.count(player) != 0; }
    int32_t local = 1;
    std::set<int32_t> shared;
};

// Unit view values and creatures' move ends from tables.
class FogUnitServices : public SearchUnitServices {
public:
    // The table is consulted for any unit, not just creatures, so a test can give a building an
    // end too and see that the pass doesn't ask for it.
    std::array<float, 2> PositionEnd(const GMapObjectBase& creature) override {
        const auto found = ends.find(creature.ID);
        return found == ends.end() ? SearchUnitServices::PositionEnd(creature) : found->second;
    }
    std::map<uint32_t, std::array<float, 2>> ends;
    GFogUnitView FogUnitView(const GMapObjectBase& unit) override {
        const auto found = views.find(unit.ID);
        // A unit without an entry gets the default view values, so a test that wants it to reveal
        // must enter it here.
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
        // The view is a member of the fixture, so the global service must stop pointing at it
        // before the fixture is destroyed.
        test::InstallService(fog_view, nullptr);
        SearchTest::TearDown();
    }
    SearchObject& Unit(SearchList list, float x, float y, int32_t player, float radius) {
        SearchObject& unit = Add(list, x, y, player);
        // The table is keyed by ID, so the entry can only follow Add. The second value, the growth
        // with height, is 0, which makes the reveal radius exactly the one given.
        units.views[unit.ID] = {radius, 0.0f};
        return unit;
    }
    GMarkerObject& Marker(float x, float y, int32_t player, float radius) {
        auto* marker =
            new GMarkerObject(*map, markerTemplate, ++lastId, {x, y, 0}, 0.0f, {1, 0, 0}, {0, 0, 1}, player);
        marker->Player = player;
        marker->View = radius;
        // The pass finds markers through the lists of the cells, so one that isn't linked would
        // never reveal. CurrentCell is dereferenced here, which is why callers keep x and y on the
        // map.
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
    // The map's width and height are already off the map, since positions run from 0 up to but not
    // including them. The last two points are on the map but farther than 100 from the one unit.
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
    // Growth factor 1 lifts the radius from 200 to 300 at this height, so factor -10 further down
    // would give 200 - 10 x 100 = -800, which is cut to 0.
    EXPECT_FLOAT_EQ(FogRevealRadius(*map, unit), 300.0f);
    // The unset value has to be tested before the growth is added: -1 + 100 would otherwise reveal
    // a circle of 99.
    units.views[unit.ID] = {-1.0f, 1.0f};
    EXPECT_EQ(FogRevealRadius(*map, unit), 0.0f) << "FogofWarView unset reveals nothing";
    units.views[unit.ID] = {200.0f, -10.0f};
    EXPECT_EQ(FogRevealRadius(*map, unit), 0.0f) << "never below 0";
}

TEST_F(FogPass, OnlyTheLocalPlayerAndSharedViewsReveal) {
    // Player 0 is put among the shared views on purpose of the check below: it must stay out even
    // when the view service says yes.
    view.shared = {0, 2};
    // Viewers stand 1000 or more apart with a radius of 50, so each point checked below can be lit
    // by one of them alone.
    Unit(SearchList::BIs, 600, 600, 1, 50);
    Unit(SearchList::Buildings, 1600, 600, 2, 50);
    Unit(SearchList::Creatures, 2600, 600, 3, 50);
    Unit(SearchList::Creatures, 3600, 600, 0, 50);
    Unit(SearchList::Projectiles, 4600, 600, 1, 50);
    Marker(600, 2600, 1, 50);
    Marker(1600, 2600, 2, 50);
    // Half a second is two steps: drawn in the first update and the second, gone in the third.
    // This holds only if the pass collects the revealers before it counts them down.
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
    // What remains is the 40-step revealer of player 2, which is counted down like the others
    // although it is never drawn for player 1.
    EXPECT_EQ(map->MinimapMarks().TimedRevealers().size(), 1u);
    map->UpdateFogofWar();
    EXPECT_FALSE(Seen(2600, 2600));

    // The shared views are still set, but without a local player they don't count either.
    view.local = -1;
    map->UpdateFogofWar();
    EXPECT_FALSE(Seen(600, 600)) << "without a local player the pass only clears";
}

TEST_F(FogPass, CreaturesRevealAroundWhereTheirMoveEnds) {
    const SearchObject& creature = Unit(SearchList::Creatures, 600, 600, 1, 100);
    const SearchObject& building = Unit(SearchList::Buildings, 3000, 600, 1, 100);
    units.ends[creature.ID] = {1600, 600};
    // The building gets an end as well, so the checks fail if the pass asks for the move's end of
    // anything but creatures.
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
    // The unit is at 9226, in section 1, and reaches back to 7726. Section 0 ends at 8192, so 8000
    // is lit only if that section also takes units from its margin.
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
    // 0 stands for the default count, and a setting beyond 64 is held to 64.
    for (const Case& c : {Case{0, FogWorkerCount}, Case{1, 1}, Case{3, 3}, Case{1000, 64}}) {
        engine_settings->fogPassThreads = c.setting;
        EXPECT_EQ(FogPassThreads(), c.threads) << c.setting;
    }
    // The loop leaves 1000 in the setting, so the defaults must really write this field for the
    // check to hold.
    WriteDefaultSettings(*engine_settings, false);
    EXPECT_EQ(FogPassThreads(), FogWorkerCount);
}

// The pass as first written, for the bits the pass must give: every section cleared, then every unit
// of a viewing player and every marker of the local player in the section's window (its cells and
// three around) and every timed revealer of the local player revealed into it, circle by circle.
std::vector<std::vector<uint8_t>> PlainPass(const GAIMap& map, const FogViewDouble& view) {
    GUnitServices* services = UnitServices();
    std::vector<std::vector<uint8_t>> bits;
    for (const auto& pointer : map.FogSections()) {
        // Takes only the place and size from the map's section and reveals into a fresh one, so
        // the map's own bits are neither read nor altered.
        GFogofWarSection section(pointer->blockX, pointer->blockY, pointer->blocksAcross, pointer->blocksDown);
        auto reveal = [&](float x, float y, float radius) {
            const float centre[2] = {x, y};
            section.RevealCircle(centre, radius);
        };
        // The block numbers are unsigned, so subtracting 3 near the map's edge would wrap round;
        // the window stops at 0 instead. A section at block 16, 16 across, looks at columns 13 to
        // 34, or up to the map's last.
        const uint32_t column0 = section.blockX > 3 ? section.blockX - 3 : 0;
        const uint32_t row0 = section.blockY > 3 ? section.blockY - 3 : 0;
        const uint32_t column1 = std::min(map.BlocksAcross(), section.blockX + section.blocksAcross + 3);
        const uint32_t row1 = std::min(map.BlocksDown(), section.blockY + section.blocksDown + 3);
        // With no local player the loop doesn't run, and the section's bits are returned all zero.
        for (uint32_t row = row0; row < row1 && view.local >= 0; ++row)
            for (uint32_t column = column0; column < column1; ++column) {
                const GMapCell& cell = map.Cells()[size_t{row} * map.BlocksAcross() + column];
                // Starts at 1, so units of player 0 are passed over even if its view is shared.
                for (int32_t player = 1; player < static_cast<int32_t>(MapCellPlayerCount); ++player) {
                    if (player != view.local && !view.shared.count(player)) continue;
                    const GMapCellPlayerLists& lists = cell.players[player];
                    for (const GMapCellList* list : {&lists.BIs, &lists.buildings, &lists.creatures})
                        for (const GMapObjectBase* unit = list->head; unit; unit = unit->NextInCell) {
                            std::array<float, 2> centre{unit->x, unit->y};
                            // The window goes by the cell that lists the creature, not by where
                            // its move ends. One listed outside the window is left out even if its
                            // circle would reach the section.
                            if (list == &lists.creatures) centre = services->PositionEnd(*unit);
                            reveal(centre[0], centre[1], FogRevealRadius(map, *unit));
                        }
                }
                for (const GMapObjectBase* object = cell.markers.head; object; object = object->NextInCell)
                    if (const GMarkerObject* marker = object->As<GMarkerObject>();
                        marker && marker->Player == view.local)
                        reveal(marker->x, marker->y, marker->View);
            }
        // Revealers belong to no cell, so each is tried on every section, whatever the distance.
        // Shared views don't count here, nor for markers.
        for (const GTimedRevealer& revealer : map.MinimapMarks().TimedRevealers())
            if (view.local >= 0 && revealer.player == view.local) reveal(revealer.x, revealer.y, revealer.radius);
        bits.push_back(section.bits);
    }
    return bits;
}

std::vector<std::vector<uint8_t>> SectionBits(const GAIMap& map) {
    std::vector<std::vector<uint8_t>> bits;
    // Walks the sections in the same order as PlainPass, so the two results can be compared entry
    // by entry.
    for (const auto& section : map.FogSections())
        bits.push_back(section->bits);
    return bits;
}

TEST(FogSectionReveal, RowsRevealedBandByBandAreTheWholeCircle) {
    struct Case {
        const char* name;
        float x, y, radius;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The section covers x from 0 to 6144 and y from 8192 to 16384. The circle above, for
    // instance, is centred at 7000 and reaches down to 8400, so just its lowest part falls inside.
    for (const Case& c : {Case{"inside", 2000, 1500, 700}, Case{"across the top edge", 3000, 8200, 900},
                          Case{"above, reaching in", 2000, 7000, 1400}, Case{"below, reaching in", 900, 17000, 1000},
                          Case{"left, reaching in", -300, 9000, 800}, Case{"on a row's middle", 104, 8200, 0},
                          Case{"huge", 0, 0, 1e30f}, Case{"larger than the stepped rows", 500, -70000, 80000},
                          Case{"negative", 2000, 9000, -0.1f}, Case{"not finite", nan, 9000, 100},
                          Case{"far away", 50000, 9000, 100}}) {
        GFogofWarSection whole(0, 16, 12, 16);
        const float centre[2] = {c.x, c.y};
        whole.RevealCircle(centre, c.radius);
        // The end row of a band is exclusive, and the section has 16 x 32 = 512 rows. Bands of 7
        // don't divide that: the last starts at row 511 and ends at 518, so rows past the section
        // must be cut off.
        for (uint32_t band : {1u, 7u, 32u, 512u}) {
            GFogofWarSection banded(0, 16, 12, 16);
            for (uint32_t row = 0; row < 16 * FogCellsPerBlock; row += band)
                banded.RevealCircleRows(centre, c.radius, row, row + band);
            EXPECT_EQ(banded.bits, whole.bits) << c.name << ", bands of " << band << " rows";
        }
    }
}

TEST_F(FogPass, BitsAreThoseOfThePlainPassOnAnyThreadsAndInAnyItemOrder) {
    // 40 x 36 cells: sections of 16, 16 and 8 cells across and of 16, 16 and 4 down.
    map = NewMap(40 * 16, 36 * 16);
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> placeX(-300.0f, map->WorldWidth() + 300.0f),
        placeY(-300.0f, map->WorldHeight() + 300.0f), radius(0.0f, 2200.0f);
    // The list goes by k % 3 and the player by k % 4, so all 12 pairs occur, 50 units each.
    // Players 0 and 3 must add nothing: one never reveals, the other is neither local nor shared.
    for (int k = 0; k < 600; ++k) {
        // Places are drawn up to 300 units outside the map and then clamped, so a good many units
        // end up in the edge cells, where windows are cut short.
        const float x = std::clamp(placeX(random), 0.0f, map->WorldWidth() - 1),
                    y = std::clamp(placeY(random), 0.0f, map->WorldHeight() - 1);
        const SearchObject& unit = Unit(static_cast<SearchList>(static_cast<int>(SearchList::BIs) + k % 3), x, y,
                                        k % 4, radius(random));
        // Some creatures' moves end far from their cells, some off the map.
        if (k % 7 == 2) units.ends[unit.ID] = {placeX(random), placeY(random)};
    }
    // Every tenth marker has a negative view and, k being even there, belongs to the local player,
    // so it has to be turned away for its radius and not for its owner.
    for (int k = 0; k < 40; ++k)
        Marker(std::clamp(placeX(random), 0.0f, map->WorldWidth() - 1),
               std::clamp(placeY(random), 0.0f, map->WorldHeight() - 1), 1 + k % 2,
               k % 10 == 0 ? -0.5f : radius(random));
    view.shared = {2};
    struct Pass {
        const char* name;
        uint32_t threads;
        bool addRevealer;
    };
    // The thread count goes up and down between passes, so bits left from a pass with other
    // threads would show up as a difference.
    for (const Pass& pass : {Pass{"first, on the default threads", 0, true}, Pass{"one thread", 1, false},
                             Pass{"three threads", 3, true}, Pass{"two threads", 2, false},
                             Pass{"eight threads", 8, true}, Pass{"one thread again", 1, false}}) {
        if (pass.addRevealer)
            map->MinimapMarks().AddTimedRevealer(1, placeX(random), placeY(random), radius(random), 0.5f);
        // The plain pass must come first: UpdateFogofWar counts the revealers down, and one in its
        // last step would be missing from the expected bits. Each revealer has two steps, so it
        // also takes part in the following pass, which adds none.
        const std::vector<std::vector<uint8_t>> expected = PlainPass(*map, view);
        engine_settings->fogPassThreads = pass.threads;
        map->UpdateFogofWar();
        EXPECT_EQ(SectionBits(*map), expected) << pass.name;
    }
    engine_settings->fogPassThreads = 0;

    // The items on one thread, rows and bands each in a shuffled order.
    const std::vector<std::vector<uint8_t>> expected = PlainPass(*map, view);
    GFogPassWork work;
    // The same work object is started again each round, so Start must leave nothing over from the
    // round before. No revealer is counted down here, and the expected bits hold for all three.
    for (int round = 0; round < 3; ++round) {
        // The mask has one bit per viewing player, bit 1 for the local player and bit 2 for the
        // shared view. The row and band counts are asked for only after Start, which sets up the
        // work for this map.
        work.Start(*map, view.local, 1u << 1 | 1u << 2);
        std::vector<uint32_t> rows(work.RowCount()), bands(work.BandCount());
        std::iota(rows.begin(), rows.end(), 0u);
        std::iota(bands.begin(), bands.end(), 0u);
        std::shuffle(rows.begin(), rows.end(), random);
        std::shuffle(bands.begin(), bands.end(), random);
        // Order is free within the rows and within the bands, but not between the two: all rows
        // are run before the first band.
        for (uint32_t row : rows)
            work.RunRow(row);
        for (uint32_t band : bands)
            work.RunBand(band);
        EXPECT_EQ(SectionBits(*map), expected) << "round " << round;
    }
}

} // namespace
} // namespace map_test
