// The SQL wrapper over SQLite's C interface.
#include "stx/sql.h"

#include "stx/host_path.h"

#include <sqlite3.h>

namespace stx {

namespace {

const char* const noStatementError = "No statement";
const char* const noDatabaseError = "No database";

// Scenario scripts reach these connections with any statement text: nothing a statement says may
// name, create or drop another file. VACUUM reaches here as an attach of its copy (INTO's file name,
// or "" for a temporary one), so both forms are refused with ATTACH.
int refuse_other_files(void*, int action, const char* detail1, const char* detail2, const char*,
                       const char*) {
    // A denial makes sqlite3_prepare_v2 fail, so the statement never runs and run reports the
    // error.
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_PRAGMA:
        // The folders where SQLite puts its own files.
        if (detail1 && (sqlite3_stricmp(detail1, "temp_store_directory") == 0 ||
                        sqlite3_stricmp(detail1, "data_store_directory") == 0))
            return SQLITE_DENY;
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        // For a function call SQLite passes the function's name as the second detail; the first is
        // null.
        if (detail2 && sqlite3_stricmp(detail2, "load_extension") == 0) return SQLITE_DENY;
        return SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

// The authoriser above, and the limits that back it when a statement gets past it.
void confine_to_own_file(sqlite3* connection) {
    // SQLite asks the authoriser while it compiles a statement, so it has to be installed before
    // the first one is prepared.
    sqlite3_set_authorizer(connection, &refuse_other_files, nullptr);
    // With no attached databases allowed, an attach fails when it executes, even if its
    // compilation was permitted.
    sqlite3_limit(connection, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_db_config(connection, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // Defensive mode blocks SQL that can deliberately corrupt the database file, such as direct
    // writes to shadow tables.
    sqlite3_db_config(connection, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
}

} // namespace

sql::query::~query() {
    sqlite3_finalize(statement_);
}

// False at the end of the rows and on an error alike. The first call moves to the first row, since
// run hands the statement over unstepped.
bool sql::query::next_row() {
    return sqlite3_step(statement_) == SQLITE_ROW;
}

// Columns count from 0 and an SQL NULL gives a null pointer. SQLite owns the text, which lasts
// only until the next step or the end of the query, so copy it to keep it.
const char* sql::query::column_text(int column) {
    return reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
}

sql::sql(const std::string& fileName) : noConnectionError_(noDatabaseError) {
    // SQLite would open a temporary database for an empty name; returning here leaves "No
    // database" as the error for later statements.
    if (fileName.empty()) return;
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(host_path(fileName).c_str(), &handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (result == SQLITE_OK) {
        // Confined before connection_ is set, so no statement can run on an unrestricted handle.
        confine_to_own_file(handle);
        connection_ = handle;
        return;
    }
    // A failed open must not look like success to the statements that follow.
    lastError_ = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(result);
    // Kept apart from lastError_ so that run can report the reason again for each later statement.
    noConnectionError_ = lastError_;
    // A failed open can still leave a handle to close. Its message is fetched first because it
    // belongs to the handle.
    sqlite3_close(handle);
}

sql::~sql() {
    // The _v2 form lets a query that outlives its connection still finalise safely.
    if (connection_) sqlite3_close_v2(connection_);
}

std::shared_ptr<sql::query> sql::execute_next(const char* text, int& changes) {
    return run(text, nullptr, &changes);
}

std::shared_ptr<sql::query> sql::execute_next(const std::string& text, int& changes) {
    return run(text.c_str(), nullptr, &changes);
}

std::shared_ptr<sql::query> sql::execute(const char* text) {
    return run(text, nullptr, nullptr);
}

std::shared_ptr<sql::query> sql::execute_str(const std::string& text) {
    return run(text.c_str(), nullptr, nullptr);
}

std::shared_ptr<sql::query> sql::execute_bound(const std::string& text,
                                               const std::vector<parameter>& parameters, int& changes) {
    return run(text.c_str(), &parameters, &changes);
}

std::shared_ptr<sql::query> sql::execute_bound(const std::string& text,
                                               const std::vector<parameter>& parameters) {
    return run(text.c_str(), &parameters, nullptr);
}

// All the execute forms end here. A null result is no failure by itself, as statements without
// result columns also return null; an empty lastError_ tells success.
std::shared_ptr<sql::query> sql::run(const char* text, const std::vector<parameter>* parameters,
                                     int* changes) {
    if (!connection_) {
        lastError_ = noConnectionError_;
        return nullptr;
    }
    lastError_.clear();
    sqlite3_stmt* statement = nullptr;
    // Only the first statement of the text is compiled, as no tail pointer is taken: "DELETE FROM
    // a; DELETE FROM b" empties a alone.
    if (sqlite3_prepare_v2(connection_, text ? text : "", -1, &statement, nullptr) != SQLITE_OK) {
        lastError_ = sqlite3_errmsg(connection_);
        if (changes) *changes = 0;
        return nullptr;
    }
    // Empty text or a lone comment compiles without error to a null statement; null text ends here
    // too.
    if (!statement) {
        lastError_ = noStatementError;
        if (changes) *changes = 0;
        return nullptr;
    }
    // No query owns the statement yet, so it is finalised here. bind has already stored the error.
    if (parameters && !bind(statement, *parameters)) {
        sqlite3_finalize(statement);
        if (changes) *changes = 0;
        return nullptr;
    }
    // A statement with result columns is not run here: the caller's next_row calls drive it, and
    // changes is left as it was.
    if (sqlite3_column_count(statement) > 0) return std::make_shared<query>(statement);

    sqlite3_step(statement);
    // Finalising returns the error of the failed step, so the step's own result need not be
    // checked.
    if (sqlite3_finalize(statement) != SQLITE_OK) lastError_ = sqlite3_errmsg(connection_);
    // SQLite counts the rows of the latest INSERT, UPDATE or DELETE, so a CREATE TABLE still shows
    // the previous count.
    if (changes) *changes = sqlite3_changes(connection_);
    return nullptr;
}

bool sql::bind(sqlite3_stmt* statement, const std::vector<parameter>& parameters) {
    // This is the largest parameter index, not the number of marks: a statement that uses ?1 twice
    // expects one value.
    const int expected = sqlite3_bind_parameter_count(statement);
    if (static_cast<size_t>(expected) != parameters.size()) {
        lastError_ = "Statement takes " + std::to_string(expected) + " parameters, " +
                     std::to_string(parameters.size()) + " given";
        return false;
    }
    for (int index = 1; index <= expected; ++index) {
        const parameter& value = parameters[index - 1];
        int result = SQLITE_OK;
        if (const auto* integer = std::get_if<int64_t>(&value)) {
            result = sqlite3_bind_int64(statement, index, *integer);
        } else if (const auto* real = std::get_if<double>(&value)) {
            result = sqlite3_bind_double(statement, index, *real);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            // SQLITE_TRANSIENT makes SQLite copy the text, as a returned query may be stepped
            // after the parameters are gone.
            result = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
        } else {
            result = sqlite3_bind_null(statement, index);
        }
        if (result != SQLITE_OK) {
            lastError_ = sqlite3_errmsg(connection_);
            return false;
        }
    }
    return true;
}

// Doubles each single quote, so "it's" becomes "it''s"; the caller supplies the quotes around the
// literal.
std::string sql::escape(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        escaped += c;
        if (c == '\'') escaped += '\'';
    }
    return escaped;
}

} // namespace stx
