// DBExec's statement, its bound values and its rows, and the table of statements that scripts hold.
#include "bindings/script_sql.h"

#include "bindings/script_binding_helpers.h"
#include "script/clock.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

void RaiseSqlError(LuaState& state, const std::string& error) {
    state.RaiseError("Database SQL Error \"" + error + "\"");
}

// The values after the statement as its parameters, in order: nil as NULL, a whole number as an
// integer, any other number as a real, a Boolean as 0 or 1, a string as text. Anything else raises
// the argument type error naming "String".
std::vector<stx::sql::parameter> BoundParameters(LuaState& state, int textSlot) {
    std::vector<stx::sql::parameter> parameters;
    for (int slot = textSlot + 1; slot < state.FrameCount(); ++slot) {
        const int argument = slot + 1;
        const LuaValue value = state.ValueAt(argument);
        switch (value.tag) {
        case LuaTagNil:
            parameters.emplace_back(std::monostate{});
            break;
        case LuaTagBoolean:
            parameters.emplace_back(int64_t{value.IsTrue() ? 1 : 0});
            break;
        case LuaTagNumber: {
            const double number = state.ToNumber(argument);
            if (std::trunc(number) == number && std::fabs(number) < 9.0e15)
                parameters.emplace_back(static_cast<int64_t>(number));
            else
                parameters.emplace_back(number);
            break;
        }
        case LuaTagString:
            parameters.emplace_back(std::string(state.ToString(argument)));
            break;
        default:
            state.ArgTypeError(slot, slot - textSlot + 1, "String");
        }
    }
    return parameters;
}

// What one statement (or one step of a query's rows) may add to the database file.
constexpr int64_t MaxStatementGrowthBytes = 64 << 20;

int64_t PragmaValue(sqlite3* connection, const char* pragma) {
    sqlite3_stmt* statement = nullptr;
    int64_t value = -1;
    if (sqlite3_prepare_v2(connection, pragma, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

void SetMaxPageCount(sqlite3* connection, int64_t pages) {
    const std::string pragma = "PRAGMA max_page_count=" + std::to_string(pages);
    sqlite3_exec(connection, pragma.c_str(), nullptr, nullptr, nullptr);
}

// Script SQL runs inside SQLite, where the script's own time checks never run, and one statement
// can write without end (a recursive INSERT): while it lives, the statement stops at the script's
// run-time limit and may add at most MaxStatementGrowthBytes to the file. The page size and the
// connection's own page limit are read once per connection (the page size again while the file is
// empty, as it may still change then); only the page count is read per statement.
class StatementBounds {
public:
    StatementBounds(LuaState& state, stx::sql& database)
        : connection_(database.connection()), start_(LuaMillisecondClock()), limit_(state.RunTimeLimit()) {
        if (!connection_) return;
        if (limit_ != 0) sqlite3_progress_handler(connection_, 1000, &StatementBounds::Progress, this);
        stx::sql::page_limits& limits = database.limits();
        if (limits.page_size <= 0) limits.page_size = PragmaValue(connection_, "PRAGMA page_size");
        if (limits.max_pages <= 0) limits.max_pages = PragmaValue(connection_, "PRAGMA max_page_count");
        const int64_t pages = PragmaValue(connection_, "PRAGMA page_count");
        previousMaxPages_ = limits.max_pages;
        if (limits.page_size > 0 && pages >= 0 && previousMaxPages_ > 0) {
            capPages_ = pages + MaxStatementGrowthBytes / limits.page_size;
            if (capPages_ < previousMaxPages_) SetMaxPageCount(connection_, capPages_);
        }
        if (pages == 0) limits.page_size = -1;
    }
    ~StatementBounds() {
        if (!connection_) return;
        sqlite3_progress_handler(connection_, 0, nullptr, nullptr);
        if (capPages_ > 0 && capPages_ < previousMaxPages_) SetMaxPageCount(connection_, previousMaxPages_);
    }
    StatementBounds(const StatementBounds&) = delete;
    StatementBounds& operator=(const StatementBounds&) = delete;

    // The error to raise for a failed statement: the bound it ran into, or SQLite's own text.
    std::string Error(const std::string& sqliteError) const {
        if (timedOut_) return "Run time limit reached";
        if (connection_ && sqlite3_errcode(connection_) == SQLITE_FULL)
            return "Statement adds more than " + std::to_string(MaxStatementGrowthBytes >> 20) +
                   " MB to the database";
        return sqliteError;
    }
    bool HitBound() const {
        return timedOut_ || (connection_ && sqlite3_errcode(connection_) == SQLITE_FULL);
    }

private:
    static int Progress(void* context) {
        auto* self = static_cast<StatementBounds*>(context);
        if (LuaMillisecondClock() - self->start_ > self->limit_) self->timedOut_ = true;
        return self->timedOut_ ? 1 : 0;
    }

    sqlite3* connection_;
    uint32_t start_;
    uint32_t limit_;
    bool timedOut_ = false;
    int64_t previousMaxPages_ = -1;
    int64_t capPages_ = -1;
};

LuaValue NewString(LuaState& state, const char* text, size_t length) {
    return LuaValue::String(state.global->NewString(text, length));
}

// One column of the current row as a script value; nil for SQL NULL and blobs.
LuaValue ColumnValue(LuaState& state, sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        // The low 32 bits as a signed number: 2^31 and more come back negative.
        return LuaValue::Number(static_cast<float>(
            static_cast<int32_t>(static_cast<uint32_t>(sqlite3_column_int64(statement, column)))));
    case SQLITE_FLOAT:
        return LuaValue::Number(static_cast<float>(sqlite3_column_double(statement, column)));
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        const int bytes = sqlite3_column_bytes(statement, column);
        return text ? NewString(state, text, static_cast<size_t>(bytes)) : LuaValue::Nil();
    }
    default:
        return LuaValue::Nil();
    }
}

void PushRow(LuaState& state, sqlite3_stmt* statement) {
    state.PushNewTable();
    LuaTable& row = *state.ToTable(-1);
    const int columns = sqlite3_column_count(statement);
    for (int column = 0; column < columns; ++column) {
        const char* name = sqlite3_column_name(statement, column);
        if (!name) continue;
        const LuaValue value = ColumnValue(state, statement, column);
        if (!value.IsNil()) row.Set(NewString(state, name, std::string_view(name).size()), value);
    }
}

} // namespace

