// Reads a fuzz input front to back as little-endian fields; past its end every field reads zero, so a
// seed-writing script can lay the fields out in the order they are read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

class FuzzBytes {
public:
    FuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    template <class T> T Get() {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        const size_t n = std::min(sizeof value, size_ - at_);
        std::memcpy(&value, data_ + at_, n);
        at_ += n;
        return value;
    }
    uint8_t Byte() { return Get<uint8_t>(); }
    // Copies up to size bytes into out and returns how many there were.
    size_t Copy(void* out, size_t size) {
        const size_t n = std::min(size, size_ - at_);
        if (n) std::memcpy(out, data_ + at_, n);
        at_ += n;
        return n;
    }
    bool AtEnd() const { return at_ == size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};
