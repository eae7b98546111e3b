// The remainder of a float by 32 (a terrain tile's side), std::fmod(v, 32.0f) to the bit without the
// library call, which the per-step height lookups made for every creature.
#pragma once

#include <cmath>
#include <cstdint>

namespace stx {

inline float RemainderBy32(float v) {
    // Below 2^23 the quotient truncates exactly through an integer, and v less a multiple of 32 no
    // larger than it is exact; beyond (and for NaN and infinities) the library answers.
    if (!(std::fabs(v) < 8388608.0f)) return std::fmod(v, 32.0f);
    const float whole = static_cast<float>(static_cast<int32_t>(v * (1.0f / 32.0f))) * 32.0f;
    const float r = v - whole;
    // A zero remainder keeps the sign of v, as fmod's does.
    return r == 0.0f ? std::copysign(0.0f, v) : r;
}

} // namespace stx
