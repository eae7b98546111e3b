// The Weapon and WeaponTemplate script classes and the AttackType table. A value names its weapon by
// owner and index (a creature by ID, a template by its key), resolved on every use: a value whose
// creature is gone or whose index the list no longer holds raises, and a value never reaches a record
// through a pointer that the list's growth could move.
#pragma once

#include <cstdint>

class GCreatureWeapon;
struct GCreatureWeaponTemplate;
struct GWeaponSlot;
class GUnitCreature;
class GUnitCreatureTemplate;
class LuaState;

// Registers Weapon, WeaponTemplate (whose members extend Weapon's) and AttackType.
void LuaSetUp_Weapon(LuaState& state);

// Weapon `index` (0-based) of the creature's list or of the template's list; nil while the class is
// not registered.
int LuaPushCreatureWeapon(LuaState& state, GUnitCreature& creature, uint32_t index);
int LuaPushWeaponTemplate(LuaState& state, GUnitCreatureTemplate& owner, uint32_t index);

// The record a Weapon or WeaponTemplate value at the stack index names, or null for another value and
// for a stale one. `slot` receives the value's key when given.
GCreatureWeapon* LuaToWeapon(LuaState& state, int index, const GWeaponSlot** slot = nullptr);
// The same for a Weapon value only: a weapon of a creature.
GCreatureWeapon* LuaToCreatureWeapon(LuaState& state, int index, const GWeaponSlot** slot = nullptr);
