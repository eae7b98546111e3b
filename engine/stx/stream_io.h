// Typed reads and writes over the byte streams: little-endian plain values and 16-bit-length texts.
#pragma once

#include "stx/abstract_stream.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace stx {

// Plain values are stored as their bytes (the engine's files are little-endian, as is the host).
template <class T> T read_value(abstract_reader& in) {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    in.read(&value, sizeof value);
    return value;
}

template <class T> void write_value(abstract_writer& out, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    out.write(&value, sizeof value);
}

// A u16 byte count and that many bytes. A count of 0 leaves text unchanged; the length is at most
// 65535, so no size from a file can ask for more than that.
void read_string16(abstract_reader& in, std::string& text);
// Texts longer than 65535 bytes are cut to 65535, so the count always equals the bytes that follow.
void write_string16(abstract_writer& out, const std::string& text);

} // namespace stx
