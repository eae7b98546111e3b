// GCreatureDestIndex: the filed creature destinations of a map in a uniform grid of 32-unit squares
// held in flat arrays, so that the area tests read only the destinations near their disc instead of
// every destination of the 512-unit cells around it. It is kept in step as destinations are filed,
// moved and unfiled, and answers exactly as the walk over the cells' buckets did: a destination
// counts when its cell lies in the disc's cell range, its bucket's box touches the disc and the two
// discs overlap. The answer is a yes or no, so the order squares are read in does not matter.
#pragma once

#include "map/g_map_cell.h"
#include "map/g_map_search_range.h"

#include <cmath>
#include <cstdint>
#include <vector>

class GAIMap;

class GCreatureDestIndex {
public:
    static constexpr float SquareSize = 32.0f;

    // Files the destination at its place, or moves it there; one that its cell does not hold is
    // taken out.
    void Refile(const GAIMap& map, GCreatureDest& destination);
    void Unfile(GCreatureDest& destination);

    // Whether a destination that `leftOut` does not name overlaps the disc on the walk level. The
    // caller has checked the level (0 or 1) and the disc for NaN.
    template <class LeftOut>
    bool AnyOverlaps(const std::vector<GMapCell>& cells, uint32_t across, uint32_t down, float x, float y,
                     int32_t walkLevel, float radius, LeftOut&& leftOut) const {
        const GCellRange range = MarginRangeOfCircle(x, y, radius, across, down);
        if (range.IsEmpty() || heads_.empty()) return false;
        float extent = std::fabs(radius) + maxRadius_;
        extent += extent * (1.0f / 1024.0f) + 1.0f;
        const int32_t sx0 = SquareCoordinate(x - extent, across_),
                      sx1 = SquareCoordinate(x + extent, across_);
        const int32_t sy0 = SquareCoordinate(y - extent, down_), sy1 = SquareCoordinate(y + extent, down_);
        for (int32_t sy = sy0; sy <= sy1; ++sy)
            for (int32_t sx = sx0; sx <= sx1; ++sx)
                for (int32_t k = heads_[static_cast<size_t>(sy) * static_cast<size_t>(across_) +
                                        static_cast<size_t>(sx)];
                     k >= 0;) {
                    const Entry& e = entries_[static_cast<size_t>(k)];
                    k = e.next;
                    if (e.level != walkLevel || e.column < range.x0 || e.column >= range.x1 ||
                        e.row < range.y0 || e.row >= range.y1)
                        continue;
                    const GCreatureDestBucket& bucket =
                        cells[static_cast<size_t>(e.row) * across + static_cast<size_t>(e.column)]
                            .destinations[static_cast<size_t>(walkLevel)];
                    if (bucket.Empty() || !CircleTouchesBox(bucket.bounds, x, y, radius)) continue;
                    if (leftOut(e.destination)) continue;
                    const GCreatureDest& d = *e.destination;
                    const float reach = d.radius + radius;
                    const float dx = x - d.x, dy = y - d.y;
                    if (reach * reach > dx * dx + dy * dy) return true;
                }
        return false;
    }

private:
    struct Entry {
        GCreatureDest* destination;
        int32_t column, row; // the object cell whose bucket holds it
        int32_t level;
        int32_t square;
        int32_t next, prev; // in the square's chain; next also chains the free entries
    };
    void SetUp(const GAIMap& map);
    int32_t SquareCoordinate(float v, int32_t count) const {
        // NaN and anything below the map go to the first square, anything past it to the last.
        const float q = v * inverse_;
        if (!(q > 0.0f)) return 0;
        if (q >= static_cast<float>(count)) return count - 1;
        return std::min(static_cast<int32_t>(q), count - 1);
    }
    void Link(int32_t entry, int32_t square);
    void Unlink(int32_t entry);

    int32_t across_ = 0, down_ = 0;
    float inverse_ = 1.0f / SquareSize;
    float maxRadius_ = 0.0f;
    std::vector<Entry> entries_;
    std::vector<int32_t> heads_;
    int32_t free_ = -1;
};
