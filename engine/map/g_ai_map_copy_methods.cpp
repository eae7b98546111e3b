// The Map methods that stamp another stored scenario's first map into a map: MapCopy, and
// MapCopy_NoPathUpdate, which leaves the path map as it is.
#include "map/g_ai_map_script.h"

#include "base/engine_log.h"
#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "map/g_ai_map.h"
#include "map/g_map_copy.h"
#include "script/state.h"
#include "stx/number_cast.h"

#include <algorithm>

namespace {

constexpr float MapCopyCentreBound = 16777216.0f;

const char* Text(bool value) {
    return value ? "true" : "false";
}

// name, quarter turns, x, y, then five booleans: logged only, splatter, elevation, water, keep names.
int MapCopyWith(LuaState& state, bool updatePathMap) {
    GAIMap& map = LuaCheckSelfMap(state);
    state.CheckArgCount(10, 9);
    const std::string name = LuaCheckStdString(state, 1, 1);
    const float turns = LuaCheckNumber(state, 2, 2);
    const float x = LuaCheckNumber(state, 3, 3);
    const float y = LuaCheckNumber(state, 4, 4);
    bool flags[5];
    for (int k = 0; k < 5; ++k)
        flags[k] = LuaCheckBoolean(state, 5 + k, 5 + k);

    const int32_t quarterTurns = stx::saturate_cast<int32_t>(turns);
    // A centre far beyond any map lands the copy nowhere; bounded, the cell and unit arithmetic of
    // the copy cannot overflow.
    const auto cell = [](float at) {
        return stx::saturate_cast<int32_t>(std::clamp(at, -MapCopyCentreBound, MapCopyCentreBound)) /
               TerrainCellSize;
    };
    const int32_t column = cell(x);
    const int32_t row = cell(y);
    const bool copied = MapCopyInto(map, state, name, quarterTurns, column, row, flags[1], flags[2], flags[3],
                                    flags[4], updatePathMap);

    engine_log << (updatePathMap ? "MapCopy(" : "MapCopy_NoPathUpdate(") << name << ","
               << static_cast<uint32_t>(quarterTurns) << "," << x << "," << y;
    for (bool flag : flags)
        engine_log << "," << Text(flag);
    engine_log << ")" << std::endl;
    state.Push(LuaValue::Boolean(copied));
    return 1;
}

int MapCopy(LuaState* state) {
    return MapCopyWith(*state, true);
}

int MapCopyNoPathUpdate(LuaState* state) {
    return MapCopyWith(*state, false);
}

} // namespace

void AddMapCopyMethods(LuaInterfacePropertyManagerBase& members) {
    const LuaClassEntry rows[] = {
        {"MapCopy", &MapCopy},
        {"MapCopy_NoPathUpdate", &MapCopyNoPathUpdate},
    };
    members.Add(rows);
}