uint32_t ScriptQueryTable::Add(std::shared_ptr<stx::sql::query> query) {
    // Skips 0 (no query) and any word still in use after the counter wrapped.
    while (next_ == 0 || live_.contains(next_))
        ++next_;
    const uint32_t word = next_++;
    live_.emplace(word, std::move(query));
    return word;
}

stx::sql::query* ScriptQueryTable::Find(uint32_t word) const {
    const auto found = live_.find(word);
    return found == live_.end() ? nullptr : found->second.get();
}

void ScriptQueryTable::Release(uint32_t word) {
    live_.erase(word);
}

int ScriptSqlExec(LuaState& state, stx::sql* database, int textSlot, uint32_t queryTag,
                  ScriptQueryTable& queries) {
    state.CheckMinArgCount(textSlot + 1, 1);
    const char* statement = LuaCheckString(state, textSlot, 1);
    // Values to bind are read before the database is touched, so a wrong one changes nothing.
    const bool bound = state.FrameCount() > textSlot + 1;
    const std::vector<stx::sql::parameter> parameters =
        bound ? BoundParameters(state, textSlot) : std::vector<stx::sql::parameter>{};
    if (!database) RaiseSqlError(state, "No database");
    int changes = 0;
    std::shared_ptr<stx::sql::query> query;
    std::string error;
    {
        StatementBounds bounds(state, *database);
        query = bound ? database->execute_bound(statement, parameters, changes)
                      : database->execute_next(statement, changes);
        // A database that failed to open reports its open error here rather than passing for success.
        if (!database->last_error().empty()) error = bounds.Error(database->last_error());
    }
    if (!error.empty()) RaiseSqlError(state, error);
    if (query) {
        if (queryTag == 0) return state.PushNil(), 1;
        return state.Push({queryTag, queries.Add(std::move(query))}), 1;
    }
    if (changes > 0) return state.PushNumber(static_cast<float>(changes)), 1;
    return state.PushNil(), 1;
}

int ScriptSqlFetch(LuaState& state, stx::sql* database, uint32_t queryTag, const char* className,
                   ScriptQueryTable& queries) {
    if (queryTag == 0 || state.Type(1) != queryTag) state.SelfTypeError(className);
    state.CheckArgCount(1, 0);
    const uint32_t word = state.ToHandle(1);
    stx::sql::query* query = queries.Find(word);
    bool row = false;
    std::string error;
    if (query && database && database->connection() == sqlite3_db_handle(query->statement())) {
        StatementBounds bounds(state, *database);
        row = query->next_row();
        if (!row && bounds.HitBound()) error = bounds.Error("");
    }
    if (!error.empty()) {
        queries.Release(word);
        RaiseSqlError(state, error);
    }
    if (!row) {
        // Done (or failed): the statement goes now, and every later Fetch gives nil again.
        queries.Release(word);
        return state.PushNil(), 1;
    }
    PushRow(state, query->statement());
    return 1;
}

int ScriptSqlQueryGet(LuaState& state, const char* className, int (*fetch)(LuaState*)) {
    const char* key = state.ToString(2);
    if (std::string_view(key) != "Fetch") state.NoMemberError(className, key);
    return state.PushCFunction(fetch), 1;
}
