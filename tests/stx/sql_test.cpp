// The SQL wrapper: statements, queries, error texts, bound parameters and failed opens.
#include "stx/sql.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

// Runs the wrapper against real SQLite files made inside a temporary folder that lasts for one
// test. A statement hands back a query object when it has result columns and null otherwise, so
// null alone does not mean failure: the tests read last_error to tell the two apart. The changes
// argument is preset to an impossible value to show whether a call wrote it. Here column_values
// steps a query to its end and collects the first column, and select_x uses it to read table t
// back after other statements have run.
std::vector<std::string> column_values(stx::sql::query& query) {
    std::vector<std::string> values;
    while (query.next_row()) {
        // SQL NULL arrives as a null pointer, which must not reach std::string, hence the
        // placeholder. The text is copied before the next step, because SQLite may drop a row's
        // text once the statement moves on.
        const char* text = query.column_text(0);
        values.push_back(text ? text : "<null>");
    }
    return values;
}

std::vector<std::string> select_x(stx::sql& db) {
    // The rowid order is the insertion order here, so the expected lists can be written down in
    // the order of the inserts.
    const auto query = db.execute("SELECT x FROM t ORDER BY rowid");
    EXPECT_TRUE(query) << db.last_error();
    // A failed select has already been recorded by the check above; the empty list merely avoids
    // dereferencing null.
    return query ? column_values(*query) : std::vector<std::string>{};
}

