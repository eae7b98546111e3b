// Opening and closing the engine's main script state.
#include "core/engine_script_api.h"
#include "objects/light_script.h"
#include "objects/marker_script.h"
#include "objects/particle_script.h"
#include "objects/projectile_script.h"

#include "core/engine_globals.h"
#include "core/engine_script_functions.h"
#include "core/engine_settings_script.h"
#include "core/script_base_functions.h"
#include "core/script_database.h"
#include "creatures/battalion_script.h"
#include "creatures/creature_script.h"
#include "map/g_ai_map_script.h"
#include "objects/g_child_particle_object.h"
#include "objects/g_child_text_object.h"
#include "objects/map_object_script_members.h"
#include "online/user_script_functions.h"
#include "scenario/g_scenario.h"
#include "scenario/player_script.h"
#include "scenario/script_triggers.h"
#include "script/global_state.h"
#include "script/state.h"
#include "units/actioner_script.h"
#include "units/bi_script.h"
#include "units/building_script.h"
#include "units/child_modeled_script.h"
#include "units/dead_script.h"
#include "units/static_model_script.h"

// The slot is created empty with the engine globals and filled by RegisterEngineScriptApi, so a
// user has two things to test: that the slot exists and that it holds a state.
constinit EngineGlobal<std::unique_ptr<LuaState>> engine_main_state;

namespace {

void SetGlobal(LuaState& state, const char* name, LuaValue value) {
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), value);
}

} // namespace

// Expects no state to be open: the assignment to the holder would destroy an earlier one without
// the steps of CloseEngineScriptApi.
void RegisterEngineScriptApi(bool editorMode) {
    std::unique_ptr<LuaState>& holder = *engine_main_state;
    holder = std::make_unique<LuaState>();
    LuaState& state = *holder;
    state.Open();
    // Set before anything is registered, so that the calls below can already reach the main state
    // through it.
    LuaEngineMainState = &state;
    SetGlobal(state, "Editor_Run", LuaValue::Boolean(editorMode));
    SetGlobal(state, "InterfaceData", LuaValue::Table(state.global->NewTable().index));
    RegisterPlayerColorClass(state);
    RegisterTriggerClasses(state);
    RegisterSettingClass(state);
    RegisterDBQueryClass(state);
    SetAppSettingGlobal(state);
    RegisterScriptGlobals(state);
    LuaSetUp_Map(state);
    // The shared map-object members, which every kind's classes copy: before any kind's set-up.
    LuaSetUp_MapObjectBase(state);
    // The map-object kinds copy the shared members as they stand now; one added to the shared set
    // after this point would be missing from them.
    LuaSetUp_StaticModeled(state);
    LuaSetUp_Actioner(state);
    LuaSetUp_BI(state);
    LuaSetUp_Building(state);
    LuaSetUp_Creature(state);
    LuaSetUp_Battalion(state);
    LuaSetUp_ChildModeled(state);
    LuaSetUp_ChildText(state);
    LuaSetUp_ChildParticle(state);
    LuaSetUp_Dead(state);
    LuaSetUp_Light(state);
    LuaSetUp_Marker(state);
    LuaSetUp_ParticleEffect(state);
    LuaSetUp_Projectile(state);
    LuaSetUp_Scenario(state);
    LuaSetUp_Player(state);
    LuaSetUp_User(state, false);
    RegisterEngineGlobalFunctions(state);
}

// Does nothing when no state is open, so the unloading of the engine globals can call it after a
// normal take-down too.
void CloseEngineScriptApi() {
    if (!engine_main_state.exists() || !*engine_main_state) return;
    std::unique_ptr<LuaState>& holder = *engine_main_state;
    // Closed while LuaEngineMainState still points at it, so code that runs during the close can
    // still find the state.
    holder->Close();
    // Cleared only if it points at this state; a pointer to another one is kept. The comparison
    // needs the holder, so the reset comes last.
    if (LuaEngineMainState == holder.get()) LuaEngineMainState = nullptr;
    holder.reset();
}
