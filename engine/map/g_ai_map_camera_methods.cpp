// The Map methods of cinematic mode, the camera track and the view target. Camera moves wait alike
// on every peer; the named trigger of a move is enabled by the map's step when the move ends.
#include "map/g_ai_map_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "map/g_ai_map.h"
#include "map/map_scenario_link.h"
#include "objects/g_map_object_base.h"
#include "script/state.h"

#include <string>

namespace {

// A camera key at the object: (x, y, elevation + hover), looking along its forward vector.
GCameraView ViewAtObject(const GMapObjectBase& object, float fieldOfView) {
    return {{object.x, object.y, object.Elevation + object.Hover}, object.Forward, fieldOfView};
}

int YieldSeconds(LuaState& state, float seconds) {
    state.PushNumber(seconds);
    return state.Yield(1);
}

int BeginCinematic(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(1, 0);
    MapScenarioLink& scenario = MapScenario();
    if (scenario.CinematicMode()) return 0;
    scenario.SetCinematicMode(true);
    map.BeginCinematic();
    return 0;
}

int EndCinematic(LuaState* state) {
    LuaCheckSelfMap(*state);
    state->CheckArgCount(1, 0);
    MapScenario().SetCinematicMode(false);
    return 0;
}

int SetCamera(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(3, 2);
    const GMapObjectBase* object = LuaCheckMapObject(*state, 1, 1);
    const float fieldOfView = LuaCheckNumber(*state, 2, 2);
    map.Cinematic.track.SetKey(ViewAtObject(*object, fieldOfView));
    return 0;
}

// MoveCamera(object, field of view, time value[, wait]): absent, nil or true waits for the move;
// false returns its seconds; a string names the trigger enabled when it ends and returns them.
int MoveCamera(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount2(4, 3, 5, 4);
    const GMapObjectBase* object = LuaCheckMapObject(*state, 1, 1);
    const float fieldOfView = LuaCheckNumber(*state, 2, 2);
    const float timeValue = LuaCheckNumber(*state, 3, 3);
    const bool given = state->FrameCount() >= 5;
    if (given && !state->IsBoolean(5) && !state->IsString(5) && !state->IsNil(5))
        state->ArgTypeError(4, 4, "Boolean or String or nil (nothing)");
    const std::string trigger = given && state->IsString(5) ? state->ToString(5) : "";
    const float seconds = map.Cinematic.track.MoveTo(ViewAtObject(*object, fieldOfView), timeValue, trigger);
    const bool wait = !given || state->IsNil(5) || (state->IsBoolean(5) && state->ToBoolean(5));
    if (wait) return YieldSeconds(*state, seconds);
    return state->PushNumber(seconds), 1;
}

// SetCameraTrack(wait, time value, table or pairs of object and field of view).
int SetCameraTrack(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckMinArgCount(4, 3);
    const bool wait = LuaCheckBoolean(*state, 1, 1);
    const float timeValue = LuaCheckNumber(*state, 2, 2);
    GCameraTrack& track = map.Cinematic.track;
    const float seconds = state->IsTable(4) ? track.SetFromTable(*state, 4, timeValue)
                                            : track.SetFromPairs(*state, state->FrameCount(), timeValue);
    return wait && seconds > 0.0f ? YieldSeconds(*state, seconds) : 0;
}

int CenterViewOnObject(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(2, 1);
    const GMapObjectBase* object = LuaCheckMapObject(*state, 1, 1);
    map.ViewState.CentreOn(object->x, object->y);
    return 0;
}

int CenterViewOnPoint(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(3, 2);
    const float x = LuaCheckNumber(*state, 1, 1);
    const float y = LuaCheckNumber(*state, 2, 2);
    map.ViewState.CentreOn(x, y);
    return 0;
}

} // namespace

void AddMapCameraMethods(LuaInterfacePropertyManagerBase& members) {
    const LuaClassEntry rows[] = {
        {"BeginCinematic", &BeginCinematic},
        {"EndCinematic", &EndCinematic},
        {"SetCamera", &SetCamera},
        {"MoveCamera", &MoveCamera},
        {"SetCameraTrack", &SetCameraTrack},
        {"CenterViewOnObject", &CenterViewOnObject},
        {"CenterViewOnPoint", &CenterViewOnPoint},
    };
    members.Add(rows);
}
