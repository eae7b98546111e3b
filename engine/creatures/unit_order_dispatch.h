// Serving the unit orders the players' tasks queued: the step's first unit work while unit AI is on.
#pragma once

#include <cstdint>

class GUnitOrderQueue;

// At most UnitOrdersPerStep units' worth of orders a step (an order that crosses it is served
// whole); orders left over wait for the next step. Without a main script state the queue is emptied.
void ServeUnitOrderQueue(GUnitOrderQueue& queue);

constexpr uint32_t UnitOrdersPerStep = 6;
