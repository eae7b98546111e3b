// What the map's object bookkeeping needs of units, creatures and battalions, which live in their own
// folders: garrisoning, idling, releasing, the reload event, and making battalions. The unit code
// installs its implementation.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class GAIMap;
class GBattalion;
class GMapObjectBase;
class GMapObjectBaseTemplate;
class LuaState;

// One slot of a battalion formation: its offset in the battalion's own frame.
struct GFormationSlot {
    float x = 0.0f;
    float y = 0.0f;
};

class GMapUnitServices {
public:
    virtual ~GMapUnitServices() = default;
    // GUnitBI::AddToGarrison; false when the BI refuses.
    virtual bool AddToGarrison(GMapObjectBase& bi, GMapObjectBase& creature, uint32_t writeSceneIndex) = 0;
    // GUnitCreature::Idle with the main script state.
    virtual void Idle(GMapObjectBase& creature) = 0;
    // GUnitCreature::Ungarrison.
    virtual void Ungarrison(GMapObjectBase& creature) = 0;
    // Raises a unit's OnReload when the setting EnableUnitAI is on; nothing for other kinds.
    virtual void RaiseReload(GMapObjectBase& object) = 0;

    // Battalions, given a template of the Battalion kind. The map treats a battalion as an opaque
    // handle: its member creatures own it, the map only passes it on.
    // A new battalion of the map's scenario, with a fresh object ID of its own.
    virtual std::shared_ptr<GBattalion>
    CreateBattalion(GAIMap& map, GMapObjectBaseTemplate& battalionTemplate, int32_t player) = 0;
    // A battalion under a saved ID.
    virtual std::shared_ptr<GBattalion> CreateBattalionWithID(GAIMap& map,
                                                              GMapObjectBaseTemplate& battalionTemplate,
                                                              uint32_t battalionId, int32_t player) = 0;
    // The template's InitialMemberCap.
    virtual int32_t InitialMemberCap(GMapObjectBaseTemplate& battalionTemplate) = 0;
    // The template's formation, first slots first; read after a battalion of it was made, which
    // shapes the formation.
    virtual std::vector<GFormationSlot> FormationSlots(GMapObjectBaseTemplate& battalionTemplate) = 0;
    // Enters the creature into the battalion's members under its ID and makes the battalion the
    // creature's own (shared), replacing the creature's previous battalion.
    virtual void AddMember(const std::shared_ptr<GBattalion>& battalion, GMapObjectBase& creature) = 0;
    // The creature's battalion with its ID; null when it belongs to none.
    virtual GBattalion* BattalionOf(GMapObjectBase& creature, uint32_t& battalionId) = 0;
};

// Null until the unit code installs its services; without them garrison entries idle nothing, exits
// release nothing, no reload event is raised and no battalion is made.
GMapUnitServices* MapUnitServices();
void SetMapUnitServices(GMapUnitServices* services);

// A running hover change of one object, applied at the start of each map update.
struct GHoverModifier {
    float startHover = 0.0f;
    float hoverDelta = 0.0f;
    int32_t counter = 0;
    int32_t steps = 1;
};
