// Script-visible classes registered by the engine: a name and C-function handlers per class.
#pragma once

#include "script/value.h"

#include <cstdint>
#include <vector>

class LuaState;
// A script C function: reads its arguments from the frame, pushes results, returns their count
// (negative: yield).
using LuaCFunction = int (*)(LuaState* state);

struct LuaUserType {
    uint32_t index = 0;         // the class's tag is LuaTagFirstClass + index
    const char* name = nullptr; // lives as long as the program
    LuaCFunction get = nullptr;
    LuaCFunction set = nullptr;
    LuaCFunction call = nullptr;
    LuaCFunction equal = nullptr;
    LuaCFunction less = nullptr;
    LuaCFunction lessEqual = nullptr;
};

class LuaUserTypeRegistry {
public:
    // Room for every class is reserved up front, so a reference returned by Register stays valid.
    static constexpr uint32_t capacity = 1024;

    LuaUserTypeRegistry() { entries_.reserve(capacity); }

    // A new entry (no check for a repeated name); past the capacity an internal error.
    LuaUserType& Register(const char* name);
    // The class of a tag, or null for tags below 8 and unregistered tags.
    const LuaUserType* Find(uint32_t tag) const {
        uint32_t index = tag - LuaTagFirstClass;
        return tag >= LuaTagFirstClass && index < entries_.size() ? &entries_[index] : nullptr;
    }
    uint32_t Size() const { return static_cast<uint32_t>(entries_.size()); }

private:
    std::vector<LuaUserType> entries_;
};
