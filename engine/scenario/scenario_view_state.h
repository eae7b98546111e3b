// How the local view of a scenario is switched: the fog of war, a cinematic, the free-flying camera
// and the editor's placement ghost. None of it is saved.
#pragma once

#include <cstdint>

struct ScenarioViewState {
    // The settings' fog-of-war switch as it reaches the scenario.
    bool fogOfWar = false;
    // A cinematic runs: the map scripts' cinematic mode, or the free-flying camera.
    bool cinematic = false;
    // The free-flying camera, which the drawn scene takes at each swap.
    bool flyingCamera = false;
    // The editor's placement ghost, by object ID (0: none); it changes no path map.
    uint32_t cursorObjectID = 0;
};
