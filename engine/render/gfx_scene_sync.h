// The scene's per-step synchronisation from its map: the map's visual state of the finished step,
// the scenario's players and flags, and the view state carried from the scene drawn so far.
#pragma once

#include "render/gfx_scene.h"
#include "scenario/g_player.h"

#include <array>
#include <cstdint>

class GAIMap;
class GScenario;
struct GSelectionHighlights;

// What the synchronisation takes of the scenario, gathered once per step.
struct GFXSceneSyncSource {
    struct Player {
        std::array<float, 3> colour{1.0f, 1.0f, 1.0f};
        std::array<float, 3> minimapColour{1.0f, 1.0f, 1.0f};
        bool showOnMinimap = false;
        bool seen = false;
    };
    uint32_t stepCount = 0;
    bool paused = false;
    bool fogOfWar = false;
    bool cinematic = false;
    bool flyMode = false;
    int32_t localPlayer = 0;
    std::array<Player, GFXPlayerSlots> players{};
    GSelectionSummary selection;

    // Without a scenario: no players seen, nothing paused.
    static GFXSceneSyncSource From(const GScenario* scenario);
};

// Main thread, where no step worker runs, on the scene about to be drawn; other is the scene drawn
// until now. Camera, camera state and highlights flow forward from other; everything else
// is rebuilt from the map and the scenario; the map's view requests are applied once.
void SyncSceneFromMap(GFXScene& scene, const GFXScene& other, GAIMap& map, const GFXSceneSyncSource& source);

// After the join, on the scene just written: its selected objects, rally flags and order flags become
// the local player's.
void PublishSceneSelection(GFXScene& scene, const GSelectionHighlights& highlights);
