// Camera keys read from script values: through live map objects, in pairs of arguments or in a table.
#include "map/g_cinematic_state.h"

#include "bindings/script_binding_helpers.h"
#include "objects/g_map_object_base.h"
#include "script/state.h"
#include "script/table.h"

#include <algorithm>

namespace {

constexpr float MinimumFieldOfView = 10.0f;

// Adds a key at the object unless it stands exactly where the previous key does.
void AddObjectKey(std::vector<GCameraKey>& keys, std::array<float, 3>& previous, const GMapObjectBase& object,
                  float fieldOfView) {
    const std::array<float, 3> position{object.x, object.y, object.Elevation + object.Hover};
    if (position == previous) return;
    previous = position;
    keys.push_back({position, object.Forward, std::max(fieldOfView, MinimumFieldOfView), 0.0f});
}

float NumberOrZero(LuaState& state, int index) {
    return state.IsNumber(index) ? state.ToNumber(index) : 0.0f;
}

} // namespace

std::vector<GCameraKey> GCameraTrack::KeysFromPairs(LuaState& state, int last) {
    std::vector<GCameraKey> keys;
    std::array<float, 3> previous{-1.0f, -1.0f, -1.0f};
    for (int index = 4; index <= last; index += 2)
        if (const GMapObjectBase* object = LuaToMapObject(state, index))
            AddObjectKey(keys, previous, *object, index + 1 <= last ? NumberOrZero(state, index + 1) : 0.0f);
    return keys;
}

std::vector<GCameraKey> GCameraTrack::KeysFromTable(LuaState& state, int tableIndex) {
    std::vector<GCameraKey> keys;
    const LuaTable* table = state.ToTable(tableIndex);
    if (!table) return keys;
    const LuaStackGuard guard(state);
    std::array<float, 3> previous{-1.0f, -1.0f, -1.0f};
    for (int32_t entry = 1;; entry += 2) {
        state.Push(table->GetInt(entry));
        const GMapObjectBase* object = LuaToMapObject(state, -1);
        if (!object) break;
        state.Push(table->GetInt(entry + 1));
        AddObjectKey(keys, previous, *object, NumberOrZero(state, -1));
        state.SetTopIndex(state.FrameCount() - 2);
    }
    return keys;
}

float GCameraTrack::SetFromPairs(LuaState& state, int last, float timeValue) {
    return Build(KeysFromPairs(state, last), timeValue);
}

float GCameraTrack::SetFromTable(LuaState& state, int tableIndex, float timeValue) {
    return Build(KeysFromTable(state, tableIndex), timeValue);
}
