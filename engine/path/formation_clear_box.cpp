// The clear rectangle of a formation move.
#include "formation_clear_box.h"

#include "cpathmap_areas.h"
#include "cpathmap_grid.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// Thirty-two cells at a time where the processor has 256-bit integer registers, the rest after.
__attribute__((target("avx2"))) int64_t all_at_least_wide(const uint8_t* cells, int64_t count, uint8_t need) {
    const __m256i wanted = _mm256_set1_epi8(static_cast<char>(need)), zero = _mm256_setzero_si256();
    int64_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells + i));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_subs_epu8(wanted, c), zero)) != -1) return -1;
    }
    return i;
}

bool wide_rows() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

bool all_at_least(const uint8_t* cells, int64_t count, uint8_t need) {
    int64_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide_rows()) {
        i = all_at_least_wide(cells, count, need);
        if (i < 0) return false;
    }
#endif
#if defined(__SSE2__)
    // need - cell saturates to 0 exactly where the cell holds at least `need`.
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(need)), zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(wanted, c), zero)) != 0xffff) return false;
    }
#endif
    for (; i < count; ++i)
        if (cells[i] < need) return false;
    return true;
}

} // namespace

void formation_clear_box::settle(const cpathmap_grid& grid, const cpathmap_areas& areas, uint8_t sizeClass,
                                 int64_t maxCells) {
    level_ = grid.level();
    settled_ = false;
    area_ = 0;
    if (x0_ > x1_ || x0_ < 0 || y0_ < 0 || x1_ >= grid.width() || y1_ >= grid.height()) return;
    const int64_t across = int64_t{x1_} - x0_ + 1, down = int64_t{y1_} - y0_ + 1;
    if (across * down > maxCells) return;
    for (int32_t y = y0_; y <= y1_; ++y)
        if (!all_at_least(grid.cells() + static_cast<size_t>(y) * grid.width() + x0_, across, sizeClass))
            return;
    area_ = areas.get_label(sizeClass, x0_, y0_, level_);
    // A cell of the class without an area would be a labelling fault: the box is then not used.
    settled_ = area_ != 0;
}
