// Actioner statistics: reading them from script values and pushing them back.
#include "units/g_actioner_stat.h"

#include "bindings/script_class_tags.h"
#include "bindings/script_world.h"
#include "objects/g_map_object_base.h"
#include "script/global_state.h"
#include "script/state.h"

// Sorts a script value by its tag into a form that can be kept, and later turns it back into a
// script value. Of stores a handle's word, the ID of a map object or battalion that exists at that
// moment, or plain data. Push looks a stored ID up afresh on each call, so what it yields depends
// on what exists then.
GActionerStat GActionerStat::Of(LuaState& state, const LuaValue& value) {
    if (value.tag == LuaTagHandle) return {Kind::Handle, {}, value.payload};
    ScriptWorld& world = EngineScriptWorld();
    const bool liveObject = IsMapObjectClassTag(value.tag) && world.FindObject(value.payload);
    const bool liveBattalion =
        IsScriptClassTag(value.tag, ScriptClassTags.battalion) && world.FindBattalion(value.payload);
    if (liveObject || liveBattalion) return {Kind::Object, {}, value.payload};
    return FromData(DataValueOf(*state.global, value));
}

void GActionerStat::Push(LuaState& state) const {
    switch (kind) {
    case Kind::Handle:
        state.PushHandle(word);
        return;
    case Kind::Object: {
        ScriptWorld& world = EngineScriptWorld();
        // One ID field serves both lookups: map objects are tried first, then battalions.
        if (GMapObjectBase* object = world.FindObject(word)) return object->PushToScript(state);
        if (world.FindBattalion(word) && ScriptClassTags.battalion != 0) {
            state.Push(LuaValue{ScriptClassTags.battalion, word});
            return;
        }
        state.PushNil();
        return;
    }
    case Kind::Data:
        PushDataValue(state, data);
        return;
    }
}
