// The fog-of-war pass's unit work: orders of (section, object cell, player) and the worker that reveals
// the circles of each order's units.
#pragma once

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

// The number of threads a pass runs on unless set otherwise (below).
constexpr uint32_t FogWorkerCount = 8;

// The number of threads the passes run on from their next pass: FogWorkerCount unless set (the
// benchmark sets 1 to time the same pass on the calling thread alone). Any count gives the same bits.
uint32_t FogPassThreads();
void SetFogPassThreads(uint32_t threads);

// A unit's reveal radius on its map: V + (elevation + hover - ground) x ViewHeightBonus x V / 132
// with V the template's FogofWarView, never below 0.
float FogRevealRadius(const GAIMap& map, const GMapObjectBase& unit);

// Worker `worker` of `workers`: takes the orders worker, worker + workers, worker + 2 x workers, ...,
// revealing each unit of the order's BIs, buildings and creatures (in that order, from each list's
// head) into its section. The split does not depend on the schedule, and the bits do not depend on
// the split: reveals only set bits.
void DrawReadableFogofWarWorker(const GAIMap& map, const std::vector<DrawReadableFogofWar_order>& orders,
                                uint32_t worker, uint32_t workers);
