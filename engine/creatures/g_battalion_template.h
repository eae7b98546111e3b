// GBattalionTemplate: the template of a battalion and of its member creatures: member caps, the
// numbered formations (member places in the battalion's own frame), the battalion event handlers.
#pragma once

#include "creatures/g_unit_creature_template.h"
#include "path/path_types.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Formation points: x runs along the battalion's facing, y across it; point i is member slot i.
using GFormationPoints = std::vector<path_point2>;

// Formations by number in the order they were added: the first one added is "the first formation"
// wherever one is needed, the same for every use and on every peer.
class GFormationList {
public:
    // Null when there is no formation of that number.
    GFormationPoints* Find(int32_t number);
    const GFormationPoints* Find(int32_t number) const;
    // The formation of that number, entered empty when missing.
    GFormationPoints& FindOrAdd(int32_t number);
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    // Number and points of the first formation; the list must not be empty.
    const std::pair<int32_t, GFormationPoints>& First() const { return entries_.front(); }
    std::vector<std::pair<int32_t, GFormationPoints>>& Entries() { return entries_; }

private:
    std::vector<std::pair<int32_t, GFormationPoints>> entries_;
};

class GBattalionTemplate : public GUnitCreatureTemplate {
public:
    explicit GBattalionTemplate(const std::string& name);
    ~GBattalionTemplate() override;

    // A BattalionTemplate value; nil while that class is not registered.
    void PushToScript(LuaState& state) override;

    // Before a new battalion picks its formation: resolves the weapon projectiles, then builds the
    // default block when there is no formation, else cuts or pads every formation to MaxMemberCap.
    void PrepareFormations();
    // Formation 0: a centred block of MaxMemberCap points, ceil(sqrt(n)) columns, rows from +y to -y,
    // each row from -x to +x, a short last row centred on its own.
    void BuildDefaultFormation();
    // Half the diagonal of the first formation's bounds plus the scaled collision radius.
    float GetFootprintRadius();
    // The larger of the two horizontal default scale factors.
    float LargerScale() const;

    int32_t MaxMemberCap = 9;
    int32_t InitialMemberCap = 9;
    GFormationList Formations;
    CLuaObjectRef OnBattalionIdle;
    CLuaObjectRef OnBattalionDeath;
    CLuaObjectRef OnBattalionHeartBeat;
    int32_t DefaultFormation = 1;
    float IgnoreAttackTaskDistance = 1500.0f;
};
