// The server value cache: named values in "VEZADA\Remote\server.twkdb" of the working folder, which
// scripts read through Server_GetValue; nothing in the engine writes rows into it.
#pragma once

#include "base/engine_global.h"

#include <memory>
#include <mutex>
#include <string>

class LuaState;
namespace stx {
class sql;
}

class server_value_cache {
public:
    // Opens the file and creates its table when missing. A missing folder leaves the cache without
    // a database: every read then reports the error by giving no result.
    explicit server_value_cache(const std::string& path = "VEZADA\\Remote\\server.twkdb");
    ~server_value_cache();
    server_value_cache(const server_value_cache&) = delete;
    server_value_cache& operator=(const server_value_cache&) = delete;

    // Pushes the cached value of the name, or nil when it is not cached, and returns 1; pushes
    // nothing and returns 0 when the database reports an error. Holds the lock for the query and
    // the push.
    int ReadServerValue(LuaState& state, const std::string& name);

private:
    std::mutex lock_;
    std::unique_ptr<stx::sql> database_;
};

// Open from library load to library unload (built with the engine globals).
extern EngineGlobal<server_value_cache> server_values;
