// Randomised property test of the path search against a plain breadth-first search on seeded grids
// with obstacles, a walk-mesh platform with a lift, and a teleporter.
#include "path/cpath_lift.h"
#include "path/gpathmap.h"
#include "path_search_support.h"
#include "path_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <random>

using path_test::drawn_map;
using path_test::path_is_walkable;
using path_test::room_always;

namespace {

// Compares the path search and the area labels with a plain breadth-first search on random maps,
// all drawn from fixed seeds. make_map builds a map, check_queries_of_map picks start and goal
// cells on it, asks both searches and adds the outcome to an oracle_counts that a test shares
// between its seeds. An unwalkable path or a wrong refusal fails at once, while a way that
// find_path misses is only counted and its share bounded at the end. Another test builds each map
// twice and compares the paths. The order of the random draws defines a map, so an added or
// removed draw changes what follows it.
constexpr int side = 64;

// The engine's own generators are for game state; the test only needs a fixed sequence per seed.
class seeded {
public:
    explicit seeded(uint32_t seed) : engine_(seed) {}
    // n must be above zero, since it is the divisor; the result lies in 0 to n - 1.
    int below(int n) { return static_cast<int>(engine_() % static_cast<uint32_t>(n)); }
    // Both ends are included: between(1, 4) adds 0 to 3 to 1.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }

private:
    std::mt19937 engine_;
};

struct random_map {
    // Held by pointer so that returning or moving a random_map leaves the drawn_map itself at its
    // address.
    std::unique_ptr<drawn_map> drawn;
    int lifts = 0;
    int teleporters = 0;
};

// Ground and surface rows are finished before the drawn_map is constructed from them; the
// teleporter goes in before the full rebuild, and the lift follows as an area change of its own.
random_map make_map(uint32_t seed) {
    seeded random(seed);
    std::vector<std::string> ground(side, std::string(side, '.'));
    for (int walls = random.between(6, 22); walls > 0; --walls) {
        const int x0 = random.below(side), y0 = random.below(side);
        const bool across = random.below(2) == 0;
        const int length = random.between(4, 40), thickness = random.between(1, 3);
        for (int i = 0; i < length; ++i)
            for (int t = 0; t < thickness; ++t) {
                const int x = across ? x0 + i : x0 + t, y = across ? y0 + t : y0 + i;
                // Offsets only grow from a cell inside the map, so the upper bounds are enough. A
                // wall across from x0 = 60 with length 10 keeps cells 60 to 63.
                if (x < side && y < side) ground[y][x] = '#';
            }
    }
    // Up to 255 single cells; repeats and hits on walls are allowed, so fewer may be added.
    for (int clutter = random.below(side * side / 16); clutter > 0; --clutter)
        ground[random.below(side)][random.below(side)] = '#';

    random_map map;
    std::vector<std::string> surface;
    const bool platform = random.below(3) != 0;
    int px0 = 0, py0 = 0, py1 = 0;
    if (platform) {
        px0 = random.between(4, 30);
        py0 = random.between(4, 30);
        const int px1 = px0 + random.between(8, 28), y1 = py0 + random.between(8, 28);
        // Declared outside this block because the lift's lower end needs it later. With these
        // ranges y1 is at most 30 + 28 = 58, so the limit of 61 matters only if the ranges or side
        // change.
        py1 = std::min(y1, side - 3);
        surface.assign(side, std::string(side, '#'));
        for (int y = py0; y < py1; ++y)
            for (int x = px0; x < std::min(px1, side - 3); ++x)
                surface[y][x] = '.';
    }
    map.drawn = std::make_unique<drawn_map>(ground, surface, room_always);
    gpathmap& pathMap = map.drawn->map;
    if (random.below(2) == 0) {
        // Level 1 is given only when there is a platform. The cell itself is not tested, so an end
        // may land on a blocked cell or beside the platform.
        auto cellOf = [&](int level) {
            return path_cell{random.between(2, side - 3), random.between(2, side - 3),
                             platform && level == 1 ? 1 : 0};
        };
        const path_cell a = cellOf(0), b = cellOf(random.below(2));
        pathMap.add_teleporter(90 + seed, a.x * 8.0f, a.y * 8.0f, a.level, b.x * 8.0f, b.y * 8.0f, b.level, 0,
                               0, seed % 7);
        map.teleporters = 1;
    }
    map.drawn->rebuild_all();
    if (platform) {
        // The lift runs down the platform's left column; the ground beside it may be open or not.
        GPathMapChange change(0, 0, side * 8.0f, side * 8.0f);
        // Lift ends are in cells, not world units, with .5 as the middle of a cell: for py0 = 10
        // and py1 = 20 they are rows 11 and 18, one row inside the platform at each end.
        change.lift_additions.emplace(7, std::make_shared<cpath_lift>(path_point2{px0 + 0.5f, py0 + 1.5f},
                                                                      path_point2{px0 + 0.5f, py1 - 1.5f}, 0,
                                                                      0));
        pathMap.update_area(std::move(change));
        map.drawn->apply_all();
        map.lifts = 1;
    }
    return map;
}

bool usable(const cpathmap& map, const path_cell& c, uint8_t sizeClass) {
    // The cast turns a negative level into a huge number, so one comparison refuses both -1 and 2
    // before grid() is called with it.
    return static_cast<uint32_t>(c.level) < 2 && map.grid(c.level).get(c.x, c.y) >= sizeClass;
}

// Plain breadth-first search over cells: four neighbours (a diagonal step that cuts no corner is two
// straight steps), lifts where the path map serves one, teleporter ends to their far ends.
bool reachable(const cpathmap& map, const path_cell& start, const path_cell& goal, uint8_t sizeClass) {
    std::vector<uint8_t> seen(static_cast<size_t>(map.width()) * map.height() * 2, 0);
    auto index = [&](const path_cell& c) {
        // Level, then row, then column: on a 64 x 64 map cell (3, 2) of level 1 has index (64 + 2)
        // * 64 + 3 = 4227.
        return (static_cast<size_t>(c.level) * map.height() + c.y) * map.width() + c.x;
    };
    std::deque<path_cell> open{start};
    seen[index(start)] = 1;
    auto visit = [&](const path_cell& c) {
        // usable must come first: neighbours of edge cells lie off the map, and their index would
        // point to a wrong entry or outside the array.
        if (!usable(map, c, sizeClass) || seen[index(c)]) return;
        // Marked when queued, not when taken out, so a cell enters the queue once.
        seen[index(c)] = 1;
        open.push_back(c);
    };
    while (!open.empty()) {
        // Copied, because pop_front destroys the element.
        const path_cell c = open.front();
        open.pop_front();
        if (c == goal) return true;
        visit({c.x + 1, c.y, c.level});
        visit({c.x - 1, c.y, c.level});
        visit({c.x, c.y + 1, c.level});
        visit({c.x, c.y - 1, c.level});
        if (map.portals().is_lift_cell(sizeClass, c.x, c.y) && map.lift_at(c.x, c.y))
            visit({c.x, c.y, 1 - c.level});
        // A teleporter that no longer exists cannot be locked, and its end leads nowhere.
        if (const cpathmap::teleporter_end* end = map.teleporter_end_at(c))
            if (end->teleporter.lock()) visit(end->other);
    }
    return false;
}

// Gives x = -1 after 200 failed tries, as on a level without a usable cell; callers must test for
// that before using the cell.
path_cell random_usable_cell(seeded& random, const cpathmap& map, uint8_t sizeClass, bool surface) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const path_cell c{random.below(side), random.below(side), surface ? 1 : 0};
        if (usable(map, c, sizeClass)) return c;
    }
    return {-1, -1, 0};
}

