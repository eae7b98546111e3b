// A member binding made of two plain functions, so a class's members are one table of names and
// functions instead of one class each. A missing getter makes the member write-only, a missing
// setter read-only.
#pragma once

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "script/state.h"
#include "stx/number_cast.h"

#include <cstdint>
#include <type_traits>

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

namespace script_member_detail {
template <class> struct FieldOf;
template <class C, class F> struct FieldOf<F C::*> {
    using Class = C;
    using Type = F;
};
} // namespace script_member_detail

// A member over a float (a number), int32_t (a number truncated on assignment) or bool field, named
// by its member pointer; it binds to any class Base whose bound objects really are the field's class,
// so `CLuaBind_Functions<Base> view = FieldMember<&GUnitBI::View>();` needs no wrapper per class.
template <auto Field> struct FieldMember {
    template <class Base> operator CLuaBind_Functions<Base>() const {
        using Derived = typename script_member_detail::FieldOf<decltype(Field)>::Class;
        using Type = typename script_member_detail::FieldOf<decltype(Field)>::Type;
        static_assert(std::is_same_v<Type, float> || std::is_same_v<Type, int32_t> ||
                      std::is_same_v<Type, bool>);
        if constexpr (std::is_same_v<Type, float>)
            return {[](LuaState& state, Base& o) { state.PushNumber(static_cast<Derived&>(o).*Field); },
                    [](LuaState& state, Base& o) { static_cast<Derived&>(o).*Field = AssignedFloat(state); }};
        else if constexpr (std::is_same_v<Type, int32_t>)
            return {
                [](LuaState& state, Base& o) {
                    state.PushNumber(static_cast<float>(static_cast<Derived&>(o).*Field));
                },
                [](LuaState& state, Base& o) { static_cast<Derived&>(o).*Field = AssignedInteger(state); }};
        else
            return {[](LuaState& state, Base& o) { state.PushBoolean(static_cast<Derived&>(o).*Field); },
                    [](LuaState& state, Base& o) { static_cast<Derived&>(o).*Field = AssignedFlag(state); }};
    }
};

// One bit of the object's Flags.
template <uint32_t Flag> struct FlagBitMember {
    template <class Base> operator CLuaBind_Functions<Base>() const {
        return {[](LuaState& state, Base& o) { state.PushBoolean((o.Flags & Flag) != 0); },
                [](LuaState& state, Base& o) {
                    if (AssignedFlag(state))
                        o.Flags |= Flag;
                    else
                        o.Flags &= ~Flag;
                }};
    }
};
