// The walk the object and step benchmarks move their objects along, and the wrap at the map's edges.
#pragma once

#include <cstdint>

// A walk that turns now and then, so objects drift across cells at a creature's pace (up to 24
// units a step; a cell is 512).
struct BenchWalker {
    uint32_t random;
    float dx = 0, dy = 0;
    void Step() {
        random = random * 1664525u + 1013904223u;
        if ((random >> 24) < 16) {
            dx = static_cast<float>(static_cast<int32_t>(random >> 8 & 0xff) - 128) / 128.0f * 24.0f;
            dy = static_cast<float>(static_cast<int32_t>(random >> 16 & 0xff) - 128) / 128.0f * 24.0f;
        }
    }
};

// Back onto a square map of that size after one step off it.
inline float WrapToMap(float value, float size) {
    if (value < 0.0f) return value + size;
    if (value >= size) return value - size;
    return value;
}
