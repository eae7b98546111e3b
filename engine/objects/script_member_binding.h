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

// A number or flag member over a field of Derived, the class the bound object of type Base really is
// (a member table is registered only on classes whose objects are Derived).
template <class Base, class Derived, float Derived::*Field> CLuaBind_Functions<Base> FloatFieldMember() {
    return {[](LuaState& state, Base& o) { state.PushNumber(static_cast<Derived&>(o).*Field); },
            [](LuaState& state, Base& o) { static_cast<Derived&>(o).*Field = AssignedFloat(state); }};
}
template <class Base, class Derived, int32_t Derived::*Field> CLuaBind_Functions<Base> IntegerFieldMember() {
    return {[](LuaState& state, Base& o) {
                state.PushNumber(static_cast<float>(static_cast<Derived&>(o).*Field));
            },
            [](LuaState& state, Base& o) { static_cast<Derived&>(o).*Field = AssignedInteger(state); }};
}
// One bit of the object's Flags.
template <class Base, uint32_t Flag> CLuaBind_Functions<Base> FlagBitFieldMember() {
    return {[](LuaState& state, Base& o) { state.PushBoolean((o.Flags & Flag) != 0); },
            [](LuaState& state, Base& o) {
                if (AssignedFlag(state))
                    o.Flags |= Flag;
                else
                    o.Flags &= ~Flag;
            }};
}
