// The step's synchronisation hash: units fold their state into it, and peers compare it.
#pragma once

#include <bit>
#include <cstdint>

// Folding the 64-bit product t * value back onto t (t = hash ^ value) would lose everything mixed so
// far whenever the value is 1 (t * 1 ^ t = 0), and IDs and hit points of 1 are common. An odd
// multiplier and an xor-shift are both one-to-one, so for every value distinct earlier states stay
// distinct.
constexpr uint32_t SyncHashMix(uint32_t hash, uint32_t value) {
    const uint32_t t = hash ^ value;
    const uint32_t p = t * (value << 1 | 1u);
    return p ^ (p >> 16);
}

inline uint32_t FloatBits(float value) {
    return std::bit_cast<uint32_t>(value);
}
