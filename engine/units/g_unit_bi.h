// GUnitBI: the common base of buildings and creatures, and itself a unit kind (trees, walls, resource
// piles): an owner, hit points and the damage rule, death, targeting over sub-type bit sets, a
// garrison, actioner masks, resources, its events, its step, save lines and dump lines.
#pragma once

#include "units/g_actioner_template.h"
#include "units/g_unit_object.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

class GBattalion;
class GUnitBITemplate;
struct GMapCellList;
struct GDataValue;

namespace GUnitBIFlags {
constexpr uint32_t HiddenFromEnemies = 0x8;
constexpr uint32_t FlaggedTarget = 0x200;
constexpr uint32_t Selectable = 0x400;
constexpr uint32_t Targetable = 0x800;
constexpr uint32_t Killable = 0x4000;
} // namespace GUnitBIFlags

// Damage types by index; script names and save lines list Cold before Fire.
enum GDamageType : uint32_t { Slashing, Crushing, Piercing, Fire, Cold, Electrical, MagicEnergy };
using GDamage = std::array<int32_t, 7>;

class GUnitBI : public GUnitObject {
public:
    GUnitBI(GObjectKind kind, GAIMap& map, GUnitBITemplate& objectTemplate, uint32_t id,
            const GMapLocation& location, float hover, const GVector3& forward, const GVector3& up,
            int32_t owner);
    ~GUnitBI() override;

    void LinkToCell(GMapCell& cell) override;
    void UnlinkFromCell(GMapCell& cell) override;
    void MarkCellChanged(GMapCell& cell) override;
    bool Update(uint32_t sceneIndex, GObjectStepPhase phase, uint32_t& syncHash) override;
    void SetPlayer(int32_t player) override;
    int32_t GetPlayer() const override { return Owner; }
    bool IsAlive() const override { return HitPoints > 0; }
    void PushToScript(LuaState& state) override;
    void OnRemoved() override;
    void OnCreated(LuaState& state, bool raiseEvents) override;
    void DebugDump(std::ostream& out) override;
    void SaveKindScript(std::ostream& out, bool gameSave) override { SaveBIScript(out, gameSave); }
    uint64_t GetSearchMask() const override;

    // What creatures override: their attack state, their movement, their reaction to hits and their
    // battalion.
    virtual bool IsAttacking() const { return false; }
    virtual GVector3 GetMoveDirection() const { return {0.0f, 0.0f, 0.0f}; }
    virtual void OnHit(GUnitBI* /*attacker*/, bool /*hit*/, int32_t /*hitKind*/) {}
    virtual GBattalion* GetBattalion() const { return nullptr; }
    // The built-in stance actioners' target; other units have no stance.
    virtual void SetStance(int32_t /*stance*/) {}

    GUnitBITemplate& BITemplate() const;
    // The damage rule, type by type in index order; kills a killable unit that reaches 0.
    void ApplyDamage(const GDamage& damage);
    // Raises OnDeath and leaves the unit's corpse in its place.
    void Kill();
    bool CanTarget(const GUnitBI& other) const;
    bool CanAutoTarget(const GUnitBI& other) const;
    // Takes the creature in unless the garrison is at its cap or GarrisonRefusal refuses it.
    bool AddToGarrison(GMapObjectBase& creature, uint32_t sceneIndex);
    // Why the creature may not join this garrison, or null: it is this unit, it is garrisoned
    // already, or this unit sits somewhere in its own garrison (the lists would form a loop).
    const char* GarrisonRefusal(const GMapObjectBase& creature) const;
    // The garrison's step: at most one creature, the front one, leaves.
    void HideGarrisonedFromView(uint32_t sceneIndex);
    void ReleaseFarthestCalledCreature(uint32_t sparedId);
    void CallOnStruck(GUnitBI* attacker);
    void CallOnSpeak(float n);
    void CallActionerPressed(const std::string& name, CLuaObjectRef& handler, LuaState& from, int first,
                             int last);
    // Raises the template's "ClickOnUnit" handler; false without one. Creatures attack instead.
    virtual bool ClickOnUnit(LuaState& state, GMapObjectBase* other, bool flag);
    void GetStatTable(std::map<std::string, GDataValue>& values, CLuaObjectRef& table, float n);
    // Buildings add their gestation overlay.
    virtual void CollectShownActioners(LuaState& state, GActionerTallyMap& map);
    void ShowActioner(const std::string& name);
    void HideActioner(const std::string& name);
    void GreyActioner(const std::string& name);
    void UngreyActioner(const std::string& name);
    void RedActioner(const std::string& name);
    void UnredActioner(const std::string& name);
    bool IsGreyedActioner(const std::string& name) const;
    bool IsRededActioner(const std::string& name) const;
    void SaveBIScript(std::ostream& out, bool gameSave);
    // The garrison's members, which no cell holds: each one's lines, then its return to the garrison.
    void SaveGarrison(std::ostream& out);
    // Folds the unit into the step's synchronisation hash.
    uint32_t MixSyncHash(uint32_t h);
    // The garrison member of that ID, or null when it is gone.
    GMapObjectBase* GarrisonMember(uint32_t id) const;
    // Takes every entry of the creature's ID out of the called-creature set.
    void EraseCalledCreature(uint32_t creatureId);

