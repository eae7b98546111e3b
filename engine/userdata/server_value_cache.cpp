// Reading values from the server value cache.
#include "userdata/server_value_cache.h"

#include "script/state.h"
#include "stx/sql.h"
#include "userdata/g_data_value.h"
#include "userdata/stored_data_value.h"

#include <sqlite3.h>

constinit EngineGlobal<server_value_cache> server_values;

server_value_cache::server_value_cache(const std::string& path)
    : database_(std::make_unique<stx::sql>(path)) {
    database_->execute("create table if not exists data ( name text, value none, primary key (name))");
}

// Defined here, where stx::sql is complete, because the unique_ptr must delete it and the header
// only declares it.
server_value_cache::~server_value_cache() = default;

int server_value_cache::ReadServerValue(LuaState& state, const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    // The name is bound, not spliced into the SQL, so quotes in it cannot change the query.
    const auto row = database_->execute_bound("select value from data where name = ?", {name});
    if (!row || !database_->last_error().empty()) return 0;
    const int stepped = sqlite3_step(row->statement());
    // The name is the primary key, so one step decides: a row, SQLITE_DONE for not cached, or an
    // error.
    if (stepped == SQLITE_ROW) {
        PushDataValue(state, ReadStoredValue(row->statement(), 0));
        return 1;
    }
    if (stepped != SQLITE_DONE) return 0;
    state.PushNil();
    return 1;
}
