// Vector and matrix helpers of the twins.
#include "render/gfx_matrix.h"

#include <cmath>

// Multiplies row-major 3 x 4 transforms whose last row is taken as (0, 0, 0, 1): Multiply combines
// two so that b acts first, and ProjectTransform applies a 4 x 4 projection after one.
GFXMatrix34 Multiply(const GFXMatrix34& a, const GFXMatrix34& b) {
    GFXMatrix34 out{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = column == 3 ? a[row * 4 + 3] : 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += a[row * 4 + k] * b[k * 4 + column];
            out[row * 4 + column] = sum;
        }
    }
    return out;
}

std::array<float, 16> ProjectTransform(std::span<const float, 16> viewProjection,
                                       const GFXMatrix34& transform) {
    std::array<float, 16> result{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // The implied last row adds the projection's fourth column to column 3 alone.
            float sum = c == 3 ? viewProjection[4 * r + 3] : 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += viewProjection[4 * r + k] * transform[4 * k + c];
            result[4 * r + c] = sum;
        }
    return result;
}
