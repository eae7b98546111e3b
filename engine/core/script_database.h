// The database functions of the main script state: DBExec and the class DBQuery with its Fetch.
#pragma once

#include "base/engine_global.h"
#include "stx/sql.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

class LuaState;

// The statements that scripts hold as DBQuery values, by the word their values carry. A word is
// never reused while its statement lives, and a released word names nothing, so a script that
// keeps a finished query gets nil from Fetch rather than a dangling statement.
class ScriptQueryTable {
public:
    uint32_t Add(std::shared_ptr<stx::sql::query> query);
    stx::sql::query* Find(uint32_t word) const;
    void Release(uint32_t word);
    void Clear() { live_.clear(); }
    size_t Size() const { return live_.size(); }

private:
    std::unordered_map<uint32_t, std::shared_ptr<stx::sql::query>> live_; // lookup only, never iterated
    uint32_t next_ = 1;
};

// Built and destroyed with the other engine globals (engine_globals.h).
extern EngineGlobal<ScriptQueryTable> script_queries;

// DBExec (sql: String, values...): runs the first statement of the text on the gameplay database;
// with values after the text they are bound to the statement's parameters in order (their count
// must match), so received names never need pasting into SQL text. Raises
// "Database SQL Error \"<error>\"" when the database reports an error, also when it could not be
// opened. Gives a DBQuery for a statement with result columns, else the number of changed rows, or
// nil when none changed.
int DBExec(LuaState* state);
// Get operation of DBQuery: "Fetch" gives LuaDBQueryFetch; any other key raises the no-member error.
int LuaDBQueryGet(LuaState* state);
// query:Fetch(): the next row as a table keyed by column name, or nil after the last row. The
// statement is released when it reports no further row.
int LuaDBQueryFetch(LuaState* state);

uint32_t RegisterDBQueryClass(LuaState& state);
