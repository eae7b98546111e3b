// Argument reading shared by the user-data script functions.
#pragma once

#include <cstdint>
#include <string>

class LuaState;

// The String argument at the 1-based position, bytes and all; any other type raises the
// argument-type error with "String".
std::string CheckStringArgument(LuaState& state, int position);
// The Number argument at the position, truncated toward zero; any other type raises the
// argument-type error with "Number".
int32_t CheckIntegerArgument(LuaState& state, int position);
// The same, converted to an unsigned 32-bit number (negative numbers wrap).
uint32_t CheckUnsignedArgument(LuaState& state, int position);
bool CheckBooleanArgument(LuaState& state, int position);
