// The unit services with battalions: the unit code's answers, plus battalions made, joined, asked
// and ordered for the map and the scenario.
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
    GMapObjectBaseTemplate* BattalionTemplate(const GBattalion& battalion) override;
    // The battalion's own owner, which its members share; it holds for a battalion without members.
    int32_t BattalionOwner(const GBattalion& battalion) override;
    void HeartBeat(GBattalion& battalion, LuaState& state) override;
    void TakeQueuedOrder(GMapObjectBase& creature, uint32_t formationID) override;
    void TakeQueuedBattalionOrder(GBattalion& battalion) override;
    bool BattalionHasLivingMember(const GBattalion& battalion) override;
    bool BattalionHasGarrisonedMember(const GBattalion& battalion) override;
    GMapObjectBase* BattalionFirstMember(const GBattalion& battalion) override;
    GMapLocation BattalionAverageLocation(const GBattalion& battalion) override;
    std::array<float, 3> BattalionAveragePosition(const GBattalion& battalion) override;
    float BattalionFormationRadius(const GBattalion& battalion) override;
    float BattalionHealth(const GBattalion& battalion) override;
    float BattalionFatigue(const GBattalion& battalion) override;
    void SetBattalionStance(GBattalion& battalion, int32_t stance) override;
    void BattalionActionerPressed(GBattalion& battalion, const std::string& name, int first,
                                  int last) override;
    void ForEachBattalionMember(const GBattalion& battalion,
                                const std::function<void(GMapObjectBase&)>& f) override;
    void CollectBattalionActioners(GBattalion& battalion, GShownActioners& out) override;
    float FormationSpacing(const GMapObjectBaseTemplate& objectTemplate) override;
    float LargerScale(const GMapObjectBase& object) override;
    // At most UnitsPerStep units' worth of orders a step (an order that crosses it is served whole).
    void ProcessUnitOrderQueue(GScenario& scenario, GUnitOrderQueue& queue) override;

    static constexpr uint32_t UnitsPerStep = 6;
};
