// What both formation benchmarks share: the battalion block they move and the median they show.
#pragma once

#include "path/path_types.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// n members in ceil(sqrt(n)) columns, 18 world units apart, the last row holding the rest, centred
// on 0.
inline std::vector<path_point2> formation_block(int32_t n) {
    const int32_t columns = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    const int32_t rows = (n + columns - 1) / columns;
    std::vector<path_point2> points;
    float y = (rows - 1) * 18.0f / 2;
    for (int32_t row = 0, left = n; row < rows; ++row, y -= 18.0f) {
        const int32_t k = std::min(columns, left);
        for (int32_t i = 0; i < k; ++i)
            points.push_back({-(k - 1) * 18.0f / 2 + i * 18.0f, y});
        left -= k;
    }
    return points;
}

// Per-move times are shown by their median, as one move now and then waits for the shared machine.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}