// The waypoints' cells, level and kind, for failure messages.
std::string describe(const std::vector<path_waypoint>& path) {
    std::string s;
    for (const path_waypoint& w : path)
        s += " (" + std::to_string(path_test::cell_of(w).x) + "," + std::to_string(path_test::cell_of(w).y) +
             "," + std::to_string(w.level) + " k" + std::to_string(w.kind) + ")";
    return s;
}

// missed and reachableCount form the miss rate; levelChanges and teleports count waypoints, not
// paths. The structured bindings below take the fields by position, so their order must match.
struct oracle_counts {
    int found = 0, refusedByLabels = 0, missed = 0, reachableCount = 0, levelChanges = 0, teleports = 0;
};

// Twelve seeded queries on the seeded map: every path walkable, every label refusal unreachable.
void check_queries_of_map(uint32_t seed, oracle_counts& counts) {
    auto& [found, refusedByLabels, missed, reachableCount, levelChanges, teleports] = counts;
    const random_map generated = make_map(seed);
    const gpathmap& map = generated.drawn->map;
    // A generator of its own keeps the queries independent of how many draws make_map used.
    seeded random(seed * 7919u);
    for (int query = 0; query < 12; ++query) {
        const uint8_t sizeClass = static_cast<uint8_t>(random.between(1, 4));
        const path_cell start = random_usable_cell(random, map, sizeClass, random.below(4) == 0);
        const path_cell goal = random_usable_cell(random, map, sizeClass, random.below(4) == 0);
        // Equal cells must be skipped: find_path answers them with 0 while the plain search says
        // reachable, which would count as a miss.
        if (start.x < 0 || goal.x < 0 || start == goal) continue;
        const bool bfs = reachable(map, start, goal, sizeClass);
        reachableCount += bfs;
        const bool connected = map.areas().areas_connected(start, goal, sizeClass, 0, 0, 0);
        // The query goes on after a refusal, so a path found in spite of it still fails the check
        // against bfs.
        if (!connected) {
            ++refusedByLabels;
            EXPECT_FALSE(bfs) << "seed " << seed << " query " << query << ": labels refuse a reachable goal"
                              << " class " << int(sizeClass) << " " << start.x << "," << start.y << ","
                              << start.level << " -> " << goal.x << "," << goal.y << "," << goal.level
                              << " lifts " << generated.lifts << " tel " << generated.teleporters
                              << " labels " << map.areas().get_label(sizeClass, start.x, start.y, start.level)
                              << " " << map.areas().get_label(sizeClass, goal.x, goal.y, goal.level);
        }
        std::vector<path_waypoint> path;
        const path_location from{start.x * 8.0f + 4.0f, start.y * 8.0f + 4.0f, start.level};
        // Off the cell's centre and corner, so the exact comparison at the end shows that the goal
        // itself was kept.
        const path_location to{goal.x * 8.0f + 1.5f, goal.y * 8.0f + 6.5f, goal.level};
        // The extra 3 is lost in the truncation: class 2 gives 19, and 19 / 8 is 2 again.
        const float size = sizeClass * 8.0f + 3.0f;
        const int32_t closed = map.find_path(from, to, 0, 0, 0, path, size);
        if (closed == 0) {
            EXPECT_TRUE(path.empty());
            missed += bfs;
            continue;
        }
        ++found;
        EXPECT_TRUE(bfs) << "seed " << seed << " query " << query << ": a path the plain search cannot find";
        // Guards path.back() below; on failure it leaves this function, and the caller goes on
        // with the next seed.
        ASSERT_FALSE(path.empty());
        EXPECT_TRUE(path_is_walkable(map, start, path, sizeClass))
            << "seed " << seed << " query " << query << " class " << int(sizeClass) << " start " << start.x
            << "," << start.y << "," << start.level << describe(path);
        EXPECT_EQ(path.back().x, to.x);
        EXPECT_EQ(path.back().y, to.y);
        EXPECT_EQ(path.back().level, goal.level);
        for (const path_waypoint& w : path) {
            levelChanges += w.kind == path_step_lift;
            teleports += w.kind == path_step_teleport;
        }
    }
}

} // namespace

