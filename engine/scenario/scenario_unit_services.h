// What the scenario and its players need of units and battalions, which live in their own folders:
// a unit as a map object, a battalion's ID, template and owner, a template's population values and
// per-player counts, and a unit's garrison room. The unit code installs its implementation.
#pragma once

#include <cstdint>

class GMapObjectBase;
class GMapObjectBaseTemplate;
class GUnitBI;
class GBattalion;
class GScenario;
class LuaState;

struct GUnitPopulation {
    int32_t popValue = 0;
    int32_t popCapValue = 0;
};

// A unit's garrison: its length, the creatures called to it, and the template's two caps (the cap
// for calls and entries, and the cap for entries ordered by hand).
struct GGarrisonRoom {
    int64_t garrisoned = 0;
    int64_t called = 0;
    int64_t cap = 0;
    int64_t manualCap = 0;
};

class GScenarioUnitServices {
public:
    virtual ~GScenarioUnitServices() = default;
    // The unit as the map object it is (its ID, template and owning player).
    virtual GMapObjectBase& UnitObject(GUnitBI& unit) = 0;
    virtual uint32_t BattalionID(const GBattalion& battalion) = 0;
    virtual GMapObjectBaseTemplate* BattalionTemplate(const GBattalion& battalion) = 0;
    // The owner of the battalion's first member (lowest member ID); 0 without members.
    virtual int32_t BattalionOwner(const GBattalion& battalion) = 0;
    // PopValue and PopCapValue of a unit or battalion template; zeros for other templates.
    virtual GUnitPopulation Population(const GMapObjectBaseTemplate& objectTemplate) = 0;
    // Adds delta to the template's count of live units of one player (0 to 8).
    virtual void CountForPlayer(GMapObjectBaseTemplate& objectTemplate, uint32_t player, int32_t delta) = 0;
    virtual GGarrisonRoom GarrisonRoom(GUnitBI& unit) = 0;
    // The step's unit work: the unit orders queued since the last step (first thing of a step with
    // unit AI on), and a battalion's heartbeat with the main script state (every 4th step).
    virtual void ProcessQueuedUnitOrders(GScenario& scenario) = 0;
    virtual void HeartBeat(GBattalion& battalion, LuaState& state) = 0;
};

// Null until the unit code installs its services; until then no unit or battalion exists, so the
// operations that need them do nothing.
GScenarioUnitServices* ScenarioUnitServices();
void SetScenarioUnitServices(GScenarioUnitServices* services);

// The path map's garrison test: the unit with that ID in the running scenario's object index.
// Mode 0: garrisoned + called < cap; any other mode: garrisoned < manual cap. False without a
// scenario, for an unknown ID and for an object that is no unit.
bool GarrisonHasRoom(uint32_t objectId, int32_t mode);
