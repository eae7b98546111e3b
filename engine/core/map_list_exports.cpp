// The map-list exports: the scenario's maps by index and name, the map in focus and its size, the
// trigger script and the players' colours.
#include "base/engine_log.h"
#include "base/export_guard.h"
#include "core/export_world.h"
#include "map/g_ai_map.h"
#include "map/map_units.h"
#include "quellmar_api.h"
#include "scenario/g_scenario.h"

namespace {

// A size in terrain cells the host asked for: below 0 counts as 0; one above what a map can hold is
// refused (false) instead of ending in the map's own failure.
bool MapSize(int32_t requested, uint32_t& cells) {
    // The sign is tested before the conversion, as -1 would otherwise turn into 4294967295.
    cells = requested > 0 ? static_cast<uint32_t>(requested) : 0u;
    // The integer division rounds down to whole blocks before the comparison. If a block were 16
    // cells, 70 would count as 64, so only complete blocks weigh against the limit.
    return cells / BlockCells * BlockCells <= MaxMapCells;
}

} // namespace

int32_t Quellmar_GetMapCount() {
    // Stays 0 when there is no scenario, which the host cannot tell from a scenario without maps.
    int32_t count = 0;
    GuardExport("Quellmar_GetMapCount", [&] {
        if (GScenario* scenario = ExportScenario()) count = static_cast<int32_t>(scenario->Maps().Count());
    });
    return count;
}

const char* Quellmar_GetMapNamebyIndex(uint32_t index) {
    const char* name = nullptr;
    GuardExport("Quellmar_GetMapNamebyIndex", [&] {
        GScenario* scenario = ExportScenario();
        // The index is checked against the count before At is called; an index past the end gives
        // null.
        if (scenario && index < scenario->Maps().Count()) name = scenario->Maps().At(index)->Name().c_str();
    });
    return name;
}

void Quellmar_AddMap(const char* name, int32_t width, int32_t height) {
    GuardExport("Quellmar_AddMap", [&] {
        GScenario* scenario = ExportScenario();
        std::string mapName;
        uint32_t cellsAcross = 0, cellsDown = 0;
        // The scenario and the name are settled before the sizes, so a call without either returns
        // without a log line.
        if (!scenario || !ReadExportText(name, ExportNameLimit, mapName)) return;
        // The message reports the sizes as the host gave them, not the converted ones.
        if (!MapSize(width, cellsAcross) || !MapSize(height, cellsDown)) {
            engine_log << "Quellmar_AddMap: no map of " << width << " x " << height << " cells" << std::endl;
            return;
        }
        scenario->Maps().Add(mapName, cellsAcross, cellsDown);
    });
}

void Quellmar_RemoveMap(const char* name) {
    GuardExport("Quellmar_RemoveMap", [&] {
        GScenario* scenario = ExportScenario();
        std::string mapName;
        // Without a scenario the name is not even read.
        if (scenario && ReadExportText(name, ExportNameLimit, mapName)) scenario->Maps().Remove(mapName);
    });
}

void Quellmar_RemoveCurrentMap() {
    GuardExport("Quellmar_RemoveCurrentMap", [&] {
        GScenario* scenario = ExportScenario();
        // The current map is tested first because its index is what RemoveAt needs; with no map in
        // focus nothing is removed.
        if (scenario && scenario->Maps().Current())
            scenario->Maps().RemoveAt(scenario->Maps().Current()->Index());
    });
}

void Quellmar_SwitchMapFocus(const char* name) {
    GuardExport("Quellmar_SwitchMapFocus", [&] {
        GScenario* scenario = ExportScenario();
        std::string mapName;
        if (scenario && ReadExportText(name, ExportNameLimit, mapName)) scenario->Maps().SwitchFocus(mapName);
    });
}

void Quellmar_SwitchMapFocusToNext() {
    GuardExport("Quellmar_SwitchMapFocusToNext", [&] {
        GScenario* scenario = ExportScenario();
        // An empty list must leave here, since the count is the divisor of the remainder below.
        if (!scenario || scenario->Maps().Count() == 0) return;
        ScenarioMaps& maps = scenario->Maps();
        // Without a current map the step starts from index 0, so the focus goes to map 1, or to
        // map 0 if that is the only one.
        const size_t current = maps.Current() ? maps.Current()->Index() : 0;
        // The remainder wraps the end round to the start: with three maps, index 2 leads to (2 +
        // 1) % 3 = 0.
        maps.SetCurrent(maps.At((current + 1) % maps.Count()));
    });
}

int32_t Quellmar_GetMapWidth() {
    int32_t width = 0;
    GuardExport("Quellmar_GetMapWidth", [&] {
        // The size is the map's world size converted to an integer; without a current map the
        // result is 0.
        if (const GAIMap* map = ExportCurrentMap()) width = static_cast<int32_t>(map->WorldWidth());
    });
    return width;
}

int32_t Quellmar_GetMapHeight() {
    int32_t height = 0;
    GuardExport("Quellmar_GetMapHeight", [&] {
        if (const GAIMap* map = ExportCurrentMap()) height = static_cast<int32_t>(map->WorldHeight());
    });
    return height;
}

void Quellmar_SetTriggerScript(const char* text) {
    GuardExport("Quellmar_SetTriggerScript", [&] {
        GScenario* scenario = ExportScenario();
        std::string script;
        // Leaves before the triggers are cleared, so text that cannot be read keeps the existing
        // ones.
        if (!scenario || !ReadExportText(text, ExportScriptLimit, script)) return;
        // Clearing comes first so that the triggers of the old script do not stay beside those the
        // new one sets up.
        scenario->Triggers().Clear();
        scenario->Triggers().RunMapScript(script);
    });
}

int32_t Quellmar_GetPlayerColor(int32_t player, float* colour) {
    int32_t found = 0;
    GuardExport("Quellmar_GetPlayerColor", [&] {
        if (!colour) return;
        GScenario* scenario = ExportScenario();
        // A negative player is turned away before the conversion to unsigned, which would make it
        // a huge index.
        const GPlayer* owner =
            scenario && player >= 0 ? scenario->Player(static_cast<uint32_t>(player)) : nullptr;
        // For an unknown player a default colour is still written, so the host must go by the
        // result, 1 or 0, to know whether the colour belongs to a player.
        const SettingColor shade = owner ? owner->colour : SettingColor{};
        colour[0] = shade.red;
        colour[1] = shade.green;
        colour[2] = shade.blue;
        found = owner ? 1 : 0;
    });
    return found;
}