TEST(PathSearchOracle, PathsAreWalkableAndRefusalsAgreeWithABreadthFirstSearch) {
    oracle_counts counts;
    for (uint32_t seed = 1; seed <= 300; ++seed)
        check_queries_of_map(seed, counts);
    const auto& [found, refusedByLabels, missed, reachableCount, levelChanges, teleports] = counts;
    const double missRate = reachableCount ? static_cast<double>(missed) / reachableCount : 0.0;
    std::printf("oracle: %d paths found, %d reachable by breadth-first search, %d of them missed by the "
                "corridor search (%.2f%%), %d refused by the labels; %d lift steps, %d teleports\n",
                found, reachableCount, missed, missRate * 100.0, refusedByLabels, levelChanges, teleports);
    // The corridor keeps the search inside the portal route's blocks, which may rarely cut a way off.
    EXPECT_LE(missRate, 0.05);
    // These floors keep the test from passing on maps that hardly exercise paths, refusals, lifts
    // or teleporters.
    EXPECT_GT(found, 1000);
    EXPECT_GT(refusedByLabels, 50);
    EXPECT_GT(levelChanges, 20);
    EXPECT_GT(teleports, 10);
}

// Maps where the search, after reaching a lift as a segment target, takes the lift again from where it
// arrived: each such step must still change level (found by running the test above over many more seeds).
TEST(PathSearchOracle, LiftTakenAgainFromALiftArrivalChangesLevel) {
    oracle_counts counts;
    // The seeds stand for these cases only while make_map and the queries draw in the same order.
    for (uint32_t seed : {2097u, 3666u, 5120u, 5785u, 6430u})
        check_queries_of_map(seed, counts);
    EXPECT_GT(counts.levelChanges, 5);
}

TEST(PathSearchOracle, SameMapBuiltTwiceGivesTheSamePaths) {
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        const random_map first = make_map(seed);
        // Different heap addresses for everything the second map allocates.
        std::vector<std::unique_ptr<char[]>> shift;
        // Blocks of 64 to 1632 bytes, held until the round ends so that the second map cannot be
        // given their memory.
        for (int i = 0; i < 50; ++i)
            shift.push_back(std::make_unique<char[]>(64 + 32 * i));
        const random_map second = make_map(seed);
        seeded random(seed);
        for (int query = 0; query < 20; ++query) {
            // Positions are not tested for use, so snapped starts and refusals are compared as
            // well as found paths.
            const path_location from{random.below(side * 8) + 0.5f, random.below(side * 8) + 0.25f,
                                     random.below(2)};
            const path_location to{random.below(side * 8) + 0.75f, random.below(side * 8) + 0.5f,
                                   random.below(2)};
            const float size = static_cast<float>(random.below(40));
            std::vector<path_waypoint> a, b;
            ASSERT_EQ(first.drawn->map.find_path(from, to, 0, 0, 0, a, size),
                      second.drawn->map.find_path(from, to, 0, 0, 0, b, size));
            // Also guards the indexing of b in the loop.
            ASSERT_EQ(a.size(), b.size()) << "seed " << seed << " query " << query;
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].x, b[i].x);
                EXPECT_EQ(a[i].y, b[i].y);
                EXPECT_EQ(a[i].level, b[i].level);
                EXPECT_EQ(a[i].kind, b[i].kind);
            }
        }
    }
}
