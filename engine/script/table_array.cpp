// The kept large array blocks of a global state.
#include "script/table_array.h"

#include <cstddef>

// Recycles large array storage by best fit: Give files a block away unless the byte total would
// pass the bound, Take hands the tightest fitting one to a new owner, and ReleaseUnused empties
// the list.
LuaValue* LuaArrayBlocks::Take(uint32_t count, uint32_t& capacity) {
    size_t best = kept_.size();
    for (size_t n = 0; n < kept_.size(); ++n) {
        uint32_t size = kept_[n].capacity;
        // For 20000 values a block of 160000 still passes (160000 / 8 = 20000), one of 160008 does
        // not, so short lists cannot tie up huge blocks.
        if (size >= count && size / 8 <= count && (best == kept_.size() || size < kept_[best].capacity))
            best = n;
    }
    if (best == kept_.size()) return nullptr;
    Block block = kept_[best];
    kept_.erase(kept_.begin() + static_cast<ptrdiff_t>(best));
    bytes_ -= size_t{block.capacity} * sizeof(LuaValue);
    capacity = block.capacity;
    return block.values;
}

void LuaArrayBlocks::Give(LuaValue* values, uint32_t capacity) noexcept {
    size_t bytes = size_t{capacity} * sizeof(LuaValue);
    if (capacity >= smallestKept && bytes_ + bytes <= keptBytes) {
        try {
            kept_.push_back({values, capacity});
            bytes_ += bytes;
            return;
        } catch (...) {
            // No room to note it: it is freed like any other block.
        }
    }
    std::free(values);
}

void LuaArrayBlocks::ReleaseUnused() {
    for (const Block& block : kept_)
        std::free(block.values);
    kept_.clear();
    bytes_ = 0;
}
