// What the Map creation methods share.
#include "map/map_method_support.h"

#include "bindings/script_binding_helpers.h"
#include "bindings/script_value_classes.h"
#include "bindings/script_world.h"
#include "objects/creation_switch.h"
#include "objects/g_map_object_base.h"
#include "objects/g_template_registry.h"
#include "script/state.h"

// Four numbers b1..b4 from the slot on, combined without masking: a byte out of 0-255 spills into
// its neighbours, as the saved lines expect.
uint32_t LuaCheckObjectIdBytes(LuaState& state, int firstSlot) {
    uint32_t id = 0;
    for (int byte = 0; byte < 4; ++byte)
        id |= static_cast<uint32_t>(LuaCheckInteger(state, firstSlot + byte, firstSlot + byte)) << (8 * byte);
    return id;
}

GMapObjectBaseTemplate* FindMapTemplate(const std::string& name) {
    GTemplateRegistry* registry = ActiveTemplateRegistry();
    return registry ? registry->FindTemplate(name) : nullptr;
}

// A missing template stops the script, except while a load runs object scripts: then one missing
// template must not end the loading, so the message is logged and the lines that follow go to Dummy.
int LuaMissingTemplate(LuaState& state, const char* what, const std::string& name) {
    const std::string message = std::string(what) + " Template not found \"" + name + "\"";
    if (!ScriptLoadInProgress()) state.RaiseError(message);
    state.ReportError(message);
    LuaPushDummy(state);
    return 1;
}

int LuaPushCreatedObject(LuaState& state, GMapObjectBase* object) {
    if (!object)
        state.PushNil();
    else
        object->PushToScript(state);
    return 1;
}

int32_t MapPlayerIndex(GPlayer* player) {
    return player ? static_cast<int32_t>(EngineScriptWorld().PlayerSlot(*player)) : 0;
}
