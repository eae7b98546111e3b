// What DBExec and the class DBQuery do in any script state: run one statement of a script on a
// database, hand out its rows, and keep the statements that scripts hold.
#pragma once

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

// DBExec with the statement text in slot `textSlot` (shown as argument 1): runs the first statement
// of the text on the database; values after the text are bound to the statement's parameters in
// order (nil as NULL, a whole number as an integer, another number as a real, a Boolean as 0 or 1, a
// string as text; anything else raises the argument type error naming "String"), so received names
// never need pasting into SQL text. Raises "Database SQL Error \"<error>\"" when the database reports
// an error, also when it could not be opened ("No database" without one). Pushes a value of the
// class tag for a statement with result columns, else the number of changed rows, or nil when none
// changed.
int ScriptSqlExec(LuaState& state, stx::sql* database, int textSlot, uint32_t queryTag,
                  ScriptQueryTable& queries);
// query:Fetch() on a value of the class: the next row as a table keyed by column name (integers as
// their low 32 bits, reals narrowed to floats, texts as strings; NULL and blobs give no entry), or nil
// after the last row. The statement is released when it reports no further row, and when it is not
// the database's (the database was replaced since).
int ScriptSqlFetch(LuaState& state, stx::sql* database, uint32_t queryTag, const char* className,
                   ScriptQueryTable& queries);
// Get operation of the class: "Fetch" (a number key as its text) gives the fetch function; any other
// key raises the no-member error.
int ScriptSqlQueryGet(LuaState& state, const char* className, int (*fetch)(LuaState*));
