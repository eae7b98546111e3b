// GFXKeyIndex: finds the pooled entry of a key by its hash, for the per-frame containers that file
// thousands of twins under a few dozen keys. Entries are numbered in the order they were added; the
// caller keeps them (and their keys) in its own pool and answers whether entry i holds a key. The
// table stays at least twice the entries in use, so a probe sequence always ends at a free slot.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

class GFXKeyIndex {
public:
    // Forgets every entry; the table keeps its room.
    void Clear() {
        std::fill(slots_.begin(), slots_.end(), Slot{});
        count_ = 0;
    }
    uint32_t Count() const { return count_; }

    // The entry for which holds(entry) is true among those added with this hash, and false; or, when
    // none is, the number of a new entry (the previous count) and true.
    template <class Holds> std::pair<uint32_t, bool> FindOrAdd(uint32_t hash, Holds holds) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        const uint32_t mask = static_cast<uint32_t>(slots_.size()) - 1;
        for (uint32_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.entry == 0) {
                slot = {hash, ++count_};
                return {count_ - 1, true};
            }
            if (slot.hash == hash && holds(slot.entry - 1)) return {slot.entry - 1, false};
        }
    }

private:
    struct Slot {
        uint32_t hash = 0;
        // Entry number + 1; 0 is a free slot.
        uint32_t entry = 0;
    };

    void Grow() {
        std::vector<Slot> old(std::max<size_t>(64, slots_.size() * 2));
        old.swap(slots_);
        const uint32_t mask = static_cast<uint32_t>(slots_.size()) - 1;
        for (const Slot& slot : old) {
            if (slot.entry == 0) continue;
            uint32_t at = slot.hash & mask;
            while (slots_[at].entry != 0)
                at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_;
    uint32_t count_ = 0;
};
