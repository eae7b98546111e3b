// The unit services with battalions: the unit code's answers, plus battalions made and joined for
// the map.
#pragma once

#include "units/unit_services.h"

class GUnitServicesForCreatures : public GUnitServicesForUnits {
public:
    std::shared_ptr<GBattalion> CreateBattalion(GAIMap& map, GMapObjectBaseTemplate& objectTemplate,
                                                int32_t player) override;
    std::shared_ptr<GBattalion> CreateBattalionWithID(GAIMap& map, GMapObjectBaseTemplate& objectTemplate,
                                                      uint32_t id, int32_t player) override;
    int32_t InitialMemberCap(GMapObjectBaseTemplate& objectTemplate) override;
    std::vector<GFormationSlot> FormationSlots(GMapObjectBaseTemplate& objectTemplate) override;
    void AddMember(const std::shared_ptr<GBattalion>& battalion, GMapObjectBase& creature) override;
    GBattalion* BattalionOf(GMapObjectBase& creature, uint32_t& id) override;
    uint32_t BattalionID(const GBattalion& battalion) override;
};
