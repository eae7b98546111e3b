// The built-in library's installation: four global functions and five read-only tables.
#include "script/library.h"

#include "script/global_state.h"
#include "script/library_registry.h"
#include "script/state.h"

namespace {

void Register(LuaState& state, LuaTable& table, std::span<const LuaLibraryFunction> functions) {
    LuaGlobalState& g = *state.global;
    for (const LuaLibraryFunction& f : functions)
        table.Set(LuaValue::String(g.NewStringFromText(f.name)),
                  LuaValue::CFunction(g.InternCFunction(f.function)));
}

void RegisterTable(LuaState& state, const char* name, std::span<const LuaLibraryFunction> functions) {
    LuaTable& table = state.global->NewTable();
    // Stored before it is filled, so the new table is reachable from the globals at once.
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)),
                        LuaValue::Table(table.index));
    Register(state, table, functions);
    table.readOnly = 1;
}

} // namespace

float LuaLibraryNumber(LuaState& state, int slot) {
    LuaValue value = state.ValueAt(slot + 1);
    if (!value.IsNumber()) state.ArgTypeError(slot, slot + 1, "Number");
    return value.AsNumber();
}

LuaTable& LuaLibraryTable(LuaState& state, int slot) {
    LuaValue value = state.ValueAt(slot + 1);
    if (!value.IsTable()) state.ArgTypeError(slot, slot + 1, "Table");
    return *state.global->Table(value.payload);
}

const LuaString& LuaLibraryString(LuaState& state, int slot) {
    LuaValue value = state.ValueAt(slot + 1);
    if (!value.IsString()) state.ArgTypeError(slot, slot + 1, "String");
    return *state.global->String(value.payload);
}

void LuaOpenLibrary(LuaState& state) {
    Register(state, state.Globals(), LuaBaseFunctions());
    RegisterTable(state, "math", LuaMathFunctions());
    RegisterTable(state, "number", LuaNumberFunctions());
    RegisterTable(state, "string", LuaStringFunctions());
    RegisterTable(state, "table", LuaTableFunctions());
    RegisterTable(state, "class", LuaClassFunctions());
}
