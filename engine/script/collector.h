// Handles by which engine objects keep script values alive across collections.
#pragma once

#include "script/value.h"

#include <memory>

class LuaGlobalState;

// A heap copy of one value. The global state's handle list owns one share; every engine holder
// owns another. A collection that finds the list's share alone drops it. Closing the global state
// clears the value of every object still held, so holders that outlive their state read as empty.
struct CLuaObject {
    LuaValue value;
};

class CLuaObjectRef {
public:
    CLuaObjectRef() = default;
    CLuaObjectRef(std::shared_ptr<CLuaObject> object, LuaGlobalState* global)
        : object_(std::move(object)), global_(global) {}

    void Reset() {
        object_.reset();
        global_ = nullptr;
    }
    // Empty when made so, reset, or when the state it was made in has closed (no holder is made for
    // nil, so a nil value only ever means the latter).
    bool IsEmpty() const { return !object_ || object_->value.IsNil(); }
    // The held value; nil for an empty holder.
    LuaValue Value() const { return object_ ? object_->value : LuaValue{}; }
    // The global state the value lives in; null for an empty holder, whose state may be gone.
    LuaGlobalState* Global() const { return IsEmpty() ? nullptr : global_; }

private:
    std::shared_ptr<CLuaObject> object_;
    LuaGlobalState* global_ = nullptr;
};
