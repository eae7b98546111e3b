// The walk table's eight-lane rows, compiled for 256-bit registers and called only where the
// processor has them.
#include "creatures/slot_walk_table_wide.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace slot_walk_wide {

bool available() {
    static const bool has = __builtin_cpu_supports("avx");
    return has;
}

__attribute__((target("avx"))) void fill_rows(const float* px, const float* py, const float* sx,
                                              const float* sy, size_t stride, float* out) {
    for (size_t i = 0; i < stride; ++i) {
        float* row = out + i * stride;
        const __m256 x = _mm256_set1_ps(px[i]), y = _mm256_set1_ps(py[i]);
        for (size_t s = 0; s < stride; s += 8) {
            const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(sx + s), x);
            const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(sy + s), y);
            _mm256_storeu_ps(row + s,
                             _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy))));
        }
    }
}

} // namespace slot_walk_wide

#else

namespace slot_walk_wide {

bool available() {
    return false;
}
void fill_rows(const float*, const float*, const float*, const float*, size_t, float*) {}

} // namespace slot_walk_wide

#endif
