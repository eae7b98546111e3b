// The battalion script classes: Battalion, whose values carry a battalion ID that every use looks up
// in the scenario's battalion index, and BattalionTemplate, the creature template class's members
// plus member caps, formations and the battalion event handlers.
#pragma once

class GBattalion;
class LuaInterfacePropertyManagerBase;
class LuaState;

// Runs after LuaSetUp_Creature, whose template members BattalionTemplate inherits.
void LuaSetUp_Battalion(LuaState& state);

// The Battalion properties and methods, in their registration order.
void AddBattalionMembers(LuaInterfacePropertyManagerBase& table);
void AddBattalionMethods(LuaInterfacePropertyManagerBase& table);
// The members BattalionTemplate adds to the creature template's.
void AddBattalionTemplateMembers(LuaInterfacePropertyManagerBase& table);

// Self as a Battalion value (else the self-type error naming Battalion) whose battalion still exists
// (else "Attempt to access Battalion that no longer exists"), then exactly `count` arguments after it.
GBattalion& LuaCheckBattalionSelf(LuaState& state, int count);
GBattalion& LuaCheckBattalionSelfOnly(LuaState& state);
