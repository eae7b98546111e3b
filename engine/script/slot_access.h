// Reading and writing stack slots so the processor forwards stores to later loads: a 64-bit load of
// a slot written as two 32-bit halves misses store forwarding and waits for the stores to retire.
#pragma once

#include "script/value.h"

#include <cstdint>
#include <cstring>

// Writes a value as one 64-bit store, so a later 64-bit copy of the slot is forwarded from it.
inline void LuaStoreSlot(LuaValue* slot, uint32_t tag, uint32_t payload) {
    uint64_t bits = static_cast<uint64_t>(payload) << 32 | tag;
    std::memcpy(static_cast<void*>(slot), &bits, sizeof bits);
}
inline void LuaStoreSlot(LuaValue* slot, LuaValue value) {
    LuaStoreSlot(slot, value.tag, value.payload);
}

// Reads a slot as its two halves: a 64-bit load of a slot just written by halves would miss store
// forwarding, while half loads are forwarded from either kind of store.
inline LuaValue LuaReadSlot(const LuaValue* slot) {
    // Volatile keeps the compiler from merging the two halves back into one wide load.
    LuaValue v;
    v.tag = *static_cast<const volatile uint32_t*>(&slot->tag);
    v.payload = *static_cast<const volatile uint32_t*>(&slot->payload);
    return v;
}
