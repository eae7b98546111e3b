// The SQL wrapper: one SQLite connection that runs one statement per call and keeps the last error text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace stx {

// Nothing here throws or logs: a failure shows as an empty result with a non-empty last_error().
// One thread at a time per connection; no lock is taken here.
class sql {
public:
    // A prepared statement with result columns, not yet stepped. Callers step it with sqlite3_step
    // (or next_row) and read columns with the sqlite3_column_* functions.
    class query {
    public:
        explicit query(sqlite3_stmt* statement) : statement_(statement) {}
        ~query();
        query(const query&) = delete;
        query& operator=(const query&) = delete;

        sqlite3_stmt* statement() const { return statement_; }
        // Steps once; true when a row is ready, false at the end or on an error.
        bool next_row();
        // The column of the current row as UTF-8 text; null for SQL NULL. Valid until the statement
        // moves on.
        const char* column_text(int column);

    private:
        sqlite3_stmt* statement_;
    };

    // A value bound to a statement parameter: SQL NULL, integer, real or text.
    using parameter = std::variant<std::monostate, int64_t, double, std::string>;

    // An empty name opens nothing. Otherwise the file is opened for reading and writing and created
    // when missing; when that fails there is no connection and last_error() says why. A connection
    // reaches no other file: ATTACH, DETACH and VACUUM (also VACUUM INTO) are refused with an error,
    // as are the pragmas that move SQLite's own files and extension loading.
    explicit sql(const std::string& fileName);
    ~sql();
    sql(const sql&) = delete;
    sql& operator=(const sql&) = delete;

    // Runs the first statement of text (the rest is ignored). A statement with result columns comes
    // back unstepped as a query and changes is not written; any other statement is stepped once and
    // finalised, changes receiving the rows it changed. Failures give an empty result and set
    // last_error(), also when there is no connection.
    std::shared_ptr<query> execute_next(const char* text, int& changes);
    std::shared_ptr<query> execute_next(const std::string& text, int& changes);
    std::shared_ptr<query> execute(const char* text);
    std::shared_ptr<query> execute_str(const std::string& text);

    // As execute_next, with parameters bound in order to the statement's parameters (?, ?N, :name);
    // their number must equal the statement's parameter count. Values from outside go through here
    // rather than being pasted into the text.
    std::shared_ptr<query> execute_bound(const std::string& text, const std::vector<parameter>& parameters,
                                         int& changes);
    std::shared_ptr<query> execute_bound(const std::string& text, const std::vector<parameter>& parameters);

    // Every single quote doubled, for text that must stand inside a quoted SQL literal.
    static std::string escape(const std::string& text);

    sqlite3* connection() const { return connection_; }

    // What those that bound a statement's growth read once per connection: the page size and the
    // page limit the connection had before any bound; -1 until read.
    struct page_limits {
        int64_t page_size = -1;
        int64_t max_pages = -1;
    };
    page_limits& limits() { return limits_; }
    // The error text of the last statement; empty after a successful one.
    const std::string& last_error() const { return lastError_; }

private:
    std::shared_ptr<query> run(const char* text, const std::vector<parameter>* parameters, int* changes);
    bool bind(sqlite3_stmt* statement, const std::vector<parameter>& parameters);

    sqlite3* connection_ = nullptr;
    std::string lastError_;
    // What every statement reports when there is no connection.
    std::string noConnectionError_;
    page_limits limits_;
};

} // namespace stx
