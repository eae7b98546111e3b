// The ID-to-slot hash table.
#include "stx/id_slot_table.h"

#include <cassert>

namespace stx {

void id_slot_table::assign(uint32_t id, uint32_t slot) {
    assert(slot != no_slot);
    if ((size_ + 1) * 2 > cells_.size()) grow();
    for (size_t i = home(id);; i = (i + 1) & mask()) {
        cell& c = cells_[i];
        if (c.slot != no_slot && c.id != id) continue;
        if (c.slot == no_slot) ++size_;
        c = cell{id, slot};
        return;
    }
}

bool id_slot_table::erase(uint32_t id) {
    if (cells_.empty()) return false;
    size_t hole = home(id);
    for (;; hole = (hole + 1) & mask()) {
        if (cells_[hole].slot == no_slot) return false;
        if (cells_[hole].id == id) break;
    }
    // Moves back every later entry of the run whose home does not lie between the hole and it, so
    // each entry stays reachable from its home without passing a free cell.
    for (size_t next = (hole + 1) & mask(); cells_[next].slot != no_slot; next = (next + 1) & mask()) {
        const size_t wanted = home(cells_[next].id);
        const bool reachable =
            hole < next ? (hole < wanted && wanted <= next) : (hole < wanted || wanted <= next);
        if (reachable) continue;
        cells_[hole] = cells_[next];
        hole = next;
    }
    cells_[hole].slot = no_slot;
    --size_;
    return true;
}

void id_slot_table::clear() {
    cells_.clear();
    size_ = 0;
    shift_ = 32;
}

void id_slot_table::grow() {
    std::vector<cell> old;
    old.swap(cells_);
    const size_t capacity = old.empty() ? 16 : old.size() * 2;
    cells_.assign(capacity, cell{});
    shift_ = 32;
    for (size_t bits = capacity; bits > 1; bits >>= 1)
        --shift_;
    size_ = 0;
    for (const cell& c : old)
        if (c.slot != no_slot) assign(c.id, c.slot);
}

} // namespace stx
