// What the editor's exports act on: the running scenario between steps, its current map, the scene the
// frame draws, and the objects a host hands back, looked up before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class GAIMap;
class GFXScene;
class GMapObjectBase;
class GScenario;

// The running scenario with its step worker joined, so that an export reads and writes game state
// between steps; null without a scenario.
GScenario* ExportScenario();
// The running scenario's current map, between steps; null without one.
GAIMap* ExportCurrentMap();
// The scene the frame draws, made when the map has none yet; null without a scenario or a drawn map.
GFXScene* ExportDrawnScene();
// The object behind a handle a host passed: a live object of the running scenario, else null. The
// handle is compared with the scenario's objects, never read, so a stale or foreign pointer is refused.
GMapObjectBase* ExportObject(const void* handle);
// Whether the raster layer has a device to draw with (set-up ran, take-down did not).
bool ExportRasterReady();
// Player indexes the host may give: 0 (neutral) to 8.
bool ValidPlayer(int32_t player);

// Longest text an export reads from a host (names, paths, scripts are far shorter; a level script
// may be long).
constexpr size_t ExportNameLimit = 4096;
constexpr size_t ExportScriptLimit = size_t{64} << 20;
// The text a host passed, read no further than the limit: false for null or a text whose end does not
// come within the limit, which the export then refuses.
bool ReadExportText(const char* text, size_t limit, std::string& out);
