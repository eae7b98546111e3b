// The 16-bit-length text reader and writer.
#include "stx/stream_io.h"

#include <algorithm>

namespace stx {

void read_string16(abstract_reader& in, std::string& text) {
    const uint16_t length = read_value<uint16_t>(in);
    if (length == 0) return;
    // The bytes land in a local string first, so text keeps its old value if in.read throws.
    std::string bytes(length, '\0');
    in.read(bytes.data(), length);
    text.swap(bytes);
}

void write_string16(abstract_writer& out, const std::string& text) {
    // A text of 70000 bytes gives the count 65535, and the write below uses that same count.
    const uint16_t length = static_cast<uint16_t>(std::min<std::size_t>(text.size(), 0xFFFF));
    write_value(out, length);
    if (length != 0) out.write(text.data(), length);
}

} // namespace stx
