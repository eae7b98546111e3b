// GDestAreaMemo: the destinations that refused the earlier candidates of one place search, kept for
// its next candidates. The candidates of a search lie on a ring or two around one place, and a
// destination that refuses one often refuses another; nothing is filed, moved or unfiled while a
// search runs, so a kept copy stays true for it.
#pragma once

#include <cstddef>
#include <cstdint>

class GDestAreaMemo {
public:
    // A copy of a refusing destination's disc and of the object cell whose bucket holds it.
    struct Disc {
        float x, y, radius;
        int32_t column, row;
    };

    const Disc* begin() const { return refusers_; }
    const Disc* end() const { return refusers_ + count_; }
    void Add(const Disc& disc) {
        if (count_ < MaxRefusers) refusers_[count_++] = disc;
    }

private:
    static constexpr size_t MaxRefusers = 8;

    size_t count_ = 0;
    // Left unset until added.
    Disc refusers_[MaxRefusers];
};
