// DBExec and DBQuery on a real SQLite file: results, rows, errors and the statements scripts hold.
#include "core/engine_globals.h"
#include "core/script_database.h"
#include "script/clock.h"
#include "script/state.h"
#include "script_fixture.h"

#include <filesystem>

namespace {

// Runs SQL from script text through DBExec against a real database file and checks what comes back
// to the script. SetUp registers the query class and DBExec, opens the connection and fills a
// table of three units whose values cover the edge cases of reading. A statement with rows gives
// the script a query value, and Fetch turns its rows into tables; the open statements themselves
// are kept in script_queries. Scripts hand results to the tests through declared globals such as
// row. TearDown empties script_queries before it drops the connection, because SQLite statements
// have to be finished before their connection can close.
class ScriptDatabaseTest : public test::EngineScriptFixture {
protected:
    void SetUp() override {
        EngineScriptFixture::SetUp();
        RegisterDBQueryClass(state);
        state.RegisterGlobalFunction("DBExec", &DBExec);
        engine_core->gameplayDatabase = std::make_shared<stx::sql>("Gameplay.twkdb");
        ASSERT_TRUE(Run("DBExec('CREATE TABLE units(name TEXT, hp INTEGER, speed REAL, note BLOB)')"));
        ASSERT_TRUE(Run("DBExec(\"INSERT INTO units VALUES('Knight', 100, 2.5, NULL)\")"));
        // 2147483648 is one more than a signed 32-bit integer can hold; its low 32 bits read with
        // sign are -2147483648, the value Fetch gives. The note is a blob, which scripts see as
        // nil.
        ASSERT_TRUE(Run("DBExec(\"INSERT INTO units VALUES('Archer', 2147483648, NULL, x'00ff')\")"));
        ASSERT_TRUE(Run("DBExec(\"INSERT INTO units VALUES('Scout', -7, 0.1, 'fast')\")"));
        // Scripts may not assign to an undeclared global. The name is put straight into the
        // globals table, and false serves as a value that is neither nil nor a table.
        state.Globals().Set(Key("row"), LuaValue::Boolean(false));
    }
    void TearDown() override {
        script_queries->Clear();
        engine_core->gameplayDatabase.reset();
        EngineScriptFixture::TearDown();
    }
    LuaValue Key(const char* name) { return LuaValue::String(state.global->NewStringFromText(name)); }
};

TEST_F(ScriptDatabaseTest, StatementsWithoutRowsGiveTheChangedRowCountOrNil) {
    // The rows build on each other and must stay in this order: one creates the table empty, the
    // next fills it and the last clears it. A statement that changes no row gives nil and not 0.
    // The text with two inserts runs only its first statement, which is why the delete after it
    // reports 1 row and not 2.
    const struct {
        const char* statement;
        LuaValue result;
    } cases[] = {
        {"DBExec(\"UPDATE units SET hp = hp + 1\")", LuaValue::Number(3)},
        {"DBExec(\"UPDATE units SET hp = 0 WHERE name = 'Nobody'\")", LuaValue::Nil()},
        {"DBExec('CREATE TABLE empty(x)')", LuaValue::Nil()},
        {"DBExec(\"INSERT INTO empty VALUES(1); INSERT INTO empty VALUES(2)\")", LuaValue::Number(1)},
        {"DBExec(\"DELETE FROM empty\")", LuaValue::Number(1)},
    };
    for (const auto& c : cases) {
        const LuaValue got = Evaluate(c.statement);
        EXPECT_TRUE(LuaRawEqual(got, c.result)) << c.statement << ": " << LastError();
    }
}

TEST_F(ScriptDatabaseTest, FetchGivesOneTableForEachRowThenNil) {
    // Five fetches for three rows: the fourth meets the end, and the fifth shows that asking a
    // finished query again is still nil and not an error.
    ASSERT_TRUE(Run("local q = DBExec('SELECT * FROM units ORDER BY rowid')\n"
                    "local a, b, c, d, e = q:Fetch(), q:Fetch(), q:Fetch(), q:Fetch(), q:Fetch()\n"
                    "row = {a.name, a.hp, a.speed, a.note, b.name, b.hp, b.speed, b.note,\n"
                    "       c.name, c.hp, c.speed, c.note, d == nil, e == nil}\n"))
        << LastError();
    const LuaTable& row = *state.global->Table(state.Globals().Get(Key("row")).payload);
    EXPECT_EQ(Text(row.GetInt(1)), "Knight");
    EXPECT_EQ(row.GetInt(2).AsNumber(), 100.0f);
    EXPECT_EQ(row.GetInt(3).AsNumber(), 2.5f);
    EXPECT_TRUE(row.GetInt(4).IsNil());
    EXPECT_EQ(Text(row.GetInt(5)), "Archer");
    // Only the low 32 bits count, taken as signed.
    EXPECT_EQ(row.GetInt(6).AsNumber(), -2147483648.0f);
    EXPECT_TRUE(row.GetInt(7).IsNil());
    EXPECT_TRUE(row.GetInt(8).IsNil()); // blobs read as nil
    EXPECT_EQ(Text(row.GetInt(9)), "Scout");
    EXPECT_EQ(row.GetInt(10).AsNumber(), -7.0f);
    // The database holds 0.1 as a double, and script numbers are floats here, so the value to
    // compare with is 0.1f.
    EXPECT_EQ(row.GetInt(11).AsNumber(), 0.1f);
    EXPECT_EQ(Text(row.GetInt(12)), "fast");
    EXPECT_TRUE(row.GetInt(13).IsTrue());
    EXPECT_TRUE(row.GetInt(14).IsTrue());
    // The finished statement is gone; only the value that named it is left.
    EXPECT_EQ(script_queries->Size(), 0u);
}

TEST_F(ScriptDatabaseTest, ASelectWithoutRowsStillGivesAQuery) {
    // No hp can be above 1e9 and below 0 at once. The script still gets a query, so nil from
    // DBExec does not mean "no rows" for a SELECT; only Fetch tells that.
    ASSERT_TRUE(Run("local q = DBExec('SELECT name FROM units WHERE hp > 1e9 AND hp < 0')\n"
                    "row = {q ~= nil, q:Fetch() == nil, q:Fetch() == nil}\n"))
        << LastError();
    const LuaTable& row = *state.global->Table(state.Globals().Get(Key("row")).payload);
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_TRUE(row.GetInt(i).IsTrue()) << i;
}

TEST_F(ScriptDatabaseTest, SqlErrorsRaiseWithTheDatabaseText) {
    // The three texts fail in different ways: a syntax error, an unknown table, and a text with
    // nothing to run, which has a message of its own.
    EXPECT_FALSE(Run("DBExec('SELEC 1')"));
    EXPECT_TRUE(LastErrorIs("Database SQL Error \"near \"SELEC\": syntax error\""));
    EXPECT_FALSE(Run("DBExec('INSERT INTO missing VALUES(1)')"));
    EXPECT_TRUE(LastErrorIs("Database SQL Error \"no such table: missing\""));
    EXPECT_FALSE(Run("DBExec('  ')"));
    EXPECT_TRUE(LastErrorIs("Database SQL Error \"No statement\""));
    // The error text lasts only until the next statement.
    EXPECT_TRUE(Run("DBExec('SELECT 1')")) << LastError();
}

// A recursive statement never reaches the script's own time checks: the run-time limit stops it
// inside SQLite, whether it runs at DBExec or at a Fetch of its rows.
uint32_t sqlClockNow = 0;
// Moves one millisecond each time it is read. The limit is thus reached after a fixed number of
// clock reads, whatever the speed of the machine, and it is reached only if the clock is read
// while SQLite is working.
uint32_t AdvancingSqlClock() {
    return sqlClockNow += 1;
}

TEST_F(ScriptDatabaseTest, EndlessStatementsStopAtTheRunTimeLimit) {
    // The recursion has no LIMIT and no end condition, so it produces rows until something stops
    // it.
    const char* const endless = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n)";
    // Sorting in descending order needs all rows before the first can be given, so the select
    // cannot hand out even one. In the second case the table is made by a DBExec of its own,
    // because one call runs one statement.
    const std::string cases[] = {
        std::string("DBExec('") + endless + " SELECT x FROM n ORDER BY x DESC'):Fetch()",
        std::string("DBExec('CREATE TABLE sink(x); ') DBExec('INSERT INTO sink ") + endless +
            " SELECT x FROM n')",
    };
    LuaClockFunction savedClock = LuaMillisecondClock;
    LuaMillisecondClock = AdvancingSqlClock;
    state.executionTimeLimit = 2000;
    for (const std::string& statement : cases) {
        // Non-fatal checks are used in this loop: a fatal one would leave the test before the
        // clock and the limit are put back.
        EXPECT_FALSE(Run(statement.c_str())) << statement;
        EXPECT_TRUE(LastErrorIs("Database SQL Error \"Run time limit reached\""))
            << statement << ": " << LastError();
    }
    // Both are restored before the next statement, which would otherwise run against the advancing
    // clock too.
    state.executionTimeLimit = 0;
    LuaMillisecondClock = savedClock;
    // The connection is usable again, and nothing of the stopped insert stayed.
    EXPECT_TRUE(
        LuaRawEqual(Evaluate("DBExec('SELECT count(*) AS c FROM sink'):Fetch().c"), LuaValue::Number(0)))
        << LastError();
}

