// What a stream has left to read: untrusted sizes are checked against it before anything is allocated.
#pragma once

#include "stx/abstract_stream.h"

#include <cstdint>

// A stream positioned at or past its end has none; 64-bit so no sum of sizes compared with it can wrap.
inline uint64_t StreamBytesLeft(stx::abstract_reader& stream) {
    const int64_t left = int64_t{stream.size()} - stream.position();
    return left > 0 ? static_cast<uint64_t>(left) : 0;
}
