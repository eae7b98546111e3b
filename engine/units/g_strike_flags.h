// The two engine-wide bytes by which script functions called from a weapon's script handler report
// back to the weapon code: a strike or damage call hit, a projectile was fired. The weapon code
// clears both just before it runs a handler; they mean something only until that call returns.
#pragma once

#include <cstdint>

struct GStrikeFlags {
    uint8_t strikeHit = 0;
    uint8_t projectileFired = 0;

    void Clear() {
        strikeHit = 0;
        projectileFired = 0;
    }
};

// Simulation only: the step worker, or the main thread between steps.
extern GStrikeFlags StrikeFlags;