TEST_F(ScriptDatabaseTest, OneStatementCannotGrowTheFileWithoutBound) {
    ASSERT_TRUE(Run("DBExec('CREATE TABLE sink(x)')")) << LastError();
    // 200000 rows of 1000 random bytes are about 200 MB, well past the 64 MB a single statement
    // may add, and the recursion itself is finite, so it is the size that stops it.
    EXPECT_FALSE(Run("DBExec(\"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT 200000) "
                     "INSERT INTO sink SELECT randomblob(1000) FROM n\")"));
    EXPECT_TRUE(LastErrorIs("Database SQL Error \"Statement adds more than 64 MB to the database\""))
        << LastError();
    // 80 MB leaves 16 MB above the cap for what the file held before and for the database's own
    // pages.
    EXPECT_LT(std::filesystem::file_size("Gameplay.twkdb"), 80u << 20);
    // The cap is per statement: ordinary writes go on afterwards.
    EXPECT_TRUE(Run("DBExec(\"INSERT INTO sink VALUES('after')\")")) << LastError();
}

// A scenario member once attached a database anywhere the user could write, filled it and copied the
// gameplay database out with VACUUM INTO: every statement that names another file now fails.
TEST_F(ScriptDatabaseTest, StatementsThatNameAnotherFileFailAndCreateNothing) {
    // All paths below point into this folder, so it being empty at the end shows that no refused
    // statement created a file first.
    std::filesystem::create_directory("elsewhere");
    const std::string attached = std::filesystem::absolute("elsewhere/attached.db").string();
    const std::string copy = std::filesystem::absolute("elsewhere/copy.db").string();
    const std::string statements[] = {
        "ATTACH DATABASE '" + attached + "' AS other",
        "ATTACH '" + attached + "' AS other",
        "ATTACH DATABASE '' AS scratch",
        "ATTACH DATABASE 'file:" + attached + "?mode=rwc' AS other",
        "VACUUM INTO '" + copy + "'",
        "VACUUM main INTO '" + copy + "'",
        "DETACH DATABASE temp",
        "PRAGMA temp_store_directory = '" + std::filesystem::absolute("elsewhere").string() + "'",
        "SELECT load_extension('" + attached + "')",
    };
    for (const std::string& statement : statements) {
        EXPECT_FALSE(Run("DBExec([[" + statement + "]])")) << statement;
        // Only the common start of the message is compared, which leaves the reason for each
        // refusal open.
        EXPECT_TRUE(LastErrorIs("Database SQL Error")) << statement << ": " << LastError();
    }
    EXPECT_TRUE(std::filesystem::is_empty("elsewhere"));
    // The database's own statements go on working after the refusals.
    EXPECT_TRUE(Run("DBExec('CREATE TABLE later(x)') DBExec('INSERT INTO later VALUES(1)') "
                    "row = DBExec('SELECT x FROM later'):Fetch()"))
        << LastError();
    EXPECT_TRUE(state.Globals().Get(Key("row")).IsTable());
}

