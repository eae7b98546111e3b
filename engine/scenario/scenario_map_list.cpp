// The MapList class: a scenario's map list as scripts index it.
#include "scenario/scenario_map_list.h"

#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "map/g_ai_map_script.h"
#include "objects/script_class_handlers.h"
#include "scenario/scenario_maps.h"
#include "script/global_state.h"
#include "script/state.h"
#include "stx/number_cast.h"

namespace {

// Lets scripts index the scenario's map list by position or by name. Registration installs the get
// handler and stores the class tag; the handler resolves the script value back to the ScenarioMaps
// behind it and pushes the map it finds.
constexpr const char* mapListClassName = "MapList";
// Holds the tag's address, not its value, because the tag is only assigned when
// RegisterMapListClass runs.
const LuaEngineClass mapListClass{mapListClassName, nullptr, &ScriptClassTags.mapList};

} // namespace

void RegisterMapListClass(LuaState& state) {
    LuaUserType& type = state.global->UserTypes().Register(mapListClassName);
    type.get = &LuaMapListGet;
    ScriptClassTags.mapList = LuaTagFirstClass + type.index;
}

int LuaMapListGet(LuaState* state) {
    const auto& maps = *static_cast<const ScenarioMaps*>(LuaResolveEngineObject(*state, 1, mapListClass));
    GAIMap* map = nullptr;
    if (state->IsNumber(2)) {
        const int64_t position = stx::saturate_cast<int64_t>(state->ToNumber(2));
        // Script positions start at 1, the list at 0: 1.9 becomes 1 and gives the map at index 0,
        // while 0.5 becomes 0 and gives none.
        if (position >= 1 && position <= static_cast<int64_t>(maps.Count()))
            map = maps.At(static_cast<size_t>(position - 1));
    } else if (state->IsString(2)) {
        const LuaString& name = *state->global->String(state->ValueAt(2).payload);
        map = maps.FindByName(std::string(name.Text(), name.length));
    }
    LuaPushMap(*state, map);
    return 1;
}
