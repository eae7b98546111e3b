// The class DBQuery of the interface state: the statements that DBExec gives, over the interface
// database.
#pragma once

class LuaState;

// Get handler of DBQuery: "Fetch" (a number key as its text) gives LuaInterfaceDBQueryFetch; any
// other key raises the no-member error of "DBQuery".
int LuaInterfaceDBQueryGet(LuaState* state);
// query:Fetch(): the next row as a table keyed by column name, nil after the last row.
int LuaInterfaceDBQueryFetch(LuaState* state);
