// GWaterRecord: the 12-byte water record of one terrain grid vertex, stored as is in the MapBin member.
#pragma once

#include <cstdint>

struct GWaterRecord {
    // Any surface height below this means no water; a new map stores exactly it everywhere.
    static constexpr int16_t NoWater = -4095;

    uint32_t colour = 0; // 0x00RRGGBB
    int32_t valueA = 0;  // carried for the editor and scripts; the terrain vertex gets 1 / A
    int16_t surface = NoWater;
    int16_t valueB = 0; // handed to the renderer with the height; the terrain vertex gets 1 / B

    bool HasWater() const { return surface > NoWater; }
};
static_assert(sizeof(GWaterRecord) == 12, "the record is stored byte for byte");
