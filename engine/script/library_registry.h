// The lists of C functions that make up each table of the built-in library.
#pragma once

#include "script/user_type.h"

#include <span>

struct LuaLibraryFunction {
    const char* name;
    LuaCFunction function;
};

std::span<const LuaLibraryFunction> LuaBaseFunctions();
std::span<const LuaLibraryFunction> LuaMathFunctions();
std::span<const LuaLibraryFunction> LuaNumberFunctions();
std::span<const LuaLibraryFunction> LuaStringFunctions();
std::span<const LuaLibraryFunction> LuaTableFunctions();
std::span<const LuaLibraryFunction> LuaClassFunctions();

// Argument readers shared by the library functions: each checks the type of argument `slot`
// (0-based) and reports it as "Paramter <slot + 1>".
class LuaState;
struct LuaString;
struct LuaTable;
float LuaLibraryNumber(LuaState& state, int slot);
LuaTable& LuaLibraryTable(LuaState& state, int slot);
const LuaString& LuaLibraryString(LuaState& state, int slot);
