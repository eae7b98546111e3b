// The formation solver's table of every member's walk to every slot, worked out once per move four
// slots at a time, and the pair tests of one member against four others at a time. A pair wants to
// swap when the two walks after the swap sum to less than the two walks now. Slots only change hands,
// so a test reads its walks from the table, and a swap's new walks are the ones its test added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class slot_swap_lanes {
public:
    // n members, member i standing at (px, py) and holding slot i at (sx, sy); the table grows to fit
    // and is kept for the next move.
    void reset(size_t n);
    void set_member(size_t i, float px, float py, float sx, float sy);
    // Works out the table once every member is set.
    void fill();

    size_t size() const { return n_; }
    size_t slot_of(size_t i) const { return slotOf_[i]; }
    float walk(size_t i) const { return walk_[i]; }

    // Whether swapping the slots of x and m shortens their two walks together; symmetric in x and m.
    bool wants(size_t x, size_t m) const;
    // The first m from `from` on whose pair with x wants to swap, or size().
    size_t first_wanting(size_t x, size_t from) const;
    // Calls visit(m) for each m in [from, to) whose pair with x wants to swap, in order.
    template <class Visit> void each_wanting(size_t x, size_t from, size_t to, Visit&& visit) const {
        for (size_t base = from & ~size_t{3}; base < to; base += 4) {
            uint32_t mask = wanting_mask(x, base) & lanes_from(from, base) & ~lanes_from(to, base);
            for (; mask != 0; mask &= mask - 1)
                visit(base + static_cast<size_t>(__builtin_ctz(mask)));
        }
    }
    // Exchanges the slots of a and b, each taking the walk to its new slot.
    void swap(size_t a, size_t b);
    // One pass over all pairs (a outer, b inner) that swaps where the two walks keep their total within
    // a quarter unit and come out more even than a's longer walk against b's shorter one.
    void balance();

private:
    // Bit k: member base + k; lanes past the members never want anything.
    uint32_t wanting_mask(size_t x, size_t base) const;
    uint32_t evening_mask(size_t a, size_t base) const;
    // The bits of the lanes base + k at or past `from`.
    static uint32_t lanes_from(size_t from, size_t base) {
        return from <= base ? 0xfu : from >= base + 4 ? 0u : (0xfu << (from - base)) & 0xfu;
    }

    float walk_to(size_t member, size_t slot) const { return table_[member * stride_ + slot]; }

    size_t n_ = 0;
    // Rows and slots padded to whole groups of four.
    size_t stride_ = 0;
    std::vector<float> px_, py_, sx_, sy_;
    // table_[member * stride_ + slot]: the member's walk to the slot.
    std::vector<float> table_;
    std::vector<float> walk_;
    std::vector<uint32_t> slotOf_;
};
