// The members every map-object script class and every template class shares: the template members,
// the object properties and methods, the global tables RenderProfile and ObjectClass, the SfxList
// class and the global functions LAbyID and ValidMapObject.
//
// Design: LuaSetUp_MapObjectBase fills the two shared member tables and registers no object class;
// each kind's set-up copies the tables into its own classes (InheritBindings), so it runs once per
// script state after LuaSetUp_Map and before any kind's set-up.
#pragma once

class LuaState;
class GMapObjectBase;
class LuaInterfacePropertyManagerBase;

void LuaSetUp_MapObjectBase(LuaState& state);

// The shared tables: objects (GMapObjectBase) and templates (GMapObjectBaseTemplate).
LuaInterfacePropertyManagerBase& MapObjectMemberTable();
LuaInterfacePropertyManagerBase& MapObjectTemplateMemberTable();

// The self argument of a method: a value of one of the nine map-object classes (dead objects
// included) whose object lives; anything else raises the self-type error wanting "MapObjectBase".
GMapObjectBase& LuaCheckSelfMapObject(LuaState& state);

// The object properties and the methods, added in their registration order.
void AddMapObjectProperties(LuaInterfacePropertyManagerBase& table);
void AddMapObjectMethods(LuaInterfacePropertyManagerBase& table);
void AddMapObjectTemplateMembers(LuaInterfacePropertyManagerBase& table);
// The SfxList class (registered into the state) and its handlers.
void RegisterSfxListClass(LuaState& state);
