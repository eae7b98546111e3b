// DBExec and the class DBQuery of the main state, over the gameplay database.
#include "core/script_database.h"

#include "bindings/script_class_lookup.h"
#include "core/engine_globals.h"
#include "script/global_state.h"
#include "script/state.h"

// Gives scripts SQL over the gameplay database by handing its work to the shared ScriptSql
// functions. DBExec and Fetch both pass the same script_queries table, which links a query object
// held by a script to its statement between calls, and both look up the class tag by name on each
// call.
constinit EngineGlobal<ScriptQueryTable> script_queries;

namespace {

constexpr const char* queryClassName = "DBQuery";

} // namespace

int DBExec(LuaState* state) {
    return ScriptSqlExec(*state, engine_core->gameplayDatabase.get(), 0,
                         FindScriptClassTag(*state, queryClassName), *script_queries);
}

int LuaDBQueryGet(LuaState* state) {
    return ScriptSqlQueryGet(*state, queryClassName, &LuaDBQueryFetch);
}

int LuaDBQueryFetch(LuaState* state) {
    return ScriptSqlFetch(*state, engine_core->gameplayDatabase.get(),
                          FindScriptClassTag(*state, queryClassName), queryClassName, *script_queries);
}

uint32_t RegisterDBQueryClass(LuaState& state) {
    LuaUserType& type = state.global->UserTypes().Register(queryClassName);
    type.get = &LuaDBQueryGet;
    // Class tags start at LuaTagFirstClass, so a type with index 2 gets LuaTagFirstClass + 2.
    return LuaTagFirstClass + type.index;
}
