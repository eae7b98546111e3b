// Generation-checked words for engine pointers.
#include "script/engine_handles.h"

#include "script/error.h"

// A reverse map gives a pointer its existing word again until it is revoked, and revoked slots are
// reused before the slot array grows.
uint32_t LuaEngineHandles::Intern(const void* pointer) {
    auto found = wordOf_.find(pointer);
    if (found != wordOf_.end()) return found->second;
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        if (slots_.size() > slotMask) LuaInternalError("too many engine handles");
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    slots_[slot].pointer = pointer;
    uint32_t word = slot | (slots_[slot].generation << slotBits);
    wordOf_.emplace(pointer, word);
    return word;
}

void LuaEngineHandles::Revoke(const void* pointer) {
    auto found = wordOf_.find(pointer);
    if (found == wordOf_.end()) return;
    uint32_t slot = found->second & slotMask;
    wordOf_.erase(found);
    Slot& entry = slots_[slot];
    entry.pointer = nullptr;
    // Revoking slot 5 at generation 0 makes its next word 5 + 1048576 = 1048581, so the old word 5
    // no longer matches.
    if (++entry.generation < generationLimit) free_.push_back(slot);
}