TEST(Sql, StatementsWithoutResultColumnsRunOnceAndReportTheirChanges) {
    test::ScopedTempFolder folder;
    stx::sql db("test.twkdb");
    ASSERT_NE(db.connection(), nullptr);
    // Starting at -1 makes the 0 expected below proof that the call wrote the count.
    int changes = -1;
    EXPECT_EQ(db.execute_next("CREATE TABLE IF NOT EXISTS t(x)", changes), nullptr);
    EXPECT_EQ(db.last_error(), "");
    EXPECT_EQ(changes, 0);

    // Only the first statement of the text runs.
    EXPECT_EQ(db.execute_next("INSERT INTO t VALUES(1); INSERT INTO t VALUES(2)", changes), nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(select_x(db), (std::vector<std::string>{"1"}));

    db.execute_str("INSERT INTO t VALUES(NULL)");
    EXPECT_EQ(db.execute_next(std::string("UPDATE t SET x = 5"), changes), nullptr);
    // The UPDATE has no WHERE, so it touches both rows: the 1 and the NULL.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(std::filesystem::exists("test.twkdb"));
}

TEST(Sql, QueriesComeBackUnsteppedAndReadAsText) {
    test::ScopedTempFolder folder;
    stx::sql db("test.twkdb");
    db.execute("CREATE TABLE t(x)");
    db.execute("INSERT INTO t VALUES('a')");
    db.execute("INSERT INTO t VALUES(NULL)");
    db.execute("INSERT INTO t VALUES(2.5)");

    int changes = -7;
    // No row matches, yet the statement has a result column, so a query object comes back.
    // Non-null means there are columns to read, not that there are rows.
    const auto empty = db.execute_next("SELECT x FROM t WHERE 0", changes);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(changes, -7) << "a query does not write the count";
    EXPECT_EQ(sqlite3_step(empty->statement()), SQLITE_DONE);

    const auto rows = db.execute("SELECT x FROM t ORDER BY rowid");
    ASSERT_NE(rows, nullptr);
    // The first row is still there to be read, so execute did not consume it. The real number 2.5
    // is converted to text on the way out.
    EXPECT_EQ(column_values(*rows), (std::vector<std::string>{"a", "<null>", "2.5"}));
}

TEST(Sql, FailedStatementsLeaveTheirErrorText) {
    struct Row {
        const char* text;
        const char* error;
    };
    const Row cases[] = {
        {"", "No statement"},
        {"   ", "No statement"},
        {"-- only a comment", "No statement"},
        {"SELEC 1", "near \"SELEC\": syntax error"},
        {"SELECT * FROM missing", "no such table: missing"},
        {"INSERT INTO t VALUES(1, 2)", "table t has 1 columns but 2 values were supplied"},
    };
    test::ScopedTempFolder folder;
    stx::sql db("test.twkdb");
    // UNIQUE does not matter for the table of cases; it is there for the stepping failure at the
    // end.
    db.execute("CREATE TABLE t(x UNIQUE)");
    for (const Row& row : cases) {
        // A failed statement writes 0 over this -1, unlike a query, which leaves the count alone.
        int changes = -1;
        EXPECT_EQ(db.execute_next(row.text, changes), nullptr) << row.text;
        EXPECT_EQ(db.last_error(), row.error) << row.text;
        EXPECT_EQ(changes, 0) << row.text;
        // Clearing the text between rows also keeps one row's error from passing for the next
        // one's.
        db.execute("SELECT 1");
        EXPECT_EQ(db.last_error(), "") << "a successful statement clears the error";
    }
    // A failure while stepping (not while preparing) is kept as well.
    db.execute("INSERT INTO t VALUES(1)");
    // The repeated insert prepares without trouble; the constraint is only tested when the row is
    // written.
    db.execute("INSERT INTO t VALUES(1)");
    EXPECT_EQ(db.last_error(), "UNIQUE constraint failed: t.x");
}

TEST(Sql, BoundParametersCarryIntegersRealsTextsAndNull) {
    test::ScopedTempFolder folder;
    stx::sql db("test.twkdb");
    // SQLite gives a column declared as none numeric affinity. The 0.5 stays real, and the text
    // value stays text because it does not look like a number.
    db.execute("CREATE TABLE t(id int, name text, value none)");
    // Pasted into the SQL, this would close the literal and drop the table. Bound as a parameter
    // it is plain data, and the later selects need the table to be there still.
    const std::string hostile = "x'); DROP TABLE t; --";
    // The integers and strings are spelled with their exact types so that each value picks the
    // intended alternative of the parameter; std::monostate is bound as SQL NULL.
    const std::vector<stx::sql::parameter> rows[] = {
        {int64_t{1}, std::string("plain"), 0.5},
        {int64_t{2}, hostile, std::string("it's")},
        {int64_t{3}, std::string("none"), std::monostate{}},
    };
    for (const auto& row : rows) {
        int changes = 0;
        EXPECT_EQ(db.execute_bound("INSERT INTO t VALUES(?, ?, ?)", row, changes), nullptr);
        EXPECT_EQ(db.last_error(), "");
        EXPECT_EQ(changes, 1);
    }
    // A numbered parameter is counted like a plain one, so one value is right. Ids 2 and 3 match,
    // in that order.
    const auto query =
        db.execute_bound("SELECT name, value, typeof(value) FROM t WHERE id >= ?1 ORDER BY id", {int64_t{2}});
    ASSERT_NE(query, nullptr) << db.last_error();
    ASSERT_TRUE(query->next_row());
    EXPECT_STREQ(query->column_text(0), hostile.c_str());
    EXPECT_STREQ(query->column_text(1), "it's");
    ASSERT_TRUE(query->next_row());
    EXPECT_EQ(query->column_text(1), nullptr);
    // The typeof column confirms a stored NULL, which a null text pointer alone would not prove.
    EXPECT_STREQ(query->column_text(2), "null");
    EXPECT_FALSE(query->next_row());

    const auto real = db.execute_bound("SELECT typeof(value), value FROM t WHERE id = ?", {int64_t{1}});
    ASSERT_TRUE(real && real->next_row());
    EXPECT_STREQ(real->column_text(0), "real");
    // 0.5 has an exact binary form, so the comparison needs no tolerance.
    EXPECT_EQ(sqlite3_column_double(real->statement(), 1), 0.5);
}

TEST(Sql, AWrongNumberOfParametersIsAnError) {
    test::ScopedTempFolder folder;
    stx::sql db("test.twkdb");
    db.execute("CREATE TABLE t(x)");
    int changes = -1;
    // SQLite itself treats an unbound parameter as NULL and would insert a row; the wrapper
    // compares the counts first, and the empty table at the end shows that neither statement ran.
    EXPECT_EQ(db.execute_bound("INSERT INTO t VALUES(?)", {}, changes), nullptr);
    EXPECT_EQ(db.last_error(), "Statement takes 1 parameters, 0 given");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(db.execute_bound("INSERT INTO t VALUES(1)", {int64_t{1}}), nullptr);
    EXPECT_EQ(db.last_error(), "Statement takes 0 parameters, 1 given");
    EXPECT_TRUE(select_x(db).empty());
}

TEST(Sql, WithoutAConnectionEveryStatementReportsAnError) {
    test::ScopedTempFolder folder;
    stx::sql unnamed("");
    EXPECT_EQ(unnamed.connection(), nullptr);
    EXPECT_EQ(unnamed.last_error(), "");
    int changes = -1;
    EXPECT_EQ(unnamed.execute_next("SELECT 1", changes), nullptr);
    // With no connection the count is left untouched, whereas a statement that fails on an open
    // database sets it to 0.
    EXPECT_EQ(changes, -1);
    EXPECT_EQ(unnamed.last_error(), "No database");

    // A folder where the file should be cannot be opened as a database.
    std::filesystem::create_directory("folder.twkdb");
    stx::sql failed("folder.twkdb");
    EXPECT_EQ(failed.connection(), nullptr);
    EXPECT_EQ(failed.last_error(), "unable to open database file");
    EXPECT_EQ(failed.execute_bound("SELECT ?", {int64_t{1}}), nullptr);
    // The reason the open failed is kept for later statements instead of giving way to the general
    // text seen above.
    EXPECT_EQ(failed.last_error(), "unable to open database file");
}

TEST(Sql, AFileThatIsNotADatabaseFailsAtItsFirstStatement) {
    test::ScopedTempFolder folder;
    test::WriteFile("notes.twkdb", std::string(4096, 'x'));
    stx::sql db("notes.twkdb");
    // SQLite does not read the header when it opens a file, so the bad content shows up at the
    // first statement that needs it.
    EXPECT_EQ(db.execute("SELECT * FROM sqlite_master"), nullptr);
    EXPECT_EQ(db.last_error(), "file is not a database");
}

TEST(Sql, OpensThroughTheEnginePathRules) {
    test::ScopedTempFolder folder;
    std::filesystem::create_directory("User");
    { stx::sql("User/Gameplay.twkdb").execute("CREATE TABLE t(x)"); }
    // The slashes and the letter case differ from the name used above. A new file would hold no
    // table t, so the select succeeds only if both names lead to the same file.
    stx::sql db("user\\GAMEPLAY.twkdb");
    EXPECT_NE(db.execute("SELECT x FROM t"), nullptr) << db.last_error();
}

TEST(Sql, AQueryMayOutliveItsConnection) {
    test::ScopedTempFolder folder;
    std::shared_ptr<stx::sql::query> query;
    {
        stx::sql db("test.twkdb");
        query = db.execute("SELECT 1");
    }
    // The connection object is gone by now; the query alone must keep what it needs to step and to
    // read text.
    ASSERT_NE(query, nullptr);
    EXPECT_TRUE(query->next_row());
    EXPECT_STREQ(query->column_text(0), "1");
}

TEST(Sql, EscapeDoublesSingleQuotes) {
    // Quotes that are already doubled get no special treatment: the three in the fourth case
    // become six.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"plain", "plain"}, {"it's", "it''s"}, {"a'b''c", "a''b''''c"}, {"'", "''"}};
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(stx::sql::escape(text), escaped) << text;
}

} // namespace
