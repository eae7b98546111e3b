// cplayer_db: the values of one local user number, kept in memory and written through to "user.twkdb"
// in the user folder.
//
// Plain values have a name; grouped values a group name and a key, addressed from scripts as
// "group.key" (split at the first dot), and "group.*" reads or replaces a whole group as a table.
// Every change that really changes a value is written at once; reads come from memory. One lock
// guards the tables and the writes, held for a whole read or write, so the interface state on the
// main thread and the main state on the step worker may use one database at the same time.
#pragma once

#include "userdata/g_data_value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class LuaState;
namespace stx {
class sql;
}

class cplayer_db {
public:
    cplayer_db();
    ~cplayer_db();
    cplayer_db(const cplayer_db&) = delete;
    cplayer_db& operator=(const cplayer_db&) = delete;

    // Opens (creating when missing) userFolder + "\user.twkdb" and loads the rows of this user
    // number. False, with nothing loaded and the failure logged, when the file cannot be opened or
    // read; the object then keeps values in memory only, and each write that fails is logged.
    // Runs before the object is shared, so it takes no lock.
    bool Open(int32_t userNumber, const std::string& userFolder);

    // Pushes exactly one value (nil when absent; a table for "group.*"); returns 1.
    int GetValue(LuaState& state, const std::string& name);
    // Sets the value from the script value at the API index and writes what changed.
    void SetValue(LuaState& state, int argumentIndex, const std::string& name);

    const std::string& Path() const { return path_; }

private:
    using Group = std::map<std::string, GDataValue>;

    // One row: deleted for nil, else updated or inserted. The caller holds the lock.
    void WriteValue(const std::string& name1, const std::string& name2, const GDataValue& value);
    void ReplaceGroup(LuaState& state, int argumentIndex, const std::string& groupName);
    void LogFailure(const std::string& what) const;

    std::mutex lock_;
    std::shared_ptr<stx::sql> database_;
    std::string path_;
    int32_t userNumber_ = 0;
    std::map<std::string, GDataValue> values_;
    std::map<std::string, Group> groups_;
};
