// The library's table table: counting, copying, iteration, marks and unpacking.
#include "script/global_state.h"
#include "script/library.h"
#include "script/library_registry.h"
#include "script/state.h"

namespace {

// Offers scripts operations on whole tables, each starting with a type check of its argument
// through LuaLibraryTable. Both unpacking and script iteration walk a table with LuaTable::Next,
// which moves a key on to the following entry. For script loops, Pair only hands out the starting
// values and LuaTablePairNext does each step.
constexpr int maxUnpacked = 18;

int Is(LuaState* state) {
    state->CheckArgCount(1, 1);
    state->PushBoolean(state->IsTable(1));
    return 1;
}

int Count(LuaState* state) {
    state->CheckArgCount(1, 1);
    state->PushNumber(static_cast<float>(LuaLibraryTable(*state, 0).Count()));
    return 1;
}

int Copy(LuaState* state) {
    state->CheckArgCount(1, 1);
    // Called just for its type check; CopyTable then works on the stack slot, counted from 1.
    LuaLibraryTable(*state, 0);
    state->CopyTable(1);
    return 1;
}

int Pair(LuaState* state) {
    state->CheckArgCount(1, 1);
    LuaLibraryTable(*state, 0);
    // The three results are what a generic for loop expects: iterator, table and starting key, nil
    // meaning before the first entry.
    state->PushCFunction(LuaTablePairNext);
    state->PushValue(1);
    state->PushNil();
    return 3;
}

int MarkReadOnly(LuaState* state) {
    state->CheckArgCount(1, 1);
    LuaLibraryTable(*state, 0).readOnly = 1;
    return 0;
}

int MarkStrict(LuaState* state) {
    state->CheckArgCount(1, 1);
    LuaLibraryTable(*state, 0).strict = 1;
    return 0;
}

int Unpack(LuaState* state) {
    state->CheckArgCount(1, 1);
    const LuaTable& table = LuaLibraryTable(*state, 0);
    LuaValue key, value;
    int count = 0;
    // The limit is tested first, so at most 18 values are pushed; they come in the order of Next,
    // without their keys.
    while (count < maxUnpacked && table.Next(key, value)) {
        state->Push(value);
        ++count;
    }
    return count;
}

constexpr LuaLibraryFunction functions[] = {
    {"is", Is},
    {"count", Count},
    {"countitems", Count},
    {"copy", Copy},
    {"pair", Pair},
    {"markreadonly", MarkReadOnly},
    {"markstrick", MarkStrict},
    {"unpack", Unpack},
};

} // namespace

int LuaTablePairNext(LuaState* state) {
    LuaTable& table = LuaLibraryTable(*state, 0);
    LuaValue key = state->ValueAt(2), value;
    // Returning no results gives the loop a nil key, which ends it.
    if (!table.Next(key, value)) return 0;
    state->Push(key);
    state->Push(value);
    return 2;
}

std::span<const LuaLibraryFunction> LuaTableFunctions() {
    return functions;
}
