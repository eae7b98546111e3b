// The MapList class, the scenario's map-list and current-map globals, and bringing CurMap back onto
// a live map.
#include "scenario/scenario_map_list.h"

#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "map/g_ai_map.h"
#include "map/g_ai_map_script.h"
#include "objects/script_class_handlers.h"
#include "scenario/g_scenario.h"
#include "scenario/player_script.h"
#include "script/global_state.h"
#include "script/state.h"
#include "stx/number_cast.h"

namespace {

constexpr const char* mapListClassName = "MapList";
const LuaEngineClass mapListClass{mapListClassName, nullptr, &ScriptClassTags.mapList};

LuaValue GlobalName(LuaState& state, const char* name) {
    return LuaValue::String(state.global->NewStringFromText(name));
}

// A value of the class naming the engine object, as LuaPushEngineValue would push it; nil before the
// class is registered.
LuaValue EngineValue(LuaState& state, uint32_t classTag, const void* pointer) {
    if (classTag == 0 || !pointer) return LuaValue::Nil();
    return {classTag, state.global->engineHandles.Intern(pointer)};
}

} // namespace

void RegisterMapListClass(LuaState& state) {
    LuaUserType& type = state.global->UserTypes().Register(mapListClassName);
    type.get = &LuaMapListGet;
    ScriptClassTags.mapList = LuaTagFirstClass + type.index;
}

int LuaMapListGet(LuaState* state) {
    const auto& scenario = *static_cast<const GScenario*>(LuaResolveEngineObject(*state, 1, mapListClass));
    GAIMap* map = nullptr;
    if (state->IsNumber(2)) {
        const int64_t position = stx::saturate_cast<int64_t>(state->ToNumber(2));
        if (position >= 1 && position <= static_cast<int64_t>(scenario.maps.size()))
            map = scenario.maps[static_cast<size_t>(position - 1)].get();
    } else if (state->IsString(2)) {
        const LuaString& name = *state->global->String(state->ValueAt(2).payload);
        map = scenario.FindMapByName(std::string(name.Text(), name.length));
    }
    LuaPushMap(*state, map);
    return 1;
}

void GScenario::PublishMapList() {
    state_.Globals().Set(GlobalName(state_, "MapList"), EngineValue(state_, ScriptClassTags.mapList, this));
}

void GScenario::SetCurrentMap(GAIMap* map) {
    currentMap = map;
    state_.Globals().Set(GlobalName(state_, "CurMap"), EngineValue(state_, ScriptClassTags.map, map));
}

void GScenario::KeepCurMapLive() {
    const LuaValue current = state_.Globals().Get(GlobalName(state_, "CurMap"));
    if (!IsScriptClassTag(current.tag, ScriptClassTags.map)) return;
    const void* named = state_.global->engineHandles.Resolve(current.payload);
    for (const auto& map : maps)
        if (map.get() == named) return;
    SetCurrentMap(currentMap);
}

void GScenario::RevokeScriptValues() {
    state_.global->engineHandles.Revoke(this);
    for (const auto& player : players)
        if (player) RevokePlayerScriptValues(state_, *player);
}
