// Handles by which engine objects keep script values alive across collections.
#pragma once

#include "script/value.h"

#include <memory>

class LuaGlobalState;

// A heap copy of one value. The global state's handle list owns one share; every engine holder
// owns another. A collection that finds the list's share alone drops it.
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
    bool IsEmpty() const { return !object_; }
    // The held value; nil for an empty holder.
    LuaValue Value() const { return object_ ? object_->value : LuaValue{}; }
    LuaGlobalState* Global() const { return global_; }

private:
    std::shared_ptr<CLuaObject> object_;
    LuaGlobalState* global_ = nullptr;
};
