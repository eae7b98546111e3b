// GUnitBITemplate: the template of BI units and the base of building and creature templates: starting
// values, damage tables, garrison caps, target sub-type sets, the BI event handlers, the actioner
// tree, per-player object-type modifiers, per-player counts and the shared regeneration accumulator.
#pragma once

#include "units/g_actioner_template.h"
#include "units/g_unit_object_template.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GTexture;
class GUnitBI;
class LuaState;

constexpr uint32_t UnitPlayerCount = 9;

struct ObjectTypeModifier {
    std::string name;
    CLuaObjectRef function;
};

class GUnitBITemplate : public GUnitObjectTemplate {
public:
    explicit GUnitBITemplate(const std::string& name, GObjectKind kind = GObjectKind::BI);
    ~GUnitBITemplate() override;

    GTemplateTypeBits GetTypeBits() const override { return 0x100; }
    void PushToScript(LuaState& state) override;
    // A GUnitBI; the owner is 0 when ForceGaia is set.
    GMapObjectBase* CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location, float hover,
                                 const GVector3& forward, const GVector3& up, int32_t player) override;
    // Empties the nine modifier lists and the per-player counts.
    void ResetCounters() override;

    GActionerTemplate& AddActioner(const std::string& name);
    // Roots only.
    GActionerTemplate* GetActioner(const std::string& name) const;
    // The Func of the first actioner of that name in the whole tree; empty when none has it.
    CLuaObjectRef FindActioner(const std::string& name) const;
    // The number of the first actioner of that name in the whole tree; -1 when none has it.
    int32_t FindActionerNumber(const std::string& name) const;
    // The first non-null icon the tree gives for the name.
    GTexture* FindActionerIcon(LuaState& state, const std::string& name, GMapObjectBase& unit) const;
    // The on state of the first actioner of that name for the unit (1 on, 0 off or none).
    int32_t ActionerOnState(LuaState& state, const std::string& name, GMapObjectBase& unit) const;
    // ORs the default bits of the whole tree into the masks.
    void SetDefaultActionerMasks(GActionerMasks& masks) const;

    // Player indices outside 0 to 8 are ignored (the lists have nine entries).
    void AddObjectTypeModifier(const std::string& name, uint32_t player, CLuaObjectRef function);
    bool HasObjectTypeModifier(const std::string& name, uint32_t player) const;
    // Runs the player's modifiers on a new unit; a failing one loses its function for good.
    void ApplyObjectTypeModifiers(LuaState& state, uint32_t player, GMapObjectBase& unit);
    // Whole hit points of regeneration due this step, shared by every unit of the template.
    int32_t TakeStepAmount(uint32_t step);
    // The unit template's uses, then the icon textures; settles FogofWarView.
    void AddInstanceResources(GTakenResourceUses& taken) override;

    GTexture* Icon = nullptr;
    std::string ShortName;
    float View = 1.0f;
    float ViewHeightBonus = 0.0f;
    float FogofWarView = -1.0f;
    int32_t HitPointCap = 1;
    int32_t DefenceRating = 1;
    std::array<uint8_t, 7> DamageAbsorbtion{};
    std::array<uint8_t, 7> DamageResistance{};
    std::array<uint8_t, 4> DefenceBonus{};
    std::array<bool, 16> ResourceDropOff{};
    bool Killable = true;
    int32_t GatheringType = 0;
    int32_t ResourceType = 0;
    float ResourceAmount = 0.0f;
    float ResourceDecayRate = 0.0f;
    bool UseHalfEggPicking = false;
    bool VisibleOnlyByOwner = false;
    bool HasSingularInterface = false;
    int32_t NextActionerNumber = 0;
    std::vector<std::shared_ptr<GActionerTemplate>> Actioners;
    std::array<int32_t, UnitPlayerCount> PlayerInstanceCount{};
    int32_t PopValue = 0;
    int32_t PopCapValue = 0;
    int32_t GarrisonCap = 5;
    int32_t GarrisonManualCap = 60;
    float HitPointRegenRate = 0.0f;
    uint32_t RegenerationStep = 0;
    float RegenerationAccumulator = 0.0f;
    uint32_t TargetExcludeSubTypes = 0xffffffffu;
    uint32_t TargetIncludeSubTypes = 0;
    uint32_t AutoTargetExcludeSubTypes = 0xffffffffu;
    CLuaObjectRef BuildStatTable;
    CLuaObjectRef ClickOnUnit;
    CLuaObjectRef ClickOnLocation;
    CLuaObjectRef OnStruck;
    CLuaObjectRef OnDeath;
    CLuaObjectRef OnEndDying;
    CLuaObjectRef OnDecaying;
    CLuaObjectRef OnSpeak;
    CLuaObjectRef OnOneHP;
    float SelectionBaseRadius = 16.0f;
    float TargetingBaseRadius = 16.0f;
    float PortraitAnimationSpeed = 1.0f;
    std::array<std::vector<ObjectTypeModifier>, UnitPlayerCount> ObjectTypeModifiers;
};
