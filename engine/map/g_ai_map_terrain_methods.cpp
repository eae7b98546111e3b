// The Map methods that read and write the terrain grid, and the circle searches around a location.
// Grid coordinates count vertices; every number a method needs whole is truncated toward zero.
#include "map/g_ai_map_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "map/g_ai_map.h"
#include "map/g_water_record.h"
#include "map/map_units.h"
#include "objects/search_circle_results.h"
#include "objects/search_filter.h"
#include "script/state.h"
#include "stx/number_cast.h"

#include <cmath>

namespace {

// The low bits of a truncated number, as the saved terrain words keep them.
template <class T> T LowBits(float value) {
    using Unsigned = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<Unsigned>(stx::saturate_cast<int64_t>(value)));
}

// A splatter layer number; out of 0 to 15 it names no layer (the map has 16).
bool CheckLayer(LuaState& state, int slot, uint32_t& layer) {
    const int32_t number = LuaCheckInteger(state, slot, slot);
    layer = static_cast<uint32_t>(number);
    return number >= 0 && number < static_cast<int32_t>(SplatterLayerCount);
}

int GetGroundLevel(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(3, 2);
    const float x = LuaCheckNumber(*state, 1, 1);
    const float y = LuaCheckNumber(*state, 2, 2);
    state->PushNumber(map.GetGroundLevel(x, y));
    return 1;
}

int GetElevation(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(3, 2);
    const int32_t x = LuaCheckInteger(*state, 1, 1);
    const int32_t y = LuaCheckInteger(*state, 2, 2);
    state->PushNumber(map.GetElevation(x, y));
    return 1;
}

int SetElevation(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(4, 3);
    const int32_t x = LuaCheckInteger(*state, 1, 1);
    const int32_t y = LuaCheckInteger(*state, 2, 2);
    const float value = LuaCheckNumber(*state, 3, 3);
    map.SetElevation(x, y, LowBits<int16_t>(value));
    return 0;
}

// A layer out of 0 to 15 gives no value.
int GetSplatter(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(4, 3);
    const int32_t x = LuaCheckInteger(*state, 1, 1);
    const int32_t y = LuaCheckInteger(*state, 2, 2);
    uint32_t layer = 0;
    if (!CheckLayer(*state, 3, layer)) return 0;
    state->PushNumber(map.GetSplatter(x, y, layer));
    return 1;
}

// Stores the weight 0 to 1 as a byte; a layer out of 0 to 15 changes nothing.
int SetSplatter(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(5, 4);
    const int32_t x = LuaCheckInteger(*state, 1, 1);
    const int32_t y = LuaCheckInteger(*state, 2, 2);
    uint32_t layer = 0;
    const bool known = CheckLayer(*state, 3, layer);
    const float value = LuaCheckNumber(*state, 4, 4);
    if (known) map.SetSplatter(x, y, layer, LowBits<uint8_t>(value * 255.0f));
    return 0;
}

// No values for a dry vertex; else height, value A, value B, red, green, blue.
int GetWater(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(3, 2);
    const int32_t x = LuaCheckInteger(*state, 1, 1);
    const int32_t y = LuaCheckInteger(*state, 2, 2);
    GWaterRecord record;
    map.GetWater(x, y, record);
    if (!record.HasWater()) return 0;
    state->PushNumber(record.surface);
    state->PushNumber(static_cast<float>(record.valueA));
    state->PushNumber(record.valueB);
    for (int shift : {16, 8, 0})
        state->PushNumber(static_cast<float>((record.colour >> shift) & 0xFFu) / 255.0f);
    return 6;
}

int SetWater(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(7, 6);
    const int32_t x = LuaCheckInteger(*state, 1, 1);
    const int32_t y = LuaCheckInteger(*state, 2, 2);
    const float surface = LuaCheckNumber(*state, 3, 3);
    const int32_t valueA = LuaCheckInteger(*state, 4, 4);
    const float valueB = LuaCheckNumber(*state, 5, 5);
    const std::array<float, 3> colour = LuaCheckPoint3D(*state, 6, 6);
    GWaterRecord record;
    // The three products are combined unmasked: a component above 1 spills into its neighbour.
    record.colour = static_cast<uint32_t>(stx::saturate_cast<int32_t>(colour[0] * 255.0f)) << 16 |
                    static_cast<uint32_t>(stx::saturate_cast<int32_t>(colour[1] * 255.0f)) << 8 |
                    static_cast<uint32_t>(stx::saturate_cast<int32_t>(colour[2] * 255.0f));
    record.valueA = valueA;
    record.surface = LowBits<int16_t>(surface);
    record.valueB = LowBits<int16_t>(valueB);
    map.SetWater(x, y, record);
    return 0;
}

// Location, radius, player, filters.
GSearchCircleArguments ReadSearch(LuaState& state, const char* method, bool sortedRules,
                                  GMapLocation& centre) {
    state.CheckMinArgCount(4, 3);
    centre = LuaCheckLocation(state, 1);
    return LuaReadSearchCircleArguments(state, method, sortedRules, 2);
}

int SearchCircle(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    GMapLocation centre;
    const GSearchCircleArguments arguments = ReadSearch(*state, "SearchCircle", false, centre);
    return LuaReturnSearchCircle(*state, map.Searches(), arguments, centre.x, centre.y);
}

int SearchCircleSorted(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    GMapLocation centre;
    const GSearchCircleArguments arguments = ReadSearch(*state, "SearchCircle_Sorted", true, centre);
    return LuaReturnSearchCircleSorted(*state, map.Searches(), arguments, centre.x, centre.y);
}

} // namespace

void AddMapTerrainMethods(LuaInterfacePropertyManagerBase& members) {
    const LuaClassEntry rows[] = {
        {"GetGroundLevel", &GetGroundLevel},
        {"GetElevation", &GetElevation},
        {"SetElevation", &SetElevation},
        {"GetSplatter", &GetSplatter},
        {"SetSplatter", &SetSplatter},
        {"GetWater", &GetWater},
        {"SetWater", &SetWater},
        {"SearchCircle", &SearchCircle},
        {"SearchCircle_Sorted", &SearchCircleSorted},
    };
    members.Add(rows);
}
