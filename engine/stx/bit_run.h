// Setting and clearing runs of bits in a byte array shared by several threads.
#pragma once

#include <cstdint>

namespace stx {

// Sets (value true) or clears count bits from bit first on; bit i is bit i % 8 of byte i / 8, from
// the least significant bit. Runs of different threads may share a byte as long as they do not
// overlap: shared end bytes change only by atomic read-modify-write.
void fill_bit_run(uint8_t* bytes, uint32_t first, uint32_t count, bool value);

} // namespace stx
