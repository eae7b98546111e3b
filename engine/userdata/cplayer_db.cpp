// The user database: loading a user's rows, reading and changing values from scripts, writing rows.
#include "userdata/cplayer_db.h"

#include "base/engine_log.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/sql.h"
#include "userdata/stored_data_value.h"

#include <sqlite3.h>

namespace {

// A script name split at its first dot: "name" is plain, "group.key" grouped (the key may hold
// further dots), and the key "*" stands for the whole group.
struct ValueName {
    bool grouped = false;
    std::string group; // the plain name when not grouped
    std::string key;
};

ValueName SplitName(const std::string& name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) return {false, name, std::string()};
    return {true, name.substr(0, dot), name.substr(dot + 1)};
}

const GDataValue nilValue;

const GDataValue& ValueIn(const std::map<std::string, GDataValue>& values, const std::string& key) {
    const auto found = values.find(key);
    return found == values.end() ? nilValue : found->second;
}

// A table key as the group stores it: a string as it is, a number as scripts write numbers
// ("%.5g"), any other key as the empty text. The key itself is left as it is.
std::string KeyText(const LuaGlobalState& global, LuaValue key) {
    if (key.IsString()) {
        const LuaString& text = *global.String(key.payload);
        return std::string(text.Text(), text.length);
    }
    if (key.IsNumber()) {
        char buffer[LuaApiNumberBufferSize];
        return std::string(buffer, LuaFormatNumberForApi(key.AsNumber(), buffer));
    }
    return std::string();
}

} // namespace

cplayer_db::cplayer_db() = default;
cplayer_db::~cplayer_db() = default;

bool cplayer_db::Open(int32_t userNumber, const std::string& userFolder) {
    userNumber_ = userNumber;
    path_ = userFolder + "\\user.twkdb";
    database_ = std::make_shared<stx::sql>(path_);
    database_->execute(
        "create table if not exists user_data ( user_id int, name1 text, name2 text, value none)");
    const auto rows = database_->execute_bound("select name1, name2, value from user_data where user_id = ?",
                                               {static_cast<int64_t>(userNumber)});
    if (!rows || !database_->last_error().empty()) {
        LogFailure("cannot be opened for user " + std::to_string(userNumber) + ": " +
                   database_->last_error() + "; values are kept in memory only");
        return false;
    }
    sqlite3_stmt* statement = rows->statement();
    int stepped;
    while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) {
        const std::string name1 = ReadStoredText(statement, 0);
        const std::string name2 = ReadStoredText(statement, 1);
        GDataValue value = ReadStoredValue(statement, 2);
        if (name2.empty())
            values_[name1] = std::move(value);
        else
            groups_[name1][name2] = std::move(value);
    }
    if (stepped != SQLITE_DONE) {
        // Half a user's values would make later group replacements delete rows they never saw.
        values_.clear();
        groups_.clear();
        LogFailure("cannot be read for user " + std::to_string(userNumber) + ": " +
                   sqlite3_errmsg(database_->connection()) + "; values are kept in memory only");
        return false;
    }
    return true;
}

int cplayer_db::GetValue(LuaState& state, const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    const ValueName split = SplitName(name);
    if (!split.grouped) {
        PushDataValue(state, ValueIn(values_, split.group));
        return 1;
    }
    const auto group = groups_.find(split.group);
    if (group == groups_.end()) {
        state.PushNil();
        return 1;
    }
    if (split.key != "*") {
        PushDataValue(state, ValueIn(group->second, split.key));
        return 1;
    }
    if (group->second.empty()) {
        state.PushNil();
        return 1;
    }
    state.PushNewTable();
    LuaGlobalState& global = *state.global;
    LuaTable& table = *state.ToTable(-1);
    for (const auto& [key, value] : group->second) {
        if (value.kind != GDataValue::Nil)
            table.Set(LuaValue::String(global.NewString(key.data(), key.size())),
                      ScriptValueOf(global, value));
    }
    return 1;
}

void cplayer_db::SetValue(LuaState& state, int argumentIndex, const std::string& name) {
    std::lock_guard<std::mutex> guard(lock_);
    const ValueName split = SplitName(name);
    if (split.grouped && split.key == "*") {
        if (state.IsTable(argumentIndex)) {
            ReplaceGroup(state, argumentIndex, split.group);
            return;
        }
        // Every existing key takes the value; none is added, and an absent group stays absent.
        const auto group = groups_.find(split.group);
        if (group == groups_.end()) return;
        const GDataValue value = ReadDataValue(state, argumentIndex);
        for (auto& [key, stored] : group->second) {
            if (stored == value) continue;
            WriteValue(split.group, key, value);
            stored = value;
        }
        return;
    }
    const GDataValue value = ReadDataValue(state, argumentIndex);
    std::map<std::string, GDataValue>& values = split.grouped ? groups_[split.group] : values_;
    const std::string& key = split.grouped ? split.key : split.group;
    const auto found = values.find(key);
    if ((found == values.end() ? nilValue : found->second) == value) {
        // Nothing changes; an empty group made by the lookup above is dropped again.
        if (split.grouped && values.empty()) groups_.erase(split.group);
        return;
    }
    WriteValue(split.grouped ? split.group : key, split.grouped ? key : std::string(), value);
    values[key] = value;
}

void cplayer_db::ReplaceGroup(LuaState& state, int argumentIndex, const std::string& groupName) {
    Group& group = groups_[groupName];
    Group old = std::move(group);
    group.clear();
    const LuaGlobalState& global = *state.global;
    const LuaTable& table = *state.ToTable(argumentIndex);
    LuaValue key, field;
    while (table.Next(key, field)) {
        const std::string text = KeyText(global, key);
        const GDataValue value = DataValueOf(global, field);
        // Two table keys with the same text (1 and "1") write in turn; each compares with what
        // the previous one left.
        const auto already = group.find(text);
        const GDataValue& previous = already != group.end() ? already->second : ValueIn(old, text);
        if (previous != value) WriteValue(groupName, text, value);
        old.erase(text);
        group[text] = value;
    }
    for (const auto& [gone, value] : old) {
        if (value.kind != GDataValue::Nil) WriteValue(groupName, gone, GDataValue());
    }
}

void cplayer_db::WriteValue(const std::string& name1, const std::string& name2, const GDataValue& value) {
    if (!database_) return;
    const int64_t user = userNumber_;
    int changes = 0;
    if (value.kind == GDataValue::Nil) {
        database_->execute_bound("delete from user_data where user_id = ? and name1 = ? and name2 = ?",
                                 {user, name1, name2}, changes);
    } else {
        const stx::sql::parameter stored = StoredValueParameter(value);
        database_->execute_bound(
            "update user_data set value = ? where user_id = ? and name1 = ? and name2 = ?",
            {stored, user, name1, name2}, changes);
        if (database_->last_error().empty() && changes == 0)
            database_->execute_bound(
                "insert into user_data (user_id, name1, name2, value) values (?, ?, ?, ?)",
                {user, name1, name2, stored}, changes);
    }
    if (!database_->last_error().empty())
        LogFailure("could not write \"" + (name2.empty() ? name1 : name1 + "." + name2) +
                   "\": " + database_->last_error());
}

void cplayer_db::LogFailure(const std::string& what) const {
    RunLoggingSafely([&] { engine_log << "User database " << path_ << " " << what << std::endl; });
}
