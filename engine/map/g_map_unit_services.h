// What the map's object bookkeeping needs of units and creatures, which live in their own folders:
// garrisoning, idling, releasing, and the reload event. The unit code installs its implementation.
#pragma once

#include <cstdint>

class GMapObjectBase;
class LuaState;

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
};

// Null until the unit code installs its services; without them garrison entries idle nothing, exits
// release nothing and no reload event is raised.
GMapUnitServices* MapUnitServices();
void SetMapUnitServices(GMapUnitServices* services);

// A running hover change of one object, applied at the start of each map update.
struct GHoverModifier {
    float startHover = 0.0f;
    float hoverDelta = 0.0f;
    int32_t counter = 0;
    int32_t steps = 1;
};
