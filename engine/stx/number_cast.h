// Float-to-integer conversion for numbers from outside (files, scripts, peers): a plain cast of NaN,
// an infinity or an out-of-range value is undefined behaviour, so every truncation goes through here.
#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace stx {

// Truncates toward zero like a cast; NaN gives 0, values beyond the target's range give its limits.
template <std::integral I, std::floating_point F> constexpr I saturate_cast(F value) noexcept {
    if (value != value) return 0;
    // Compare in F against the limits as F; the maximum may round up to 2^N, which is out of range.
    constexpr F lowest = static_cast<F>(std::numeric_limits<I>::lowest());
    constexpr F beyondMax = static_cast<F>(std::numeric_limits<I>::max() / 2 + 1) * static_cast<F>(2);
    if (value <= lowest) return std::numeric_limits<I>::lowest();
    if (value >= beyondMax) return std::numeric_limits<I>::max();
    return static_cast<I>(value);
}

} // namespace stx