TEST_F(ScriptDatabaseTest, ADatabaseThatFailedToOpenRaisesInsteadOfPassingForSuccess) {
    // A directory under the database's name cannot be opened as a file. Constructing the
    // connection does not report that; the failure comes out at the first DBExec.
    std::filesystem::create_directory("Folder.twkdb");
    engine_core->gameplayDatabase = std::make_shared<stx::sql>("Folder.twkdb");
    EXPECT_FALSE(Run("DBExec('CREATE TABLE t(x)')"));
    EXPECT_TRUE(LastErrorIs("Database SQL Error \"unable to open database file\""));
    // With no connection object at all the error has its own text, so a script can tell it from a
    // file that would not open.
    engine_core->gameplayDatabase.reset();
    EXPECT_FALSE(Run("DBExec('CREATE TABLE t(x)')"));
    EXPECT_TRUE(LastErrorIs("Database SQL Error \"No database\""));
}

TEST_F(ScriptDatabaseTest, WrongArgumentsAndMembersRaiseTheFixedMessages) {
    // The self parameter is checked apart from the others. With a dot, q.Fetch(5) makes 5 the self
    // value and fails on its type; with a colon, q:Fetch(1) has a proper self, which is not
    // counted, and fails on the one extra argument.
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"DBExec()", "Incorrect number of paramters wanted atleast 1 got 0"},
        {"DBExec('SELECT ?', {})", "Paramter 2 incorrect type wanted String got Table"},
        {"DBExec(5)", "Paramter 1 incorrect type wanted String got Number"},
        {"local q = DBExec('SELECT 1') local x = q.Rows", "DBQuery has no member named \"Rows\""},
        {"local q = DBExec('SELECT 1') q.Fetch()",
         "Self Parameter incorrect type wanted DBQuery got Nil did you forget to use ':' instead of '.'"},
        {"local q = DBExec('SELECT 1') q.Fetch(5)",
         "Self Parameter incorrect type wanted DBQuery got Number did you forget to use ':' instead of '.'"},
        {"local q = DBExec('SELECT 1') q:Fetch(1)", "Incorrect number of paramters wanted 0 got 1"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Run(c.script)) << c.script;
        EXPECT_TRUE(LastErrorIs(c.message)) << c.script;
    }
}

