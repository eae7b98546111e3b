// stx::id_slot_table: a hash table from 32-bit IDs to 32-bit slots (positions in an array the caller
// keeps), all in one flat array: no node per entry.
//
// Design: open addressing with linear probing in a power-of-two array kept at most half full, so a
// lookup, hit or miss, ends within a few probes. An erase shifts the entries of its run back instead
// of leaving a tombstone, so any number of inserts and erases leaves lookups as fast as after the
// inserts alone. The layout depends only on the sequence of calls, but there is no way to walk the
// table: nothing can come to depend on its order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace stx {

class id_slot_table {
public:
    // What find answers for a missing ID; no slot may have this value.
    static constexpr uint32_t no_slot = 0xffffffffu;

    // The ID's slot, or no_slot.
    uint32_t find(uint32_t id) const {
        if (cells_.empty()) return no_slot;
        for (size_t i = home(id);; i = (i + 1) & mask()) {
            const cell& c = cells_[i];
            if (c.slot == no_slot || c.id == id) return c.slot;
        }
    }
    // Sets the ID's slot (below no_slot), adding the ID when it is missing.
    void assign(uint32_t id, uint32_t slot);
    // True when the ID was there.
    bool erase(uint32_t id);
    size_t size() const { return size_; }
    void clear();

private:
    struct cell {
        uint32_t id = 0;
        uint32_t slot = no_slot; // no_slot: the cell is free
    };
    size_t mask() const { return cells_.size() - 1; }
    // Fibonacci hashing: consecutive IDs land far apart.
    size_t home(uint32_t id) const { return (id * 0x9E3779B9u) >> shift_; }
    void grow();

    std::vector<cell> cells_;
    size_t size_ = 0;
    // 32 minus the bits of the array's size.
    uint32_t shift_ = 32;
};

} // namespace stx
