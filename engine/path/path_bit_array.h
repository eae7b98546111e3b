// A fixed-size array of bits, one per cell of a path grid.
#pragma once

#include "stx/big_allocation.h"

#include <cstddef>
#include <cstdint>

class path_bit_array {
public:
    // Starts clear without writing a word (see stx::big_allocator).
    explicit path_bit_array(size_t size = 0) : size_(size), words_((size + 63) / 64) {}

    size_t size() const { return size_; }
    bool test(size_t index) const {
        return anySet_ && index < size_ && (words_[index >> 6] >> (index & 63)) & 1u;
    }
    void set(size_t index) {
        if (index >= size_) return;
        words_[index >> 6] |= uint64_t{1} << (index & 63);
        anySet_ = true;
    }
    // Writes only the words that hold a set bit, and reads none while no bit is set, so an array that
    // never held one stays untouched (and costs no memory: see stx::big_allocator).
    void clear() {
        if (!anySet_) return;
        for (uint64_t& word : words_)
            if (word != 0) word = 0;
        anySet_ = false;
    }
    friend bool operator==(const path_bit_array&, const path_bit_array&) = default;

private:
    size_t size_;
    stx::big_vector<uint64_t> words_;
    // Whether a bit was set since the last clear: until then no word is read.
    bool anySet_ = false;
};
