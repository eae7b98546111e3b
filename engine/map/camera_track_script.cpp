// Camera keys read from script values: through live map objects, in pairs of arguments or in a table.
#include "map/g_cinematic_state.h"

#include "base/engine_log.h"
#include "bindings/script_binding_helpers.h"
#include "map/g_ai_map.h"
#include "objects/g_map_object_base.h"
#include "script/state.h"
#include "script/table.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float MinimumFieldOfView = 10.0f;

// Adds a key at the object unless it stands exactly where the previous key does. A key may stand no
// farther above or below the ground than the map is wide, or the track between would need keys
// without end; `cut` tells a caller that one was brought down.
void AddObjectKey(std::vector<GCameraKey>& keys, std::array<float, 3>& previous, const GMapObjectBase& object,
                  float fieldOfView, bool& cut) {
    const float bound = std::max(object.Map->WorldWidth(), object.Map->WorldHeight());
    const float height = object.Elevation + object.Hover;
    const float kept = std::isnan(height) ? 0.0f : std::clamp(height, -bound, bound);
    if (kept != height) cut = true;
    const std::array<float, 3> position{object.x, object.y, kept};
    if (position == previous) return;
    previous = position;
    keys.push_back({position, object.Forward, std::max(fieldOfView, MinimumFieldOfView), 0.0f});
}

float NumberOrZero(LuaState& state, int index) {
    return state.IsNumber(index) ? state.ToNumber(index) : 0.0f;
}

void LogCutKeys(bool cut) {
    if (cut) engine_log << "Camera track: key heights cut to the map's bounds" << std::endl;
}

} // namespace

std::vector<GCameraKey> GCameraTrack::KeysFromPairs(LuaState& state, int last) {
    std::vector<GCameraKey> keys;
    std::array<float, 3> previous{-1.0f, -1.0f, -1.0f};
    bool cut = false;
    for (int index = 4; index <= last; index += 2)
        if (const GMapObjectBase* object = LuaToMapObject(state, index))
            AddObjectKey(keys, previous, *object, index + 1 <= last ? NumberOrZero(state, index + 1) : 0.0f,
                         cut);
    LogCutKeys(cut);
    return keys;
}

std::vector<GCameraKey> GCameraTrack::KeysFromTable(LuaState& state, int tableIndex) {
    std::vector<GCameraKey> keys;
    const LuaTable* table = state.ToTable(tableIndex);
    if (!table) return keys;
    const LuaStackGuard guard(state);
    std::array<float, 3> previous{-1.0f, -1.0f, -1.0f};
    bool cut = false;
    for (int32_t entry = 1;; entry += 2) {
        state.Push(table->GetInt(entry));
        const GMapObjectBase* object = LuaToMapObject(state, -1);
        if (!object) break;
        state.Push(table->GetInt(entry + 1));
        AddObjectKey(keys, previous, *object, NumberOrZero(state, -1), cut);
        state.SetTopIndex(state.FrameCount() - 2);
    }
    LogCutKeys(cut);
    return keys;
}

float GCameraTrack::SetFromPairs(LuaState& state, int last, float timeValue) {
    return Build(KeysFromPairs(state, last), timeValue);
}

float GCameraTrack::SetFromTable(LuaState& state, int tableIndex, float timeValue) {
    return Build(KeysFromTable(state, tableIndex), timeValue);
}
