// Memory byte streams.
#include "stx/memfile.h"

#include "stx/wall_clock.h"

#include <cstring>

namespace stx::memfile {

// Keeps a growing byte array for the writer and three pointers into a foreign buffer for the
// reader. Both seeks go through move_to, which checks the target before it moves.
writer::writer(uint32_t initialCapacity) {
    bytes_.reserve(initialCapacity);
}

uint32_t writer::size() {
    return static_cast<uint32_t>(bytes_.size());
}

int32_t writer::position() {
    return static_cast<int32_t>(writePosition_);
}

uint32_t writer::write(const void* data, uint32_t length) {
    const uint64_t end = static_cast<uint64_t>(writePosition_) + length;
    if (end > bytes_.size()) bytes_.resize(end);
    // A zero length skips the copy, because memcpy must not get a null pointer even for 0 bytes.
    if (length != 0) std::memcpy(bytes_.data() + writePosition_, data, length);
    writePosition_ = static_cast<uint32_t>(end);
    return length;
}

reader::reader(const void* bytes, uint32_t length)
    : begin_(static_cast<const uint8_t*>(bytes)), current_(begin_), end_(begin_ + length),
      timeStamp_(static_cast<uint64_t>(wall_clock_seconds())) {}

uint32_t reader::size() {
    return static_cast<uint32_t>(end_ - begin_);
}

int32_t reader::position() {
    return static_cast<int32_t>(current_ - begin_);
}

uint64_t reader::time_stamp() {
    return timeStamp_;
}

void reader::read(void* buffer, uint32_t length) {
    // Compares with the bytes left instead of advancing the pointer first, and throws before
    // copying, so a failed read leaves the buffer untouched.
    if (length > static_cast<uint64_t>(end_ - current_)) throw past_end_exception();
    if (length != 0) std::memcpy(buffer, current_, length);
    current_ += length;
}

void reader::move_to(int64_t offset) {
    // The end itself is a valid position: in 10 bytes at position 4, seek_by(6) succeeds and
    // seek_by(7) throws.
    if (offset < 0 || offset > end_ - begin_) throw past_end_exception();
    current_ = begin_ + offset;
}

int32_t reader::seek_to(int32_t offset) {
    const int32_t before = position();
    move_to(offset);
    return before;
}

int32_t reader::seek_by(int32_t distance) {
    const int32_t before = position();
    // Added in 64 bits, so a large distance cannot overflow before move_to checks it.
    move_to(static_cast<int64_t>(before) + distance);
    return before;
}

} // namespace stx::memfile
