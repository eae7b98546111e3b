// The action record's target bookkeeping.
#include "creatures/g_creature_action.h"

#include "map/g_ai_map.h"
#include "objects/g_object_id_index.h"
#include "units/g_unit_bi.h"

// Keeps each unit's targeted count in step with the action records that aim at it. Records hold
// the target by ID and look it up again when needed, so a unit that has left the index is simply
// skipped.
GUnitBI* FindUnit(GAIMap& map, uint32_t id) {
    if (id == 0 || !map.ObjectIndex()) return nullptr;
    GMapObjectBase* object = map.ObjectIndex()->Find(id);
    return object ? object->As<GUnitBI>() : nullptr;
}

void GCreatureAction::SetTarget(GAIMap& map, GUnitBI* unit) {
    if (targetId != 0)
        if (GUnitBI* old = FindUnit(map, targetId)) --old->TargetedCount;
    targetId = 0;
    targetLevel = -1;
    if (!unit) return;
    targetId = unit->ID;
    targetX = unit->x;
    targetY = unit->y;
    targetLevel = unit->MapLevel;
    // Choosing the same target again lowers and then raises its count, leaving it unchanged.
    ++unit->TargetedCount;
}

void GCreatureAction::Reset(GAIMap& map, uint32_t kind) {
    type = kind;
    SetTarget(map, nullptr);
    location = {0.0f, 0.0f, -1};
}

void GCreatureAction::Set(GAIMap& map, uint32_t kind, const GMapLocation& where) {
    type = kind;
    SetTarget(map, nullptr);
    location = where;
}

void GCreatureAction::CopyFrom(GAIMap& map, const GCreatureAction& other) {
    if (&other == this) return;
    type = other.type;
    // The target's position is read afresh from the unit, not copied from the other record; a
    // vanished target leaves this one without any.
    SetTarget(map, FindUnit(map, other.targetId));
    location = other.location;
}
