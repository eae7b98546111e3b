// The static-model script classes: SMObjectTemplate (unit templates), SMObject (units), the template
// constructors, the terrain and input constants, and the MeshList, TextureList and AnimationList
// classes through which scripts fill a template's resource lists.
#pragma once

class LuaInterfacePropertyManagerBase;
class LuaState;

// Runs after LuaSetUp_MapObjectBase, whose shared tables the classes start from.
void LuaSetUp_StaticModeled(LuaState& state);

LuaInterfacePropertyManagerBase& SMObjectTemplateMemberTable();
// The 35 template members, in their registration order.
void AddSMObjectTemplateMembers(LuaInterfacePropertyManagerBase& table);
LuaInterfacePropertyManagerBase& SMObjectMemberTable();
// The unit properties and methods, in their registration order.
void AddSMObjectProperties(LuaInterfacePropertyManagerBase& table);
void AddSMObjectMethods(LuaInterfacePropertyManagerBase& table);
// The three list classes, registered in the state in the order MeshList, TextureList, AnimationList.
void RegisterUnitResourceLists(LuaState& state);
