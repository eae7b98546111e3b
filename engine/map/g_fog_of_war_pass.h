// The fog-of-war pass's unit work: orders of (section, object cell, player) and the worker that reveals
// the circles of each order's units.
#pragma once

#include "base/engine_settings.h"

#include <cstdint>
#include <vector>

class GAIMap;
class GMapCell;
class GMapObjectBase;
struct GFogofWarSection;

// The units of player p (1-8) in the cell reveal into the section.
struct DrawReadableFogofWar_order {
    GFogofWarSection* section = nullptr;
    GMapCell* cell = nullptr;
    uint32_t player = 0;
};

// The number of threads a pass runs on unless the engine settings say otherwise.
constexpr uint32_t FogWorkerCount = DefaultFogPassThreads;

// The number of threads a map's next pass runs on: the engine settings' fogPassThreads, FogWorkerCount
// without settings or when it is 0, and at most 64. Any count gives the same bits.
uint32_t FogPassThreads();

// A unit's reveal radius on its map: V + (elevation + hover - ground) x ViewHeightBonus x V / 132
// with V the template's FogofWarView, never below 0.
float FogRevealRadius(const GAIMap& map, const GMapObjectBase& unit);

// Worker `worker` of `workers`: takes the orders worker, worker + workers, worker + 2 x workers, ...,
// revealing each unit of the order's BIs, buildings and creatures (in that order, from each list's
// head) into its section. The split does not depend on the schedule, and the bits do not depend on
// the split: reveals only set bits.
void DrawReadableFogofWarWorker(const GAIMap& map, const std::vector<DrawReadableFogofWar_order>& orders,
                                uint32_t worker, uint32_t workers);
