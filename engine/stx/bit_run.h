// Setting and clearing runs of bits in a byte array shared by several threads.
#pragma once

#include <cstdint>

namespace stx {

// Sets (value true) or clears count bits from bit first on; bit i is bit i % 8 of byte i / 8, from
// the least significant bit. Runs of different threads may share a byte as long as they do not
// overlap: shared end bytes change only by atomic read-modify-write, whole bytes by plain stores.
void fill_bit_run(uint8_t* bytes, uint32_t first, uint32_t count, bool value);

// As fill_bit_run, but runs of different threads may also overlap, as long as runs that meet write
// the same value: every byte is written atomically (whole bytes by relaxed stores), so no byte is
// ever written plainly by two threads.
void fill_shared_bit_run(uint8_t* bytes, uint32_t first, uint32_t count, bool value);

} // namespace stx
