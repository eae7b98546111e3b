// Per-global-state table of live objects of one kind: the 32-bit index a script value carries.
#pragma once

#include <cstdint>
#include <vector>

// Slot 0 is never used, so index 0 means "no object". Freed slots go onto a free list and are
// reused last-freed-first; the order of sweeping is the slot order, so indices never depend on
// heap addresses.
template <class T> class LuaObjectTable {
public:
    LuaObjectTable() : slots_(1, nullptr) {}

    T* operator[](uint32_t index) const { return slots_[index]; }
    // Throws std::bad_alloc, leaving the table as it was, when the slots cannot grow.
    uint32_t Add(T* object) {
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
            slots_[index] = object;
        } else {
            slots_.push_back(object);
            index = static_cast<uint32_t>(slots_.size() - 1);
        }
        ++count_;
        return index;
    }
    void Remove(uint32_t index) {
        slots_[index] = nullptr;
        free_.push_back(index);
        --count_;
    }
    uint32_t Count() const { return count_; }
    // One past the highest slot; slots below it may be empty (nullptr).
    uint32_t End() const { return static_cast<uint32_t>(slots_.size()); }

private:
    std::vector<T*> slots_;
    std::vector<uint32_t> free_;
    uint32_t count_ = 0;
};
