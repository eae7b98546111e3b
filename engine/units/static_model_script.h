// The static-model script classes: SMObjectTemplate (unit templates), SMObject (units), the template
// constructors, the terrain and input constants, and the MeshList, TextureList and AnimationList
// classes through which scripts fill a template's resource lists.
#pragma once

#include <string_view>

class CLuaBind_Value_Base;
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
// A member SMObject shares with DeadObject (CurMesh to Transparency, and cmsh, ctxt, cnrm, cani): it
// reads and writes only the modeled part of the object and its unit template. Null for other names.
CLuaBind_Value_Base* SharedModeledMember(std::string_view name);
// The three list classes, registered in the state in the order MeshList, TextureList, AnimationList.
void RegisterUnitResourceLists(LuaState& state);
