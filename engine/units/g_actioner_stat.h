// GActionerStat: one value of an actioner's Stats table. Map objects and battalions are kept by ID and
// looked up again when pushed, so a statistic never outlives what it names; handles keep their word.
#pragma once

#include "userdata/g_data_value.h"

#include <cstdint>

class LuaState;
struct LuaValue;

struct GActionerStat {
    enum class Kind : uint32_t { Data, Handle, Object };

    // Numbers, booleans and strings as data; handles by word; live map objects and battalions by ID;
    // anything else (tables, functions, gone objects) as nil data.
    static GActionerStat Of(LuaState& state, const LuaValue& value);
    static GActionerStat FromData(GDataValue value) { return {Kind::Data, std::move(value), 0}; }
    // Exactly one value: an object ID whose object or battalion is gone pushes nil.
    void Push(LuaState& state) const;
    bool operator==(const GActionerStat& other) const {
        return kind == other.kind && data == other.data && word == other.word;
    }

    Kind kind = Kind::Data;
    GDataValue data;
    uint32_t word = 0;
};
