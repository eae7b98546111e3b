// One-byte line differences with whole entries at a fixed stride.
#include "script/line_info.h"

#include <algorithm>
#include <utility>

void LuaLineInfo::clear() {
    steps_.clear();
    wholes_.clear();
    last_ = 0;
}

void LuaLineInfo::PushWhole(uint32_t entry) {
    wholes_.push_back({static_cast<uint32_t>(steps_.size()), entry});
    steps_.push_back(whole);
}

uint32_t LuaLineInfo::operator[](size_t pc) const {
    // The last whole entry at or before pc; every stride-th entry is one, so it is near.
    auto after = std::upper_bound(wholes_.begin(), wholes_.end(), pc,
                                  [](size_t p, const Whole& w) { return p < w.pc; });
    const Whole& from = *(after - 1);
    uint32_t entry = from.entry;
    for (size_t i = from.pc + 1; i <= pc; ++i)
        entry += static_cast<uint32_t>(static_cast<int32_t>(steps_[i]));
    return entry;
}

void LuaLineInfo::SetBack(uint32_t entry) {
    // Calls fix their line after the fact: the entry before the last one mostly comes back from
    // the last step, without a walk from the whole entry before it.
    const int8_t step = steps_.back();
    if (step != whole) {
        steps_.pop_back();
        last_ -= static_cast<uint32_t>(static_cast<int32_t>(step));
    } else {
        Truncate(steps_.size() - 1);
    }
    push_back(entry);
}

void LuaLineInfo::Truncate(size_t count) {
    steps_.resize(count);
    while (!wholes_.empty() && wholes_.back().pc >= count)
        wholes_.pop_back();
    last_ = count == 0 ? 0 : (*this)[count - 1];
}

void LuaLineInfo::MoveToExactSize(LuaLineInfo& spare) {
    std::vector<int8_t> steps(steps_.begin(), steps_.end());
    std::vector<Whole> wholes(wholes_.begin(), wholes_.end());
    steps.swap(steps_);
    wholes.swap(wholes_);
    steps.clear();
    wholes.clear();
    spare.steps_.swap(steps);
    spare.wholes_.swap(wholes);
    spare.last_ = 0;
}

void LuaLineInfo::swap(LuaLineInfo& other) noexcept {
    steps_.swap(other.steps_);
    wholes_.swap(other.wholes_);
    std::swap(last_, other.last_);
}
