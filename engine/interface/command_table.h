// The script object Command of the interface state: every order the interface scripts give becomes
// one input event in the interface's pending commands.
#pragma once

class LuaState;
class GInterface;

// Registers the class Command and sets the global Command to (its tag, the interface).
void RegisterCommandTable(GInterface& ui);
// Get handler of Command: the member's C function; any other key raises the no-member error.
int LuaCommandGet(LuaState* state);
