// Bit runs with atomic partial bytes.
#include "stx/bit_run.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace stx {

namespace {

// A read-modify-write touches only the bits in mask, so a neighbouring run's bits in the same byte
// survive a simultaneous update. Relaxed order makes the byte change atomic but orders no other
// memory between threads.
void apply_mask(uint8_t& byte, uint8_t mask, bool value) {
    std::atomic_ref<uint8_t> shared(byte);
    if (value)
        shared.fetch_or(mask, std::memory_order_relaxed);
    else
        shared.fetch_and(static_cast<uint8_t>(~mask), std::memory_order_relaxed);
}

// The end bytes by apply_mask, the whole bytes between them by fill_whole(first byte, count, fill).
template <class FillWhole>
void fill_run(uint8_t* bytes, uint32_t first, uint32_t count, bool value, FillWhole fill_whole) {
    // Held in 64 bits because first + count may pass the 32-bit range. For first 5 and count 14,
    // mask 0xE0 covers three bits of byte 0, byte 1 is filled whole, and mask 0x07 covers the last
    // three bits in byte 2.
    uint64_t bit = first;
    uint64_t left = count;
    if (left == 0) return;
    if (bit % 8 != 0) {
        const uint32_t offset = static_cast<uint32_t>(bit % 8);
        // The minimum keeps a run that ends inside its first byte from spilling over: first 2 and
        // count 3 give mask 0x1C and leave nothing.
        const uint32_t taken = static_cast<uint32_t>(std::min<uint64_t>(8 - offset, left));
        apply_mask(bytes[bit / 8], static_cast<uint8_t>(((1u << taken) - 1) << offset), value);
        bit += taken;
        left -= taken;
    }
    const uint64_t wholeBytes = left / 8;
    fill_whole(bytes + bit / 8, wholeBytes, static_cast<uint8_t>(value ? 0xFF : 0x00));
    bit += wholeBytes * 8;
    left -= wholeBytes * 8;
    if (left != 0) apply_mask(bytes[bit / 8], static_cast<uint8_t>((1u << left) - 1), value);
}

} // namespace

void fill_bit_run(uint8_t* bytes, uint32_t first, uint32_t count, bool value) {
    fill_run(bytes, first, count, value,
             [](uint8_t* from, uint64_t n, uint8_t fill) { std::memset(from, fill, n); });
}

void fill_shared_bit_run(uint8_t* bytes, uint32_t first, uint32_t count, bool value) {
    fill_run(bytes, first, count, value, [](uint8_t* from, uint64_t n, uint8_t fill) {
        // A byte loop, since memset promises no atomic stores.
        for (uint64_t k = 0; k < n; ++k)
            std::atomic_ref<uint8_t>(from[k]).store(fill, std::memory_order_relaxed);
    });
}

} // namespace stx
