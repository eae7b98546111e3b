// The database functions of the main script state: DBExec and the class DBQuery with its Fetch.
#pragma once

#include "base/engine_global.h"
#include "bindings/script_sql.h"

#include <cstdint>

class LuaState;

// Built and destroyed with the other engine globals (engine_globals.h).
extern EngineGlobal<ScriptQueryTable> script_queries;

// DBExec (sql: String, values...): ScriptSqlExec on the gameplay database (values after the text
// bound to the statement's parameters in order).
int DBExec(LuaState* state);
// Get operation of DBQuery: "Fetch" gives LuaDBQueryFetch; any other key raises the no-member error.
int LuaDBQueryGet(LuaState* state);
// query:Fetch(): the next row as a table keyed by column name, or nil after the last row. The
// statement is released when it reports no further row.
int LuaDBQueryFetch(LuaState* state);

uint32_t RegisterDBQueryClass(LuaState& state);
