// The step's synchronisation hash: units fold their state into it, and peers compare it.
#pragma once

#include <bit>
#include <cstdint>

// t = h ^ v; p = t * v in 64 bits; h = high(p) ^ t ^ low(p).
constexpr uint32_t SyncHashMix(uint32_t h, uint32_t v) {
    const uint32_t t = h ^ v;
    const uint64_t p = uint64_t{t} * v;
    return static_cast<uint32_t>(p >> 32) ^ t ^ static_cast<uint32_t>(p);
}

inline uint32_t FloatBits(float value) {
    return std::bit_cast<uint32_t>(value);
}
