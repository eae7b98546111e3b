// What the member bindings of modeled classes share: a resource pushed as its class value or nil,
// and an assigned value read back as a resource of the class or nil.
#pragma once

#include "bindings/script_binding_helpers.h"
#include "script/state.h"

#include <cstdint>

template <class R> void PushResource(LuaState& state, uint32_t tag, R* resource) {
    if (resource)
        LuaPushEngineValue(state, tag, resource);
    else
        state.PushNil();
}

// The value at stack index 3 as a resource of the class or nil; any other value raises the member
// type error naming the member and what it wants.
template <class R>
R* AssignedResource(LuaState& state, uint32_t tag, const char* member, const char* wanted) {
    if (state.ValueAt(3).IsNil()) return nullptr;
    const void* resource = LuaToEngineValue(state, 3, tag);
    if (!resource) state.FieldTypeError(member, wanted);
    return static_cast<R*>(const_cast<void*>(resource));
}
