// Path search benchmark: random reachable and unreachable queries on generated maps of 256, 512 and
// 1024 cells a side, all four size classes, against a plain 8-neighbour A* on a sample of the same
// queries in the same run; also the time of a whole-map rebuild.
#include "bench_maps.h"
#include "reference_astar.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Times the path search on generated maps of five kinds and three sizes and prints one table row
// per map. For each map, main stamps it twice, draws reachable and unreachable queries from fixed
// seeds, and times every query. The plain A* runs only on an evenly spaced sample of the reachable
// ones, right after the path search has answered the same query. The collected times, node counts
// and length ratios are reduced to medians, percentiles and means, which fill the row and decide
// the targets line at the end.
struct query {
    path_cell start, goal;
    uint8_t size_class;
};

struct percentiles {
    double median, p95, p99;
};

// Takes the values by copy, because sorting must not disturb the caller's order. An empty list
// gives zeros.
percentiles of(std::vector<double> values) {
    if (values.empty()) return {0, 0, 0};
    std::sort(values.begin(), values.end());
    auto at = [&](double q) {
        // Picks an actual measurement without interpolating: of 250 values, p95 is the sorted
        // entry at index 237 and p99 the one at 247.
        return values[std::min(values.size() - 1, static_cast<size_t>(q * values.size()))];
    };
    return {at(0.5), at(0.95), at(0.99)};
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / values.size();
}

double micros_since(std::chrono::steady_clock::time_point begin) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
}

// A cell is 8 world units wide, so cell 3 has its centre at 28.
path_location centre_of(const path_cell& c) {
    return {c.x * 8.0f + 4.0f, c.y * 8.0f + 4.0f, c.level};
}

// Start and goal cells usable by the class, in connected areas or not.
std::vector<query> make_queries(const gpathmap& map, bool connected, int32_t perClass, uint32_t seed,
                                bool twoLevels) {
    std::mt19937 random(seed);
    std::vector<query> queries;
    const int32_t side = map.width();
    // Queries come out grouped by class, 1 to 4, so an even stride through the list samples each
    // class in proportion.
    for (uint8_t sizeClass = 1; sizeClass <= 4; ++sizeClass) {
        int32_t made = 0;
        // The cap of 400 attempts per wanted query ends the search on maps where few pairs
        // qualify, and the list is then shorter. The 64-bit product keeps a large count from
        // overflowing.
        for (int64_t attempt = 0; made < perClass && attempt < int64_t{perClass} * 400; ++attempt) {
            auto cell = [&] {
                // On two-level maps about one cell in four is taken from the deck. Single-level
                // maps skip this draw altogether.
                const int32_t level = twoLevels && random() % 4 == 0 ? 1 : 0;
                return path_cell{static_cast<int32_t>(random() % side), static_cast<int32_t>(random() % side),
                                 level};
            };
            const path_cell a = cell(), b = cell();
            // Both cells must hold at least the class value, so an unreachable query fails for
            // want of a connection and not because an end is blocked.
            if (a == b || map.grid(a.level).get(a.x, a.y) < sizeClass ||
                map.grid(b.level).get(b.x, b.y) < sizeClass)
                continue;
            if (map.areas().areas_connected(a, b, sizeClass, 0, 0, 0) != connected) continue;
            queries.push_back({a, b, sizeClass});
            ++made;
        }
    }
    return queries;
}

// Adds up the legs from the start through each waypoint, in world units. Only x and y count, so a
// change of level adds nothing by itself.
double polyline_length(const path_location& start, const std::vector<path_waypoint>& path) {
    double length = 0;
    float x = start.x, y = start.y;
    for (const path_waypoint& w : path) {
        // A teleport counts as one cell, as in the reference's costs, not as the distance it jumps.
        length += w.kind == path_step_teleport
                      ? 8.0
                      : std::hypot(static_cast<double>(w.x - x), static_cast<double>(w.y - y));
        // The position moves on after a teleport too, so the next leg is measured from that
        // waypoint.
        x = w.x;
        y = w.y;
    }
    return length;
}

} // namespace

