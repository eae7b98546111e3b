// Converting script values into event values.
#include "core/g_event_value.h"

#include "core/script_class_tags.h"
#include "script/state.h"

// Chooses the kind from the script value's tag and fills only the field belonging to that kind,
// reading numbers and strings through the state and IDs from the payload.
GEventValue GEventValue::FromScriptArg(LuaState& state, int index) {
    GEventValue value;
    const LuaValue script = state.ValueAt(index);
    if (script.tag == LuaTagBoolean) {
        value.kind = Kind::Boolean;
        value.boolean = script.IsTrue();
    } else if (script.tag == LuaTagNumber) {
        value.kind = Kind::Number;
        value.number = state.ToNumber(index);
    } else if (script.tag == LuaTagString) {
        value.kind = Kind::String;
        value.text = state.ToString(index);
    } else if (IsMapObjectClassTag(script.tag)) {
        value.kind = Kind::MapObject;
        value.id = script.payload;
    } else if (IsScriptClassTag(script.tag, ScriptClassTags.battalion)) {
        value.kind = Kind::Battalion;
        value.id = script.payload;
    }
    // A tag that matched no branch leaves the value as constructed, with kind Nil.
    return value;
}
