// One parameter of an input event or an interface signal, converted from a script value.
#pragma once

#include <cstdint>
#include <string>

class LuaState;

// The scenario subsystem keeps its input events in these; map objects and battalions travel by ID,
// never by pointer, so a value stays meaningful after the object is gone.
struct GEventValue {
    enum class Kind : uint8_t { Nil, Boolean, Number, String, MapObject, Battalion };

    GEventValue() = default;
    explicit GEventValue(std::string textValue) : kind(Kind::String), text(std::move(textValue)) {}

    // Values of other types (tables, functions, handles) become nil.
    static GEventValue FromScriptArg(LuaState& state, int index);

    Kind kind = Kind::Nil;
    bool boolean = false;
    float number = 0;
    uint32_t id = 0;
    std::string text;
};
