// GDataValue: the tagged value (nil, number, boolean, text) of the user database and of interface
// data, and its conversions to and from script values.
#pragma once

#include <cstdint>
#include <string>

class LuaGlobalState;
class LuaState;
struct LuaValue;

struct GDataValue {
    enum Kind : uint32_t { Nil = 0, Number = 1, Boolean = 2, String = 3 };

    uint32_t kind = Nil;
    float number = 0.0f;  // meaningful for Number only
    bool boolean = false; // meaningful for Boolean only
    std::string text;     // meaningful for String only

    static GDataValue FromNumber(float value);
    static GDataValue FromBoolean(bool value);
    static GDataValue FromText(std::string value);

    // Different kinds, numbers, booleans or texts; a NaN differs even from itself, two nils are equal.
    bool operator!=(const GDataValue& other) const;
    bool operator==(const GDataValue& other) const { return !(*this != other); }
};

// A boolean, number or string gives the value of that kind; every other value gives nil.
GDataValue DataValueOf(const LuaGlobalState& global, LuaValue value);
GDataValue ReadDataValue(const LuaState& state, int index);
// Pushes a number, boolean, string or nil.
void PushDataValue(LuaState& state, const GDataValue& value);
// The value as a script value of the state's global state (strings interned there).
LuaValue ScriptValueOf(LuaGlobalState& global, const GDataValue& value);
