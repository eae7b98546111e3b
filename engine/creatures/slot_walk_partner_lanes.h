// The rows-between update the sixteen-lane swap scans share once a group's wish for the new partner b
// is known, for processors with 512-bit registers (the callers check at run time).
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace slot_walk_partner_lanes {

// In the group at `base`: the `rows` that want b (`wantB`) and had a later partner take b; those whose
// partner was b and no longer want it are given `ask_again(row)`, their first partner past b.
template <class AskAgain>
__attribute__((target("avx512f"), always_inline)) inline void
take_b_or_ask_again(uint32_t* partner, size_t base, __mmask16 rows, __mmask16 wantB, __m512i partnerB,
                    AskAgain&& ask_again) {
    const __m512i partners = _mm512_loadu_si512(partner + base);
    _mm512_mask_storeu_epi32(partner + base, _mm512_mask_cmpgt_epu32_mask(wantB, partners, partnerB),
                             partnerB);
    const auto unwanted = static_cast<__mmask16>(rows & ~wantB);
    for (uint32_t lost = _mm512_mask_cmpeq_epi32_mask(unwanted, partners, partnerB); lost != 0;
         lost &= lost - 1) {
        const size_t row = base + static_cast<size_t>(__builtin_ctz(lost));
        partner[row] = static_cast<uint32_t>(ask_again(row));
    }
}

} // namespace slot_walk_partner_lanes

#endif
