// The members of the script object Interface, by the group they belong to. Each member tests its
// object, its argument count and its argument types (interface_script_table.h) before it does
// anything; a member that needs the drawn scene does nothing without one.
#pragma once

#include "script/user_type.h"

#include <span>

class LuaState;

struct InterfaceMember {
    const char* name;
    LuaCFunction function;
};

// The view and screen members: moving, turning and reading the view, the mouse and the screen.
std::span<const InterfaceMember> InterfaceViewMembers();
// The cursor-object members, the ground circle and the unit highlight.
std::span<const InterfaceMember> InterfaceCursorMembers();
// What lies under a screen point.
std::span<const InterfaceMember> InterfacePickMembers();
// Timed events, random numbers, debug text, scenario signals, timing and queries.
std::span<const InterfaceMember> InterfaceUtilityMembers();
// DBExec on the interface database.
std::span<const InterfaceMember> InterfaceDatabaseMembers();

// Sets table[name] = number, for the table on top of the stack.
void InterfaceSetNumberField(LuaState& state, const char* name, float value);
