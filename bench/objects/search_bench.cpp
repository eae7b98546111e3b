// Search benchmark: 10,000 objects scattered over a 512 x 512-cell map (16,384 units a side), circle
// searches (SearchCircleSorted) and rectangle enumerations (StartObjectsInRectEnum) of radius 8, 32
// and 128 terrain cells (256, 1024 and 4096 units; a rectangle of that half side) at 1,000 spread
// centres, beside a scan of flat arrays of every object's position with the same test in the same run. Prints
// microseconds per search (the fastest of several passes, for both), objects found per search, the
// scan's time over the grid's and the circle search's first pass after every object moved.
#include "map/g_ai_map.h"
#include "objects/g_map_object_base.h"
#include "objects/g_marker_object.h"
#include "objects/g_object_id_index.h"
#include "raster/raster_state.h"
#include "raster/texture_manager.h"
#include "script/state.h"
#include "support/bench_engine.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <vector>

namespace {

constexpr uint32_t objectCount = 10000;
constexpr uint32_t searchCount = 1000;
constexpr uint32_t mapCells = 512;

// A multiply-add generator, so every run places the same objects.
struct Lcg {
    uint32_t state;
    float Next(float size) {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f * size;
    }
};

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Timing {
    double microseconds = 0;
    double found = 0;
};

template <class Search> Timing TimeOnce(const std::vector<std::array<float, 2>>& centres, Search&& search) {
    size_t found = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& centre : centres)
        found += search(centre[0], centre[1]);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    return {seconds * 1e6 / static_cast<double>(centres.size()),
            static_cast<double>(found) / static_cast<double>(centres.size())};
}

// The fastest of several passes over the centres (7 unless given as the program's argument): on a
// shared machine one pass of 1,000 searches is often interrupted. Both the grid and the scan are
// timed this way.
int passes = 7;
template <class Search> Timing Time(const std::vector<std::array<float, 2>>& centres, Search&& search) {
    Timing best = TimeOnce(centres, search);
    for (int k = 1; k < passes; ++k) {
        const Timing next = TimeOnce(centres, search);
        if (next.microseconds < best.microseconds) best = next;
    }
    return best;
}

void Run() {
    GObjectIDIndex index;
    GMapContext context;
    context.objectIndex = &index;
    GMarkerObjectTemplate objectTemplate{"Bench-Marker"};
    GAIMap map(context, 0, "Bench", mapCells, mapCells);
    LuaState scripts;
    const float size = map.WorldWidth();
    Lcg random{12345};
    std::vector<GMapObjectBase*> all;
    for (uint32_t k = 0; k < objectCount; ++k) {
        const float x = random.Next(size), y = random.Next(size);
        all.push_back(map.NewObject(scripts, &objectTemplate, k + 1, {x, y, 0}, 0, {1, 0, 0}, {0, 0, 1}, 0));
    }
    map.Update();
    std::vector<float> xs, ys;
    for (GMapObjectBase* object : all) {
        xs.push_back(object->x);
        ys.push_back(object->y);
    }
    std::vector<std::array<float, 2>> centres;
    for (uint32_t k = 0; k < searchCount; ++k)
        centres.push_back({random.Next(size), random.Next(size)});
    GSearchFilter filter;
    filter.classMask = GSearchKind::Marker;

    std::printf("%-10s %8s %12s %12s %12s %10s %14s\n", "search", "radius", "grid us", "scan us", "found",
                "ratio", "after moves us");
    for (const float cells : {8.0f, 32.0f, 128.0f}) {
        const float r = cells * 32.0f;
        std::vector<GMapObjectBase*> out;
        auto circleSearch = [&](float x, float y) {
            out.clear();
            map.Searches().SearchCircleSorted(-1, filter, out, x, y, r);
            return out.size();
        };
        const Timing circle = Time(centres, circleSearch);
        // The first pass after every object moved (each marked where it stands, as a step's moves
        // mark their lists): the searches make the cells' position copies afresh as they go.
        Timing afterMoves;
        for (int k = 0; k < passes; ++k) {
            for (GMapObjectBase* object : all)
                object->TrackMove(object->x, object->y);
            map.Update();
            const Timing next = TimeOnce(centres, circleSearch);
            if (k == 0 || next.microseconds < afterMoves.microseconds) afterMoves = next;
        }
        // The scan reads flat arrays of positions with the markers' own point test, inline: the
        // fastest plain scan, not one that follows a pointer and calls a virtual test per object.
        const float rr = r * r;
        const Timing circleScan = Time(centres, [&](float x, float y) {
            out.clear();
            for (size_t k = 0; k < all.size(); ++k) {
                const float dx = x - xs[k], dy = y - ys[k];
                if (dx * dx + dy * dy < rr) out.push_back(all[k]);
            }
            return out.size();
        });
        std::deque<GMapObjectBase*> list;
        const Timing rect = Time(centres, [&](float x, float y) {
            list.clear();
            map.Searches().StartObjectsInRectEnum(x - r, y - r, x + r, y + r, list);
            return list.size();
        });
        const Timing rectScan = Time(centres, [&](float x, float y) {
            list.clear();
            for (size_t k = 0; k < all.size(); ++k)
                if (x - r <= xs[k] && xs[k] <= x + r && y - r <= ys[k] && ys[k] <= y + r)
                    list.push_back(all[k]);
            return list.size();
        });
        std::printf("%-10s %8.0f %12.2f %12.2f %12.1f %10.1f %14.2f\n", "circle", cells, circle.microseconds,
                    circleScan.microseconds, circle.found, circleScan.microseconds / circle.microseconds,
                    afterMoves.microseconds);
        std::printf("%-10s %8.0f %12.2f %12.2f %12.1f %10.1f\n", "rectangle", cells, rect.microseconds,
                    rectScan.microseconds, rect.found, rectScan.microseconds / rect.microseconds);
        if (circle.found != circleScan.found || afterMoves.found != circle.found || rect.found != rectScan.found)
            std::printf("  mismatch: the grid and the scan found different counts\n");
    }
    std::printf("target: a radius-32 circle search at least 10 times faster than the flat scan\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) passes = std::max(1, std::atoi(argv[1]));
    const test::ScopedTempFolder folder("qm-bench-search-");
    const BenchEngine engine;
    Run();
    Raster().textureManager.DeleteAll();
    return 0;
}
