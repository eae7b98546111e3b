// Line entries of a prototype: for each instruction (file index << 24) | (line & 0xFFFFFF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Stored as one byte per instruction, the entry's difference from the previous one, because
// consecutive instructions mostly come from the same or a nearby line; four-byte entries made up
// a third of a compiled script's memory, and every new page costs a fault. An entry too far from
// its predecessor, and every `stride`-th entry, is also kept whole in a list sorted by position,
// so a lookup adds up at most `stride` - 1 differences from the last whole entry before it.
class LuaLineInfo {
public:
    static constexpr uint32_t stride = 64;

    size_t size() const { return steps_.size(); }
    bool empty() const { return steps_.empty(); }
    void clear();
    void reserve(size_t count) { steps_.reserve(count); }

    // Called for every instruction the compiler emits, so the one-byte case stays inline.
    void push_back(uint32_t entry) {
        // The difference is taken modulo 2^32, so adding it back gives the entry exactly whatever
        // its file index and line.
        const auto step = static_cast<int32_t>(entry - last_);
        if (steps_.size() % stride == 0 || step <= whole || step > 127)
            PushWhole(entry);
        else
            steps_.push_back(static_cast<int8_t>(step));
        last_ = entry;
    }
    // The entry of instruction `pc` (below size()).
    uint32_t operator[](size_t pc) const;
    uint32_t back() const { return last_; }
    // Replaces the last entry.
    void SetBack(uint32_t entry);
    // Keeps the first `count` entries (count <= size()).
    void Truncate(size_t count);

    // Gives `this` a copy of itself at its exact size and leaves the old storage, emptied, in
    // `spare` (whose own storage is dropped).
    void MoveToExactSize(LuaLineInfo& spare);
    void swap(LuaLineInfo& other) noexcept;

private:
    static constexpr int8_t whole = -128; // the entry is in wholes_

    struct Whole {
        uint32_t pc;
        uint32_t entry;
    };
    void PushWhole(uint32_t entry);

    std::vector<int8_t> steps_;
    std::vector<Whole> wholes_;
    uint32_t last_ = 0; // the last entry, the base of the next difference
};
