// Whether a set of discs covers a circle: every point of the circle lies strictly inside one of them.
// The place searches use it to know, without trying them, that all the places on a ring are taken.
#pragma once

#include <cstddef>
#include <cstdint>

// A disc placed relative to the circle's centre.
struct GCoverDisc {
    double x = 0.0, y = 0.0, radius = 0.0;
};

// Discs after this many are not read.
constexpr size_t MaxCoverDiscs = 32;

// True only when the discs cover the whole circle of radius r around the origin; `used` (when given)
// then receives a bit per disc (1 << index) of discs that cover it by themselves. Each disc covers one
// arc; the arcs are swept from the widest. Gaps narrower than the rounding of the angles may be
// missed, so a caller that needs a sure answer shrinks the discs by a margin first.
bool DiscsCoverCircle(double r, const GCoverDisc* discs, size_t count, uint32_t* used = nullptr);
