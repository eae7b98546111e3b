// The fog-of-war pass's unit work: orders of (section, object cell, player) and the worker that reveals
// the circles of each order's units.
#pragma once

#include "stx/asyncronous_work_queue.h"

#include <cstdint>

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

using GFogWorkQueue = stx::asyncronous_work_queue<DrawReadableFogofWar_order>;

// The number of threads each pass starts.
constexpr uint32_t FogWorkerCount = 8;

// A unit's reveal radius on its map: V + (elevation + hover - ground) x ViewHeightBonus x V / 132
// with V the template's FogofWarView, never below 0.
float FogRevealRadius(const GAIMap& map, const GMapObjectBase& unit);

// Takes orders until the queue is empty, revealing each unit of the order's BIs, buildings and
// creatures (in that order, from each list's head) into its section.
void DrawReadableFogofWarWorker(const GAIMap& map, GFogWorkQueue& queue);
