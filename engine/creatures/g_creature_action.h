// GCreatureAction: one action record of a creature (its kind, where it leads, its target), and the
// operations that keep the target's targeted count in step with the record.
#pragma once

#include "bindings/g_map_location.h"

#include <cstdint>

class GAIMap;
class GUnitBI;

// Single bits, so that tests can mask several kinds at once.
namespace GCreatureActionType {
constexpr uint32_t Idle = 1;
constexpr uint32_t Walk = 2;
constexpr uint32_t WalkToAttack = 4;
constexpr uint32_t WalkKeepPause = 8;
constexpr uint32_t Run = 16;
constexpr uint32_t RunKeepPause = 32;
constexpr uint32_t Charge = 64;
constexpr uint32_t Attacking = 128;
constexpr uint32_t AttackReady = 256;
constexpr uint32_t Perform = 512;
constexpr uint32_t Defend = 1024;
constexpr uint32_t Wound = 2048;
constexpr uint32_t Stuck = 8192;

constexpr uint32_t Moving = Walk | WalkToAttack | WalkKeepPause | Run | RunKeepPause | Charge;
constexpr uint32_t Running = Run | RunKeepPause | Charge;
constexpr uint32_t AttackKinds = WalkToAttack | Charge | Attacking | AttackReady;
constexpr uint32_t StationaryCombat = Attacking | AttackReady | Defend | Wound | Stuck;
} // namespace GCreatureActionType

class GCreatureAction {
public:
    // Drops the old target (lowering its targeted count when it still exists as a unit), then takes
    // the new one, if any, and raises its count.
    void SetTarget(GAIMap& map, GUnitBI* unit);
    // type := kind, no target, no location.
    void Reset(GAIMap& map, uint32_t kind);
    // type := kind, no target, the given location.
    void Set(GAIMap& map, uint32_t kind, const GMapLocation& where);
    // Takes the other's kind and location, and its target looked up again by ID, so that each record
    // holding a target counts once in the target's targeted count.
    void CopyFrom(GAIMap& map, const GCreatureAction& other);
    // type := kind, nothing else changed.
    void SetType(uint32_t kind) { type = kind; }

    uint32_t Type() const { return type; }

private:
    uint32_t type = GCreatureActionType::Idle;

public:
    GMapLocation location{0.0f, 0.0f, -1};
    uint32_t targetId = 0;
    float targetX = 0.0f;
    float targetY = 0.0f;
    int32_t targetLevel = -1;
};

// A creature's present action. Its kind changes only through the creature (GUnitCreature's
// ResetAction, SetAction, SetActionType and TakeAction), which tells the map: the neighbour search
// keeps marks drawn from it.
class GCreaturePresentAction : public GCreatureAction {
    friend class GUnitCreature;
    using GCreatureAction::CopyFrom;
    using GCreatureAction::Reset;
    using GCreatureAction::Set;
    using GCreatureAction::SetType;
};

// The unit of that ID on the map, or null when it is gone or is no unit.
GUnitBI* FindUnit(GAIMap& map, uint32_t id);
