// The global functions NewMap and SwitchMapFocus, which add a map to the running scenario and change
// the map in focus.
#include "map/g_ai_map_script.h"

#include "bindings/script_binding_helpers.h"
#include "map/map_scenario_link.h"
#include "map/map_units.h"
#include "script/state.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <string>

namespace {

// Truncated toward zero; below 0 counts as 0.
uint32_t GridSize(float number) {
    return static_cast<uint32_t>(std::max(stx::saturate_cast<int32_t>(number), 0));
}

bool GridFits(uint32_t cells) {
    return cells / BlockCells * BlockCells <= MaxMapCells;
}

// NewMap(name, grid width, grid height): the new map, or nil without a scenario. A grid larger than
// a map can hold gives nil too instead of ending the game.
int NewMap(LuaState* state) {
    state->CheckArgCount(3, 3);
    const std::string name = LuaCheckStdString(*state, 0, 1);
    const uint32_t width = GridSize(LuaCheckNumber(*state, 1, 2));
    const uint32_t height = GridSize(LuaCheckNumber(*state, 2, 3));
    if (!GridFits(width) || !GridFits(height)) return state->PushNil(), 1;
    LuaPushMap(*state, MapScenario().AddMap(name, width, height));
    return 1;
}

// SwitchMapFocus(map number from 1): numbers outside the list do nothing.
int SwitchMapFocus(LuaState* state) {
    state->CheckArgCount(1, 1);
    const int32_t number = stx::saturate_cast<int32_t>(LuaCheckNumber(*state, 0, 1));
    MapScenarioLink& scenario = MapScenario();
    if (number >= 1 && static_cast<size_t>(number) <= scenario.MapCount())
        scenario.SetCurrentMap(static_cast<size_t>(number) - 1);
    return 0;
}

} // namespace

void RegisterMapListFunctions(LuaState& state) {
    state.RegisterGlobalFunction("NewMap", &NewMap);
    state.RegisterGlobalFunction("SwitchMapFocus", &SwitchMapFocus);
}