    // What every step reads or writes of a unit: the regeneration cap and the resource decay, then the
    // garrison queue, whose emptiness test reads its two ends, 16 and 48 bytes into it; starting 8
    // bytes into the line, both lie on it. The visibility the step decides follows on the next line.
    // Owner and HitPoints are the base's, on the line the searches read of every candidate.
    int32_t HitPointCap = 1;
    float ResourceAmount = 0.0f;
    // By object ID, front first: a member deleted while inside is skipped, never reached.
    std::deque<uint32_t> GarrisonList;
    // Whether the unit would be drawn this step (its mesh, garrison, owner view and fog allow it).
    bool ShownThisStep = false;
    bool Seen = false;
    // The radius of the view circle drawn for the unit this step; 0 for owners the local player does
    // not see for.
    float ViewCircle = 0.0f;
    GActionerMasks ActionerMasks;
    GTexture* CurPlayerMask = nullptr;
    float View = 1.0f;
    float ViewHeightBonus = 0.0f;
    int32_t DefenceRating = 1;
    int32_t GatheringType = 0;
    int32_t ResourceType = 0;
    std::array<uint8_t, 7> DamageAbsorbtion{};
    std::array<uint8_t, 7> DamageResistance{};
    std::array<uint8_t, 4> DefenceBonus{};
    // The called-creature set: object ID to how many times it was called. Ordered by ID, so every
    // peer walks it (and breaks the farthest-creature ties) the same way.
    std::map<uint32_t, uint32_t> GarrisonCalledSlots;
    int32_t TargetedCount = 0;

protected:
    // Sets or clears the named actioner's bit in one mask, then flags the owner's actioner refresh.
    void ChangeActionerBit(const std::string& name, uint32_t GActionerMasks::*mask, bool set);
    // Decides visibility and sets the seen flag (step 6 of the update).
    bool DecideShown();
    void RegenerateAndDecay(uint32_t sceneIndex);
    // The heart beat (every fourth step) and the resource decay that open every BI step.
    void BeatAndDecayResources(GObjectStepPhase phase);
    // The view circle for a field of view F, widened by the height above the ground.
    float ComputeViewCircle(float fieldOfView) const;
    // The twin of the scene slot: hidden, or refreshed with the player mask and the owner, its
    // shadow, reflection, selectable and targetable switches set, handed to the scenes and followed by
    // the children.
    void SyncBIRenderTwin(uint32_t sceneIndex, bool shown);
    // The twin flags of a BI: shadow and reflection as for any unit, selectable and targetable while
    // alive and not fully transparent.
    void SetBITwinFlags(GModeledTwinRecord& twin) const;
    // A unit of the given owner's list in the cell.
    GMapCellList& OwnList(GMapCell& cell) const;

private:
    bool Targets(const GUnitBI& other, uint32_t excluded) const;
};
