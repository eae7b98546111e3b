// The formation solver's table of every member's walk to every slot, worked out once per move, and
// the swaps on it. Slots only change hands, so a pair test reads its two walks from the table (the
// member's own row at the other's slot, and the other's walk to the member's slot from the copy kept
// by slot, four members in a row; above 64 members at sixteen lanes the first is worked out instead),
// and a swap's new walks are the ones its test added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace slot_walk_direct {
struct places;
}

class slot_walk_table {
public:
    // n members, member i standing at (px, py) and holding slot i at (sx, sy); the table grows to fit
    // and is kept for the next move.
    void reset(size_t n);
    void set_member(size_t i, float px, float py, float sx, float sy);
    // Works out the walks once every member is set.
    void fill();

    // Swaps while a swap shortens the two walks together, each time the first such pair (a outer, b
    // inner) of a full pass over all pairs, until no pair wants to.
    void swap_to_fixpoint();
    // One pass over all pairs (a outer, b inner) that swaps where the two walks keep their total within
    // a quarter unit and come out more even than a's longer walk against b's shorter one.
    void balance();

    // Gives the tables back after a move of more than a thousand members or so, which few threads see
    // twice; smaller tables are kept for the next move.
    void trim();

    // How many slots or members tables set up from now on may work at a time where the processor can:
    // 16 (the table, the swaps and the balancing pass), 8 (the table, the scans for a
    // row's first swap partner, the rows before a swap and the balancing pass) or 4 (everywhere). The
    // same bits and swaps at every width.
    static void limit_lanes(size_t lanes);

    size_t slot_of(size_t i) const { return slotOf_[i]; }
    float walk(size_t i) const { return walk_[i]; }

private:
    bool wants(size_t x, size_t m) const;
    // Bit k: whether member base + k wants to swap with x; lanes past the members never want anything.
    uint32_t wanting_mask(size_t x, size_t base) const;
    // The first b from `from` on whose swap with a keeps the total and evens out the walks, or n.
    size_t next_evening(size_t a, size_t from) const;
    // The first m from `from` on that wants to swap with x, or n.
    size_t first_wanting(size_t x, size_t from) const;
    // The first m after x that wants to swap with x while every member holds its own slot, or n.
    size_t first_wanting_unswapped(size_t x) const;
    void swap(size_t a, size_t b);
    slot_walk_direct::places direct_places();
    size_t partners_before(size_t a, size_t b);

    size_t n_ = 0;
    bool wide_ = false;
    bool sixteen_ = false;
    // The sixteen-lane swaps of more members, which work out a member's walks to the others' slots
    // where they are tested and keep only the copy by slot.
    bool direct_ = false;
    // Members and slots padded to whole groups of eight, or of sixteen for the sixteen-lane swaps.
    size_t stride_ = 0;
    std::vector<float> px_, py_, sx_, sy_;
    // The places of the members' slots, for the swaps that work out the walks to them.
    std::vector<float> mx_, my_;
    // byMember_[member * stride_ + slot] and bySlot_[slot * stride_ + member]: the member's walk to the
    // slot.
    std::vector<float> byMember_, bySlot_;
    std::vector<float> walk_;
    std::vector<uint32_t> slotOf_;
    // partner_[a]: the first b after a that wants to swap with a, or n (padded as the rows are).
    std::vector<uint32_t> partner_;
};
