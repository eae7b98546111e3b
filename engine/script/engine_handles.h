// Payload words for registered classes whose values refer to engine memory.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

// A value cannot carry a 64-bit pointer, so an engine pointer crosses as a word naming a slot here.
// The word holds the slot in its low 20 bits and the slot's generation in its high 12 bits. When the
// storage dies its owner revokes it: the generation moves on, so every word still held by a script
// resolves to null (which the binding turns into a script error) instead of reading freed memory.
// A slot whose generation would wrap is retired for good, so a stale word can never match again.
class LuaEngineHandles {
public:
    static constexpr uint32_t slotBits = 20;
    static constexpr uint32_t slotMask = (1u << slotBits) - 1;
    static constexpr uint32_t generationLimit = 1u << (32 - slotBits);

    // The live word of `pointer`, made when the pointer has none.
    uint32_t Intern(const void* pointer);
    // The pointer a word names, or null when it was revoked or never handed out.
    const void* Resolve(uint32_t word) const {
        uint32_t slot = word & slotMask;
        if (slot >= slots_.size()) return nullptr;
        const Slot& entry = slots_[slot];
        return entry.generation == (word >> slotBits) ? entry.pointer : nullptr;
    }
    // The storage at `pointer` is gone; words naming it stop resolving.
    void Revoke(const void* pointer);
    uint32_t LiveCount() const { return static_cast<uint32_t>(wordOf_.size()); }

private:
    struct Slot {
        const void* pointer = nullptr;
        uint32_t generation = 0;
    };
    std::vector<Slot> slots_{Slot{}}; // slot 0 unused: word 0 never resolves
    std::vector<uint32_t> free_;
    std::unordered_map<const void*, uint32_t> wordOf_; // lookup only, never iterated
};
