// GBattalion: a group of creatures of one battalion template, owned by one player, that takes orders
// together and keeps a formation. Its members hold it by shared reference; the scenario's battalion
// index and the owner's battalion map hold plain pointers, entered by the constructor and taken out
// by the destructor. The battalion holds its members by plain pointer; a member takes itself out in
// its own destructor. Members run in increasing ID, so every walk over them is deterministic.
//
// A battalion without members has no first member: its averages are (0, 0) on level 0, its percents
// 0, it makes no new member, and its bookkeeping follows its own owner field.
#pragma once

#include "bindings/g_map_location.h"
#include "script/collector.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

class GBattalionTemplate;
class GMapObjectBase;
class GUnitBI;
class GUnitCreature;
class LuaState;

class GBattalion {
public:
    // Enters the battalion in the scenario's index and with its owner, shapes the template's
    // formations and picks the current one.
    GBattalion(GBattalionTemplate& battalionTemplate, int32_t owner, uint32_t id);
    ~GBattalion();
    GBattalion(const GBattalion&) = delete;
    GBattalion& operator=(const GBattalion&) = delete;

    // The creature joins under its ID (the caller gives it its shared reference).
    void AddMember(GUnitCreature& creature);
    void RemoveMember(uint32_t id) { members_.erase(id); }
    // The member with the smallest ID; null without members.
    GUnitCreature* FirstMember() const;
    const std::map<uint32_t, GUnitCreature*>& Members() const { return members_; }
    int32_t MemberCount() const { return static_cast<int32_t>(members_.size()); }

    // "B=NEB(MapList[...", "B:AM(..." and "B:SMC(..." lines: the battalion made around its first member
    // outside a garrison (the first member when all are garrisoned), every other member joined, garrisoned
    // ones included; nothing without members.
    void SaveScript(std::ostream& out) const;
    // Mean x and y, and the most common level (the lowest on a tie).
    GMapLocation GetAverageLocation() const;
    // Mean x, y and elevation.
    std::array<float, 3> GetAveragePosition() const;
    // The same over the units that attacking members aim at; (0, 0) on level 0 when none.
    GMapLocation GetAverageTargetLocation() const;
    int32_t CountMembersInCircle(const GMapLocation& centre, float radius) const;
    // Lays the first formation out around (x, y), its +x axis pointing from the average location to
    // that place, and idles the members placed.
    void PlaceInFormation(LuaState& state, float x, float y, int32_t level);
    // A new member beside the first, copying its caps; null at the member cap or without members.
    GUnitCreature* AddNewMember(LuaState& state);
    // Flags the n members of lowest health fraction (lower IDs first on a tie) to leave the world.
    void RemoveWeakestMembers(int32_t n);
    // Stores each member's script value in the table below the top under 1, 2, ...; the count.
    int32_t PushMembers(LuaState& state);
    // The template's "OnBattalionHeartBeat" with the battalion; a failing handler is dropped.
    void HeartBeat(LuaState& state);
    // Pushes the battalion's script value: the Battalion class tag and its ID.
    void PushToScript(LuaState& state) const;

    void SetHasCollision(bool on);
    void SetObjectFlag(uint32_t mask, bool on);
    void Idle(LuaState& state);
    void Perform(int32_t animation, int32_t loops, float speed);
    void AttackUnit(LuaState& state, GUnitBI& target, bool charge);
    // Every member is asked; true when one of them took the order.
    bool ClickOnUnit(LuaState& state, GMapObjectBase* unit, bool flag);
    bool IsIdle() const;
    bool IsMoving() const;
    bool IsRunning() const;
    bool IsInCombat() const;
    bool IsAttackingUnit(const GMapObjectBase& unit) const;
    bool IsClosingIn() const;
    bool HasLivingMember() const;
    bool HasGarrisonedMember() const;
    float GetTransparency() const;
    // Hit points over (first member's cap x member cap); 0 without members.
    float GetHealthPercent() const;
    float GetFatiguePercent() const;
    // Moves the bookkeeping from the old owner to the new one and hands every member over.
    void SetPlayer(int32_t owner);
    // Writes the value into the field of every current member.
    template <class C, class V> void SetEachMember(V C::*field, V value) {
        for (const auto& entry : members_)
            entry.second->*field = value;
    }
    // The Range of every member's first weapon.
    void SetRange(float range);
    // GUnitBI::CallActionerPressed of every member with the handler of the named actioner.
    void ActionerPressed(const std::string& name, int first, int last);

    // Orders every member along its lane of a formation move to the destination. Mode 0 walks, 1 is
    // a location click, 2 a walk that attacks on sight; any other mode only hands out the paths.
    // Nothing happens when the search fails, the battalion has no members, or the formation has
    // fewer points than members (the last logged).
    void MoveInFormation(LuaState& state, const GMapLocation& destination, bool flag, int32_t mode,
                         uint32_t formationId, std::array<float, 2> facing);
    // Half the diagonal of the points the members use, plus the members' formation spacing (or
    // their scaled collision radius); 0 without members.
    float GetFormationRadius() const;
    float GetFormationCollisionRadius() const;

    const uint32_t ID;
    GBattalionTemplate* const Template;
    int32_t CurrentFormation = 0;
    int32_t MemberCap = 0;
    int32_t Owner = 0;
    CLuaObjectRef CustomProperties;

private:
    float FormationRadius(bool collisionSpacing) const;
    std::map<uint32_t, GUnitCreature*> members_;
};
