// A member binding made of two plain functions, so a class's members are one table of names and
// functions instead of one class each. A missing getter makes the member write-only, a missing
// setter read-only.
#pragma once

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "script/state.h"
#include "stx/number_cast.h"

#include <cstdint>

template <class T> class CLuaBind_Functions : public CLuaBind_Value<T> {
public:
    using Getter = void (*)(LuaState& state, T& object);
    // The assigned value is at stack index 3.
    using Setter = void (*)(LuaState& state, T& object);
    CLuaBind_Functions(Getter get, Setter set) : get_(get), set_(set) {}

    void GetValue(LuaState& state, T& object, const char* member, const char* className) override {
        if (!get_) LuaRaiseWriteOnlyMember(state, member, className);
        get_(state, object);
    }
    void SetValue(LuaState& state, T& object, const char* member, const char* className) override {
        if (!set_) LuaRaiseReadOnlyMember(state, member, className);
        set_(state, object);
    }

private:
    Getter get_;
    Setter set_;
};

// What member assignments store for the value at stack index 3: a number, else 0.
inline float AssignedFloat(LuaState& state) {
    return state.IsNumber(3) ? state.ToNumber(3) : 0.0f;
}
// A number truncated toward zero (saturating; NaN gives 0), else 0.
inline int32_t AssignedInteger(LuaState& state) {
    return state.IsNumber(3) ? stx::saturate_cast<int32_t>(state.ToNumber(3)) : 0;
}
// Nil and false give false, every other value true.
inline bool AssignedFlag(LuaState& state) {
    return state.ToBoolean(3);
}
