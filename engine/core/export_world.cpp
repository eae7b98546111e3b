// What the editor's exports act on, looked up and joined before use.
#include "core/export_world.h"

#include "map/g_ai_map.h"
#include "objects/g_map_object_base.h"
#include "raster/raster_state.h"
#include "render/gfx_map_scenes.h"
#include "scenario/g_scenario.h"

#include <cstring>

GScenario* ExportScenario() {
    GScenario* scenario = RunningScenario();
    // The other lookups in this file all go through this function, so the join here covers them
    // too. It waits for a running step to finish.
    if (scenario) scenario->JoinStepThread();
    return scenario;
}

GAIMap* ExportCurrentMap() {
    GScenario* scenario = ExportScenario();
    return scenario ? scenario->Maps().Current() : nullptr;
}

GFXScene* ExportDrawnScene() {
    GScenario* scenario = ExportScenario();
    if (!scenario) return nullptr;
    const GSceneRef drawn = scenario->DrawnScene();
    return drawn.map ? &MapScene(*drawn.map, drawn.index) : nullptr;
}

GMapObjectBase* ExportObject(const void* handle) {
    GScenario* scenario = handle ? ExportScenario() : nullptr;
    if (!scenario) return nullptr;
    GMapObjectBase* found = nullptr;
    // The walk visits every object even after a match, so the cost grows with the scenario's
    // object count. A null handle is turned away earlier, before the join.
    scenario->ObjectIndex().ForEach([&](GMapObjectBase* object) {
        if (object == handle) found = object;
    });
    return found;
}

bool ValidPlayer(int32_t player) {
    return player >= 0 && player < static_cast<int32_t>(PlayerCount);
}

bool ExportRasterReady() {
    return raster.exists() && Raster().device && Raster().backBufferWidth > 0 &&
           Raster().backBufferHeight > 0;
}

bool ReadExportText(const char* text, size_t limit, std::string& out) {
    if (!text) return false;
    const size_t length = strnlen(text, limit);
    // Reaching the limit means no terminator was found within it. With a limit of 4096 the longest
    // accepted text has 4095 characters. A refusal leaves the output string as it was.
    if (length == limit) return false;
    out.assign(text, length);
    return true;
}
