// Whether a set of discs covers a circle: every point of the circle lies strictly inside one of them.
// The place searches use it to know, without trying them, that all the places on a ring are taken.
#pragma once

#include <cstddef>
#include <cstdint>

// A disc placed relative to the circle's centre. No default values: a caller's array of them is
// filled as it is used, not cleared first.
struct GCoverDisc {
    double x, y, radius;
};

// Discs after this many are not read.
constexpr size_t MaxCoverDiscs = 32;

// The diamond angle of a non-zero direction: 0 along +x, 1 along +y, 2 along -x, 3 along -y, growing
// with the angle in between (y / (x + y) in the first quarter, and so on round).
double DiamondAngle(double x, double y);

// True only when the discs cover the whole circle of radius r around the origin; `used` (when given)
// then receives a bit per disc (1 << index) of discs that cover it by themselves. Each disc covers one
// arc; the arcs are swept from the widest. Gaps narrower than the rounding of the angles may be
// missed, so a caller that needs a sure answer shrinks the discs by a margin first.
bool DiscsCoverCircle(double r, const GCoverDisc* discs, size_t count, uint32_t* used = nullptr);
// The same for discs whose centres' distances from the circle's centre the caller has worked out:
// distances[i] is std::sqrt(x * x + y * y) of disc i, to the bit.
bool DiscsCoverCircle(double r, const GCoverDisc* discs, const double* distances, size_t count,
                      uint32_t* used = nullptr);
