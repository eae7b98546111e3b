// The Actioner script class (an actioner of a template's command tree seen from scripts) and the
// global table ActionerType.
#pragma once

class GActionerTemplate;
class LuaInterfacePropertyManagerBase;
class LuaState;

// Registers the class and the table in the state and keeps the class tag for pushing actioners.
void LuaSetUp_Actioner(LuaState& state);
// An actioner as a value of the class; nil while the class is not registered.
int LuaPushActioner(LuaState& state, GActionerTemplate& actioner);
LuaInterfacePropertyManagerBase& ActionerMemberTable();
