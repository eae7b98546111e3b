// The engine-wide flag by which scripted strikes and damage calls tell the weapon code, which clears
// it before it runs a weapon's script handler, that the target was struck.
#pragma once

#include <cstdint>

extern uint8_t StrikeHitFlag;
