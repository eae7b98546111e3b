// GDataValue comparison and its conversions to and from script values.
#include "userdata/g_data_value.h"

#include "script/global_state.h"
#include "script/state.h"

// Converts between script values and GDataValue, which owns its text and so does not depend on the
// script state's strings. Reading goes through DataValueOf and pushing through ScriptValueOf, so
// the choice of kinds is made once in each direction. A script value of another kind, such as a
// table, becomes nil.
GDataValue GDataValue::FromNumber(float value) {
    GDataValue made;
    made.kind = Number;
    made.number = value;
    return made;
}

GDataValue GDataValue::FromBoolean(bool value) {
    GDataValue made;
    made.kind = Boolean;
    made.boolean = value;
    return made;
}

GDataValue GDataValue::FromText(std::string value) {
    GDataValue made;
    made.kind = String;
    made.text = std::move(value);
    return made;
}

bool GDataValue::operator!=(const GDataValue& other) const {
    // Kinds are compared first, so number 0 and boolean false differ although their unused fields
    // match.
    if (kind != other.kind) return true;
    switch (kind) {
    case Number:
        return !(number == other.number);
    case Boolean:
        return boolean != other.boolean;
    case String:
        return text != other.text;
    default:
        return false;
    }
}

GDataValue DataValueOf(const LuaGlobalState& global, LuaValue value) {
    switch (value.tag) {
    case LuaTagNumber:
        return GDataValue::FromNumber(value.AsNumber());
    case LuaTagBoolean:
        return GDataValue::FromBoolean(value.payload != 0);
    case LuaTagString: {
        const LuaString& text = *global.String(value.payload);
        // The length is passed along, so text with zero bytes inside is copied whole.
        return GDataValue::FromText(std::string(text.Text(), text.length));
    }
    default:
        return GDataValue();
    }
}

GDataValue ReadDataValue(const LuaState& state, int index) {
    return DataValueOf(*state.global, state.ValueAt(index));
}

LuaValue ScriptValueOf(LuaGlobalState& global, const GDataValue& value) {
    switch (value.kind) {
    case GDataValue::Number:
        return LuaValue::Number(value.number);
    case GDataValue::Boolean:
        return LuaValue::Boolean(value.boolean);
    case GDataValue::String:
        // NewString is given the size as well, which keeps zero bytes inside the text.
        return LuaValue::String(global.NewString(value.text.data(), value.text.size()));
    default:
        return LuaValue::Nil();
    }
}

void PushDataValue(LuaState& state, const GDataValue& value) {
    state.Push(ScriptValueOf(*state.global, value));
}
