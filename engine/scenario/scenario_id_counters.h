// The counters a scenario's object and formation IDs come from.
#pragma once

#include <cstdint>

// Each holds the next ID it gives; saved games and the scripts' Set...IDCurrentIndex set them.
struct ScenarioIDCounters {
    uint32_t nextObject = 1;
    uint32_t nextFormation = 1;

    // The formation ID of a new task order; the counter moves on.
    uint32_t TakeFormation() { return nextFormation++; }
};
