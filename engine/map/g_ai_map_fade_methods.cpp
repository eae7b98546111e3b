// The Map methods that cover the screen with a colour at once or fade it in steps of a quarter
// second, and the one that stops the camera's move where its track ends.
#include "map/g_ai_map_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "map/g_ai_map.h"
#include "script/state.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <climits>

namespace {

// BlackOut[colour]: covered at once, except that white leaves the covered flag as it was.
int BlackOut(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount2(1, 0, 2, 1);
    const std::array<float, 3> colour = LuaOptPoint3D(*state, 1, 1);
    GCinematicState& cinematic = map.Cinematic;
    cinematic.fadeColour = colour;
    if (colour != std::array<float, 3>{1.0f, 1.0f, 1.0f}) cinematic.faded = true;
    cinematic.fadeDuration = 0;
    return 0;
}

// seconds[, colour]: a fade of seconds x 4 steps, rounded; fading in counts the steps negative.
int StartFade(LuaState& state, bool fadeIn) {
    GAIMap& map = LuaCheckSelfMap(state);
    state.CheckArgCount2(2, 1, 3, 2);
    const float seconds = LuaCheckNumber(state, 1, 1);
    const std::array<float, 3> colour = LuaOptPoint3D(state, 2, 2);
    const int32_t steps = stx::saturate_cast<int32_t>(seconds * 4.0f + 0.5f);
    GCinematicState& cinematic = map.Cinematic;
    cinematic.fadeCounter = 0;
    cinematic.faded = false;
    cinematic.fadeColour = colour;
    // Saturated to keep the negation in range.
    cinematic.fadeDuration = fadeIn ? -std::max(steps, -INT32_MAX) : steps;
    return 0;
}

int FadeOut(LuaState* state) {
    return StartFade(*state, false);
}

int FadeIn(LuaState* state) {
    return StartFade(*state, true);
}

int ClearCameraMovement(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(1, 0);
    map.Cinematic.track.StopMoving();
    return 0;
}

} // namespace

void AddMapFadeMethods(LuaInterfacePropertyManagerBase& members) {
    const LuaClassEntry rows[] = {
        {"ClearCameraMovement", &ClearCameraMovement},
        {"BlackOut", &BlackOut},
        {"FadeOut", &FadeOut},
        {"FadeIn", &FadeIn},
    };
    members.Add(rows);
}
