// The ring question of a unit, inline for the searches that ask it of many units in turn.
#pragma once

#include "map/g_ai_map.h"
#include "map/g_place_ring.h"
#include "units/g_unit_object.h"
#include "units/g_unit_object_template.h"

[[gnu::always_inline]] inline bool GUnitObject::IsPlaceRingTaken(const GRingAsker& mover,
                                                                 const GMapLocation& near) {
    // The template read once and the footprint radius in line.
    const GUnitObjectTemplate& t = static_cast<const GUnitObjectTemplate&>(*Template);
    if (t.CollisionShape == GCollisionShape::Rectangle) return false;
    return ::IsPlaceRingTaken(*Map, ringVerdict_, mover, near, {x, y, MapLevel}, t.FootprintRadius(Scale));
}
