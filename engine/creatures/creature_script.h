// The creature script classes: CreatureObjectTemplate (creature templates, with WeaponTemplateList,
// CombatStance and the template constructors), CreatureObject (creatures, with WeaponList), and the
// Weapon classes they hand out.
#pragma once

#include <cstdint>

class LuaInterfacePropertyManagerBase;
class LuaState;

// Runs after LuaSetUp_BI, whose classes it inherits; registers the weapon classes first.
void LuaSetUp_Creature(LuaState& state);

// The template class's table: the BIObjectTemplate members, then the creature template's own.
LuaInterfacePropertyManagerBase& CreatureObjectTemplateMemberTable();
// The creature template's own members, in their registration order.
void AddCreatureObjectTemplateMembers(LuaInterfacePropertyManagerBase& table);
// The creature's own members, in their registration order.
void AddCreatureObjectMembers(LuaInterfacePropertyManagerBase& table);
// The creature's methods, registered after its properties, then those that launch projectiles.
void AddCreatureObjectMethods(LuaInterfacePropertyManagerBase& table);
void AddCreatureProjectileMethods(LuaInterfacePropertyManagerBase& table);
// CombatStance, NewCreatureTemplate and NewUnitCreatureTemplate.
void RegisterCreatureTemplateClasses(LuaState& state);
// The WeaponTemplateList class; returns its tag.
uint32_t RegisterWeaponTemplateList(LuaState& state);
