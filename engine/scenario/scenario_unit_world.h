// The scenario's side of the unit world: its players' registries, relations, view and selections.
#pragma once

#include "units/g_unit_world.h"

// Implements the GUnitWorld interface on top of one scenario, so that unit code can reach players,
// selections, view state and ID counters through virtual calls. The object keeps no state besides
// its reference to the scenario, so each answer reflects the scenario at the moment of the call.
class GScenario;

class GScenarioUnitWorld : public GUnitWorld {
public:
    explicit GScenarioUnitWorld(GScenario& scenario) : scenario_(scenario) {}

    void AddUnit(GUnitBI& unit) override;
    void RemoveUnit(GUnitBI& unit) override;
    bool IsCursorObject(const GMapObjectBase& object) override;
    void RemoveUnitFromSelections(GUnitBI& unit) override;
    bool IsPrimarySelection(GUnitBI& unit) override;
    void SetActionerRefresh(int32_t player) override;
    void ChangeNumberedGroup(GUnitBI& unit, int32_t group, bool add) override;
    int32_t Relation(int32_t player, int32_t other) override;
    int32_t LocalPlayer() override;
    bool SharesView(int32_t player) override;
    uint32_t StepCount() override;
    bool FogOfWar() override;
    bool IsFogged(const GAIMap& map, float x, float y) override;
    bool Cinematic() override;
    uint32_t NextObjectID(const char* templateName) override;
    uint32_t TakeFormationID() override;
    void NoteSelectedUnitChanged(GUnitBI& unit) override;
    // May be negative when the population exceeds the cap; INT64_MAX stands for no limit.
    int64_t PopulationRoom(int32_t player) override;
    void EnterBattalion(uint32_t id, GBattalion& battalion) override;
    void LeaveBattalion(uint32_t id, GBattalion& battalion) override;
    void AddBattalion(GBattalion& battalion, int32_t owner) override;
    void RemoveBattalion(GBattalion& battalion, int32_t owner) override;

private:
    // Not owned: the scenario must outlive this object.
    GScenario& scenario_;
};
