// The seeded numbers and places of the square index tests.
#pragma once

#include <cstdint>

class SquareTestRandom {
public:
    explicit SquareTestRandom(uint32_t seed) : state_(seed) {}
    uint32_t Next(uint32_t range) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % range;
    }
    // A place on a sixteenth-unit lattice over [0, span), now and then one beyond the world's edges,
    // which files into the edge squares.
    float Coordinate(float span) {
        if (Next(20) == 0) return static_cast<float>(Next(3)) * span - span + 0.5f;
        return static_cast<float>(Next(static_cast<uint32_t>(span) * 16)) / 16.0f;
    }

private:
    uint32_t state_;
};
