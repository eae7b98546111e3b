// The unit services with creatures: the unit code's answers, plus what the map reads of a creature
// (its pathing radius, where its move ends, whether it is moving) and battalions made and joined for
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
    float PathingRadius(const GMapObjectBase& object) override;
    std::array<float, 2> PositionEnd(const GMapObjectBase& object) override;
    bool IsMoving(const GMapObjectBase& object) override;
};
