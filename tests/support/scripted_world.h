// A small scripted world for the tests that run a scenario step after step: a script function that
// moves player resources, and map triggers that draw on the shared random generator to move them.
#pragma once

#include "scenario/frame_scenario.h"
#include "scenario/g_player.h"
#include "scenario/g_scenario.h"
#include "script/state.h"

namespace test {

// AddResource(player slot, resource 1..16, amount): how the world moves player resources. Slots
// and resources out of range are ignored.
inline int ScriptedWorldAddResource(LuaState* state) {
    auto* scenario = dynamic_cast<GScenario*>(RunningFrameScenario().get());
    const int slot = static_cast<int>(state->ToNumber(1));
    const int resource = static_cast<int>(state->ToNumber(2));
    if (scenario && slot >= 0 && slot < 9 && resource >= 1 && resource <= 16)
        scenario->Player(slot)->resources[resource - 1] += state->ToNumber(3);
    return 0;
}

// Registers AddResource in the scenario's script state.
inline void RegisterScriptedWorldFunctions(LuaState& state) {
    state.RegisterGlobalFunction("AddResource", &ScriptedWorldAddResource);
}

// The world's triggers: an economy that adds random amounts every step, and raids on players 1 to 3
// that wait a random number of steps and move an object ID counter. The map script needs Random,
// Wait and SetObjectIDCurrentIndex besides AddResource.
inline constexpr const char* ScriptedWorldTriggers =
    "Trigger.Economy = function()\n"
    "  AddResource(Random(9), Random(16) + 1, Random(100) / 7)\n"
    "end\n"
    "Trigger.Raids = function()\n"
    "  Wait(Random(3))\n"
    "  AddResource(1 + Random(3), 1, -Random(50))\n"
    "  SetObjectIDCurrentIndex(Random(256), 1, 0, 0)\n"
    "end\n";

} // namespace test
