// The script object Interface: its member table, its class handlers, and the checks every member
// makes before its own.
#pragma once

class GInterface;
class LuaState;

// The member's interface after the self test ("Interface", the colon form) and the count test
// (`count` arguments after the object).
GInterface& InterfaceMemberSelf(LuaState& state, int count);
// The interface whose script state runs the call (the owner of the state's global state).
GInterface& StateInterface(LuaState& state);

// Get and set handlers of the class Interface: every member is a read-only function binding; an
// unknown key, or one that is no string, raises the no-member error.
int LuaInterfaceGet(LuaState* state);
int LuaInterfaceSet(LuaState* state);
