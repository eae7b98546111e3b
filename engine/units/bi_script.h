// The BI script classes: BIObjectTemplate (BI templates), BIObject (BI units), the accessor classes
// of their damage arrays, actioner lists and drop-off flags, and the template constructors.
#pragma once

#include <array>
#include <cstdint>

class LuaInterfacePropertyManagerBase;
class LuaState;

// Runs after LuaSetUp_StaticModeled and LuaSetUp_Actioner, whose tables and classes it uses.
void LuaSetUp_BI(LuaState& state);

LuaInterfacePropertyManagerBase& BIObjectTemplateMemberTable();
// The 44 template members, in their registration order.
void AddBIObjectTemplateMembers(LuaInterfacePropertyManagerBase& table);

LuaInterfacePropertyManagerBase& BIObjectMemberTable();
// The unit members, in their registration order.
void AddBIObjectMembers(LuaInterfacePropertyManagerBase& table);

// The accessor classes, registered in the order DamageAbsorbtion, DamageResistance, DefenceBonus,
// ActionerList, ResourceDropOffList; their values are handle words of the arrays and lists, which
// the owning template or unit revokes when it goes.
void RegisterBIAccessorClasses(LuaState& state);
struct BIAccessorTags {
    uint32_t damageAbsorbtion = 0;
    uint32_t damageResistance = 0;
    uint32_t defenceBonus = 0;
    uint32_t actionerList = 0;
    uint32_t resourceDropOffList = 0;
};
extern BIAccessorTags BIAccessorClasses;
int LuaPushDamageAbsorbtion(LuaState& state, std::array<uint8_t, 7>& bytes);
int LuaPushDamageResistance(LuaState& state, std::array<uint8_t, 7>& bytes);
int LuaPushDefenceBonus(LuaState& state, std::array<uint8_t, 4>& bytes);
