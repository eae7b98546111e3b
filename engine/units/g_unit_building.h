// GUnitBuilding: a BI with a production queue (the gestation queue), a rally point and target, a spawn
// point and a level; GUnitBuildingTemplate: its template, with the spawn point new buildings copy and
// the handler raised when an order completes.
#pragma once

#include "units/g_unit_bi.h"
#include "units/g_unit_bi_template.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class GMapObjectBaseTemplate;

// One production order. The template is not counted: templates outlive every building.
struct GGestationEntry {
    GMapObjectBaseTemplate* objectTemplate = nullptr;
    std::string ActionerName;
    uint32_t total = 0;
    uint32_t progress = 0;
    int32_t popValue = 0;
    // Names the order while a completion handler may reshape the queue.
    uint64_t sequence = 0;
};

class GUnitBuildingTemplate : public GUnitBITemplate {
public:
    explicit GUnitBuildingTemplate(const std::string& name);
    ~GUnitBuildingTemplate() override;

    GTemplateTypeBits GetTypeBits() const override { return 0x10000; }
    void PushToScript(LuaState& state) override;
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t player) override;

    std::array<float, 2> SpawnPoint{0.0f, 0.0f};
    CLuaObjectRef OnGestationFinished;
};

class GUnitBuilding : public GUnitBI {
public:
    GUnitBuilding(GAIMap& map, GUnitBuildingTemplate& objectTemplate, uint32_t id,
                  const GMapLocation& location, float hover, const GVector3& forward, const GVector3& up,
                  int32_t owner);
    ~GUnitBuilding() override;

    bool Update(uint32_t sceneIndex, GObjectStepPhase phase, uint32_t& syncHash) override;
    void PushToScript(LuaState& state) override;
    void DebugDump(std::ostream& out) override;
    void SaveKindScript(std::ostream& out, bool gameSave) override;
    void CollectShownActioners(LuaState& state, GActionerTallyMap& map) override;

    GUnitBuildingTemplate& BuildingTemplate() const;
    // A null template queues nothing; the population value is the template's PopValue.
    void AddGestationEntry(GMapObjectBaseTemplate* objectTemplate, const std::string& actionerName,
                           uint32_t total, uint32_t progress);
    // The last order of that name (byte-wise); false when none has it.
    bool RemoveGestatingUnit(const std::string& actionerName);
    // progress / total of the first order of that name; 1 for a total of 0 and for a name not queued.
    float GetGestationFraction(const std::string& actionerName) const;
    int32_t CountGestating(const std::string& actionerName) const;
    // Adds one row per actioner name, in byte order, to the table on top of the stack; true when the
    // queue was not empty.
    bool BuildGestationTable(LuaState& state, uint32_t iconTag, int32_t& row, int32_t listIndex) const;
    // Advances the front order by one step, holding it 8 steps before its end while the owner lacks
    // population room, and raises OnGestationFinished when it completes.
    void GestationStep();

    std::vector<GGestationEntry> GestationQueue;
    float GestationRate = 1.0f;
    GMapLocation RallyPoint{-1.0f, -1.0f, -1};
    uint32_t RallyTargetID = 0;
    std::array<float, 2> SpawnPoint{0.0f, 0.0f};
    int32_t Level = 1;

private:
    void CompleteFrontOrder();
    uint64_t nextSequence_ = 0;
};
