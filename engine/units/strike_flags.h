// The engine-wide flag by which scripted strikes and damage calls tell the weapon code, which clears
// it before it runs a weapon's script handler, that the target was struck.
#pragma once

#include "units/g_strike_flags.h"

#include <cstdint>

// The strike-hit byte of StrikeFlags, which the weapon code reads after a handler.
inline constinit uint8_t& StrikeHitFlag = StrikeFlags.strikeHit;