int main(int argc, char** argv) {
    // The count is per size class: the default of 2500 asks for up to 10000 reachable and 1000
    // unreachable queries a map.
    const int32_t reachablePerClass = argc > 1 ? std::atoi(argv[1]) : 2500;
    const int32_t unreachablePerClass = reachablePerClass / 10;
    // "ours" as a second argument skips the reference, for profiling the path search alone.
    const bool withReference = !(argc > 2 && std::string(argv[2]) == "ours");
    // A third argument keeps only the maps whose name contains it, e.g. "forest" or "-1024".
    const std::string only = argc > 3 ? argv[3] : "";
    std::printf("%-15s %8s %7s | %28s %7s | %30s %8s | %9s %9s %7s | %20s\n", "map", "rebuild", "queries",
                "ours us median/p95/p99", "nodes", "A* us median/p95/p99 (sample)", "nodes", "x median",
                "x p95", "length", "unreachable: n, us med/p99");
    const bench_map_kind kinds[] = {bench_map_kind::buildings, bench_map_kind::rooms, bench_map_kind::maze,
                                    bench_map_kind::forest, bench_map_kind::platforms};
    bool targetsMet = true;
    for (int32_t side : {256, 512, 1024}) {
        for (bench_map_kind kind : kinds) {
            bench_map m =
                make_bench_map(kind, side, 1000u + static_cast<uint32_t>(side) + static_cast<uint32_t>(kind));
            // The name exists only once the map is generated, so a filtered map still costs its
            // generation but no rebuild.
            if (m.name.find(only) == std::string::npos) continue;
            // This call must come first, as it alone registers the lifts and teleporters. Its time
            // is dropped.
            rebuild_whole_map(m, true);
            const double rebuildMs = rebuild_whole_map(m, false); // steady state: no new passages
            const gpathmap& map = *m.map;
            const bool twoLevels = kind == bench_map_kind::platforms;
            const std::vector<query> reachable =
                make_queries(map, true, reachablePerClass, 7u * side, twoLevels);
            const std::vector<query> unreachable =
                make_queries(map, false, unreachablePerClass, 11u * side, twoLevels);

            std::vector<double> ourTimes, ourNodes, sampleOurs, sampleAstar, astarNodes, lengthRatios;
            std::vector<path_waypoint> path;
            reference_astar astar(map);
            // Aims at about 250 sampled queries, or 100 on the largest maps, where A* has more
            // cells to cover. With 10000 queries that is every 40th or every 100th. The lower
            // bound of 1 keeps the remainder below from dividing by zero when there are few
            // queries.
            const size_t sampleEvery = std::max<size_t>(1, reachable.size() / (side >= 1024 ? 100 : 250));
            size_t failures = 0;
            for (size_t i = 0; i < reachable.size(); ++i) {
                const query& q = reachable[i];
                const path_location from = centre_of(q.start), to = centre_of(q.goal);
                // Classes 1 to 4 are searched with sizes 10, 18, 26 and 34.
                const float size = q.size_class * 8.0f + 2.0f;
                const auto begin = std::chrono::steady_clock::now();
                const int32_t closed = map.find_path(from, to, 0, 0, 0, path, size);
                // The clock is read before any result is stored, so the bookkeeping stays out of
                // the measured time.
                const double micros = micros_since(begin);
                ourTimes.push_back(micros);
                ourNodes.push_back(closed);
                // Zero closed nodes is taken as no path, which a query drawn as connected should
                // not give.
                failures += closed == 0;
                if (!withReference || i % sampleEvery != 0) continue;
                const auto astarBegin = std::chrono::steady_clock::now();
                const astar_result reference = astar.find(q.start, q.goal, q.size_class);
                sampleAstar.push_back(micros_since(astarBegin));
                // Keeps our time for the same query, so the speed ratios compare equal sets and
                // not the sample against the whole list.
                sampleOurs.push_back(micros);
                astarNodes.push_back(reference.closed);
                // Reference costs are fixed point with 65536 to a cell. A cost of 655360 is 10
                // cells or 80 units, so a path of 84 units gives 1.05. A zero cost is left out
                // because it would be the divisor.
                if (closed != 0 && reference.found && reference.cost > 0)
                    lengthRatios.push_back(polyline_length(from, path) / (reference.cost / 65536.0 * 8.0));
            }
            std::vector<double> unreachableTimes;
            for (const query& q : unreachable) {
                const auto begin = std::chrono::steady_clock::now();
                const int32_t closed = map.find_path(centre_of(q.start), centre_of(q.goal), 0, 0, 0, path,
                                                     q.size_class * 8.0f + 2.0f);
                unreachableTimes.push_back(micros_since(begin));
                if (closed != 0) std::printf("unexpected path for an unreachable query\n");
            }
            const percentiles ours = of(ourTimes), oursSample = of(sampleOurs), reference = of(sampleAstar),
                              refused = of(unreachableTimes);
            // Divides the median of one sample by the median of the other; it is not the median of
            // the per-query ratios.
            const double speedMedian = reference.median / oursSample.median;
            const double speedP95 = reference.p95 / oursSample.p95;
            std::printf("%-15s %6.1fms %7zu | %8.1f %9.1f %9.1f %7.0f | %9.1f %9.1f %10.1f %8.0f | %8.1fx "
                        "%8.1fx %7.3f | "
                        "%5zu %7.3f %7.3f\n",
                        m.name.c_str(), rebuildMs, reachable.size() + unreachable.size(), ours.median,
                        ours.p95, ours.p99, mean(ourNodes), reference.median, reference.p95, reference.p99,
                        mean(astarNodes), speedMedian, speedP95, mean(lengthRatios), unreachable.size(),
                        refused.median, refused.p99);
            if (failures != 0) std::printf("  %zu reachable queries found no path\n", failures);
            // One missed target on any map keeps the flag false for the rest of the run. The
            // rebuild limit applies only from 1024 cells a side, and a map without unreachable
            // queries passes that part. The p95 speed is shown but not judged.
            targetsMet &= speedMedian >= 10.0 && (unreachable.empty() || refused.median < 1.0) &&
                          (side < 1024 || rebuildMs < 50.0);
        }
    }
    // The verdict is only printed; the exit status is 0 either way, so a script has to read this
    // line.
    std::printf("targets (median >= 10x A*, unreachable median < 1 us, 1024 rebuild < 50 ms): %s\n",
                targetsMet ? "met" : "NOT met");
    return 0;
}
