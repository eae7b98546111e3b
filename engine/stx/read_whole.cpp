// Reading a whole stream to its end, growing the buffer as data arrives.
#include "stx/read_whole.h"

#include "stx/exceptions.h"

#include <algorithm>
#include <limits>

namespace stx {

namespace {

template <class Bytes> void read_whole(abstract_reader& in, Bytes& out) {
    using byte = typename Bytes::value_type;
    // Up to the stated size: doubling from 1 MiB, so memory follows the bytes that really arrive.
    constexpr size_t first_step = size_t{1} << 20;
    // Past it: small reads, so an exact size (the usual case) costs no large buffer to confirm the end.
    constexpr size_t probe_size = 4096;
    constexpr size_t most = std::numeric_limits<uint32_t>::max();
    const int32_t start = in.position();
    const uint32_t total = in.size();
    const size_t stated = start >= 0 && static_cast<uint32_t>(start) < total ? total - start : 0;
    out.clear();
    size_t done = 0;
    while (done < stated) {
        const size_t step = std::min(stated - done, std::max(done, first_step));
        out.resize(done + step);
        const uint32_t got =
            in.read_some(reinterpret_cast<char*>(out.data()) + done, static_cast<uint32_t>(step));
        done += got;
        if (got < step) {
            out.resize(done);
            return;
        }
    }
    byte probe[probe_size];
    while (const uint32_t got = in.read_some(probe, probe_size)) {
        if (done + got > most) throw critical_exception() << "a stream of more than 4 GiB was read";
        out.insert(out.end(), probe, probe + got);
        done += got;
    }
}

} // namespace

void read_whole_stream(abstract_reader& in, std::string& text) {
    read_whole(in, text);
}

void read_whole_stream(abstract_reader& in, std::vector<uint8_t>& bytes) {
    read_whole(in, bytes);
}

} // namespace stx
