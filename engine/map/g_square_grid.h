// GSquareGrid: the geometry of a uniform grid of squares (32 units a side unless the index asks for
// others) over a map's world area, shared by the indexes that file entries by square: the grid's size,
// the square of a point, the squares a disc can reach, and the largest radius filed, so that a search
// reads every square an entry whose disc can overlap its own may be filed in. Points outside the world
// area (and NaN) fall into the edge squares, and a search clamps its squares the same way, so every
// entry stays findable.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

class GSquareGrid {
public:
    static constexpr float SquareSize = 32.0f;

    // Sizes the grid for a world area, with squares of `least` units a side unless the map is too
    // large for that many; drops the largest radius.
    void SetUp(float worldWidth, float worldHeight, float least = SquareSize) {
        const float width = std::max(worldWidth, least);
        const float height = std::max(worldHeight, least);
        const float side = std::max({least, width / MaxSquaresPerSide, height / MaxSquaresPerSide});
        inverse_ = 1.0f / side;
        across_ = std::max(1, static_cast<int32_t>(std::ceil(width * inverse_)));
        down_ = std::max(1, static_cast<int32_t>(std::ceil(height * inverse_)));
        maxRadius_ = 0.0f;
    }

    int32_t SquareOf(float x, float y) const {
        return SquareCoordinate(y, down_) * across_ + SquareCoordinate(x, across_);
    }
    int32_t Across() const { return across_; }
    int32_t Down() const { return down_; }
    size_t SquareCount() const { return static_cast<size_t>(across_) * static_cast<size_t>(down_); }

    void Widen(float radius) { maxRadius_ = std::max(maxRadius_, radius); }
    float MaxRadius() const { return maxRadius_; }
    // For an index that takes the largest radius again from what it files.
    void SetMaxRadius(float radius) { maxRadius_ = radius; }

    // The squares (inclusive bounds) a disc of the radius around (x, y) can overlap an entry's disc
    // from, whatever the entry's radius filed.
    struct Range {
        int32_t x0, x1, y0, y1;
    };
    Range InReach(float x, float y, float radius) const {
        // Whatever an entry's radius, |its radius + radius| stays within this; the margin covers the
        // rounding of the squared test.
        float extent = std::fabs(radius) + maxRadius_;
        extent += extent * (1.0f / 1024.0f) + 1.0f;
        return {SquareCoordinate(x - extent, across_), SquareCoordinate(x + extent, across_),
                SquareCoordinate(y - extent, down_), SquareCoordinate(y + extent, down_)};
    }

private:
    // Squares per side at most; a larger map takes larger squares.
    static constexpr int32_t MaxSquaresPerSide = 2048;

    int32_t SquareCoordinate(float v, int32_t count) const {
        const float q = v * inverse_;
        if (!(q > 0.0f)) return 0;
        if (q >= static_cast<float>(count)) return count - 1;
        return std::min(static_cast<int32_t>(q), count - 1);
    }

    int32_t across_ = 0, down_ = 0;
    float inverse_ = 1.0f / SquareSize;
    float maxRadius_ = 0.0f;
};