TEST_F(ScriptDatabaseTest, ValuesAfterTheStatementAreBoundToItsParametersNeverPastedIn) {
    // The scripts below assign to these names, so they have to exist as globals first.
    for (const char* name : {"hp", "speed", "note", "changed", "n"})
        state.Globals().Set(Key(name), LuaValue::Boolean(false));
    // A received name with a quote and SQL text in it stays one value.
    ASSERT_TRUE(Run(
        "DBExec('INSERT INTO units VALUES(?, ?, ?, ?)', \"O'Neil'); DROP TABLE units; --\", 12, 1.5, nil)"))
        << LastError();
    // The same awkward text is now bound as a search value. Finding the row shows that it was
    // stored unchanged, and that the table is still there.
    ASSERT_TRUE(Run("local q = DBExec('SELECT hp, speed, note FROM units WHERE name = ?', "
                    "\"O'Neil'); DROP TABLE units; --\")\n"
                    "local row = q:Fetch() hp = row.hp speed = row.speed note = row.note"))
        << LastError();
    EXPECT_EQ(state.Globals().Get(Key("hp")).AsNumber(), 12.0f);
    EXPECT_EQ(state.Globals().Get(Key("speed")).AsNumber(), 1.5f);
    EXPECT_TRUE(state.Globals().Get(Key("note")).IsNil());
    // Booleans bind as 0 and 1; the changed-row count comes back as in the one-statement form.
    ASSERT_TRUE(Run("changed = DBExec('UPDATE units SET hp = ? WHERE name = ?', true, 'Knight')"))
        << LastError();
    EXPECT_EQ(state.Globals().Get(Key("changed")).AsNumber(), 1.0f);
    ASSERT_TRUE(Run("local q = DBExec('SELECT count(*) AS n FROM units WHERE hp = 1') n = q:Fetch().n"));
    EXPECT_EQ(state.Globals().Get(Key("n")).AsNumber(), 1.0f);
    // A count that does not match the statement's parameters is the database's error; nothing runs.
    EXPECT_FALSE(Run("DBExec('DELETE FROM units WHERE name = ?', 'Knight', 'Archer')"));
    EXPECT_NE(LastError().find("Database SQL Error"), std::string::npos) << LastError();
    ASSERT_TRUE(Run("local q = DBExec('SELECT count(*) AS n FROM units') n = q:Fetch().n"));
    EXPECT_EQ(state.Globals().Get(Key("n")).AsNumber(), 4.0f);
}

TEST_F(ScriptDatabaseTest, QueriesLeftOpenAreReleasedWithTheTable) {
    state.Globals().Set(Key("held"), LuaValue::Boolean(false));
    // One row of three is fetched, so the statement is not finished and keeps its entry in
    // script_queries, unlike a query read to its end.
    ASSERT_TRUE(Run("held = DBExec('SELECT name FROM units') row = held:Fetch()")) << LastError();
    EXPECT_EQ(script_queries->Size(), 1u);
    // Releases the statement while the script still holds the value that refers to it.
    script_queries->Clear();
    // The value still names its statement's word, which now names nothing.
    ASSERT_TRUE(Run("row = held:Fetch()")) << LastError();
    EXPECT_TRUE(state.Globals().Get(Key("row")).IsNil());
}

} // namespace
