// The Map methods that remove minimap flares and add timed revealers of the fog of war.
#include "map/g_ai_map_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "map/g_ai_map.h"
#include "map/map_method_support.h"
#include "script/state.h"

#include <string>

namespace {

int RemoveMinimapFlare(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(2, 1);
    map.MinimapMarks().RemoveMinimapFlare(LuaCheckStdString(*state, 1, 1));
    return 0;
}

int ClearMinimapFlares(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(1, 0);
    map.MinimapMarks().ClearMinimapFlares();
    return 0;
}

// AddTimedMapRevealer(player, x, y, radius, seconds). A revealer for no player (-1) would reveal
// nothing on any peer (and everything a peer without a seat draws), so none is added.
int AddTimedMapRevealer(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(6, 5);
    GPlayer* player = LuaCheckPlayer(*state, 1, 1);
    const float x = LuaCheckNumber(*state, 2, 2);
    const float y = LuaCheckNumber(*state, 3, 3);
    const float radius = LuaCheckNumber(*state, 4, 4);
    const float seconds = LuaCheckNumber(*state, 5, 5);
    if (player) map.MinimapMarks().AddTimedRevealer(MapPlayerIndex(player), x, y, radius, seconds);
    return 0;
}

} // namespace

void AddMapMinimapMethods(LuaInterfacePropertyManagerBase& members) {
    const LuaClassEntry rows[] = {
        {"RemoveMinimapFlare", &RemoveMinimapFlare},
        {"ClearMinimapFlares", &ClearMinimapFlares},
        {"AddTimedMapRevealer", &AddTimedMapRevealer},
    };
    members.Add(rows);
}
