// DBExec on the interface database and the rows of its DBQuery values.
#include "interface_fixture.h"

namespace {

// Runs SQL through Interface:DBExec and reads the results back through Lua globals. A statement
// without rows gives nil or a count, while a select gives a DBQuery whose Fetch returns one table
// for each row and then nil. RowField turns a column of the table in Row into text, so one
// comparison covers numbers, strings and absent columns. The remaining tests cover bound
// parameters, the one-statement limit and the messages of refused calls.
class InterfaceDatabaseTest : public test::InterfaceFixture {
protected:
    void SetUp() override {
        InterfaceFixture::SetUp();
        Make("DeclareGlobal('Value', 0) DeclareGlobal('Row', 0) DeclareGlobal('Query', 0)");
    }
    // Field `name` of the table in the global Row, as text ("<absent>" when missing).
    std::string RowField(const char* name) {
        const LuaValue row = Global("Row");
        if (!row.IsTable()) return "<no row>";
        // Columns are keyed by name, so the lookup needs a Lua string made in the same global
        // state.
        const LuaValue value =
            ui->global->Table(row.payload)->Get(LuaValue::String(ui->global->NewStringFromText(name)));
        if (value.IsNil()) return "<absent>";
        if (value.IsNumber()) return std::to_string(static_cast<int>(value.AsNumber()));
        return Text(value);
    }
};

TEST_F(InterfaceDatabaseTest, StatementsRunAndQueriesGiveTheirRowsThenNil) {
    ASSERT_TRUE(Run("Value = Interface:DBExec('create table Names (Name text, Score integer, Data blob)')"))
        << LastError();
    // Creating a table changes no rows and gives nil; the insert below gives 1 for its one row.
    EXPECT_TRUE(Global("Value").IsNil());
    ASSERT_TRUE(Run("Value = Interface:DBExec(\"insert into Names values ('Ann', 7, x'00')\")"))
        << LastError();
    EXPECT_EQ(Global("Value").AsNumber(), 1.0f);
    ASSERT_TRUE(
        Run("Query = Interface:DBExec('select Name, Score, Data, Score * 2, NULL as Missing from Names') "
            "Row = Query:Fetch() Value = Query:Fetch()"))
        << LastError();
    EXPECT_EQ(RowField("Name"), "Ann");
    EXPECT_EQ(RowField("Score"), "7");
    // The expression has no alias, so the column goes by its own text, and 7 * 2 gives 14.
    EXPECT_EQ(RowField("Score * 2"), "14");
    // A blob has no Lua value here and is left out of the row, just like the NULL below.
    EXPECT_EQ(RowField("Data"), "<absent>");
    EXPECT_EQ(RowField("Missing"), "<absent>");
    EXPECT_TRUE(Global("Value").IsNil());
    // A finished query keeps giving nil.
    ASSERT_TRUE(Run("Value = Query:Fetch()")) << LastError();
    EXPECT_TRUE(Global("Value").IsNil());
}

TEST_F(InterfaceDatabaseTest, ReceivedTextIsBoundAsAParameterAndOnlyTheFirstStatementRuns) {
    ASSERT_TRUE(Run("Interface:DBExec('create table Names (Name text)') "
                    "Interface:DBExec('insert into Names values (?)', \"Bob'); drop table Names; --\") "
                    "Interface:DBExec(\"insert into Names values ('Cy'); insert into Names values ('Dee')\") "
                    "Query = Interface:DBExec('select count(*) as N, min(Name) as First from Names') "
                    "Row = Query:Fetch()"))
        << LastError();
    // Two rows remain, the bound text and 'Cy'; 'Dee' comes after the first statement and isn't
    // inserted. Were the bound text read as SQL, the table would be gone and the count would fail.
    EXPECT_EQ(RowField("N"), "2");
    EXPECT_EQ(RowField("First"), "Bob'); drop table Names; --");
}

TEST_F(InterfaceDatabaseTest, WrongStatementsAndWrongUsesOfAQueryRaiseTheirMessages) {
    // Leaves a real DBQuery in the global Query, which the Fetch and member cases below need.
    ASSERT_TRUE(
        Run("Interface:DBExec('create table T (A integer)') Query = Interface:DBExec('select A from T')"))
        << LastError();
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"Interface:DBExec('selec nonsense')", "Database SQL Error \"near \"selec\": syntax error\""},
        {"Interface:DBExec('   ')", "Database SQL Error \"No statement\""},
        {"Interface:DBExec('select ? + ?', 1)",
         "Database SQL Error \"Statement takes 2 parameters, 1 given\""},
        {"Query:Fetch(1)", "Incorrect number of paramters wanted 0 got 1"},
        {"Query.Fetch(Interface)", "Self Parameter incorrect type wanted DBQuery got Interface did you "
                                   "forget to use ':' instead of '.'"},
        {"local f = Query.Rows", "DBQuery has no member named \"Rows\""},
        {"local f = Query[1]", "DBQuery has no member named \"1\""},
        // The interface database reaches no other file.
        {"Interface:DBExec(\"attach database 'other.db' as other\")",
         "Database SQL Error \"not authorized\""},
        {"Interface:DBExec(\"vacuum into 'copy.db'\")", "Database SQL Error \"authorization denied\""},
        {"Interface:DBExec(\"select load_extension('x')\")",
         "Database SQL Error \"not authorized to use function: load_extension\""},
    };
    // Every script must fail by itself, and its message is compared at once, before the next case
    // replaces it.
    for (const auto& c : cases) {
        EXPECT_FALSE(Run(c.script)) << c.script;
        EXPECT_TRUE(LastErrorIs(c.message)) << c.script;
    }
    // An error alone wouldn't prove that nothing was written first, so the working directory is
    // checked for both files.
    EXPECT_FALSE(std::filesystem::exists("other.db"));
    EXPECT_FALSE(std::filesystem::exists("copy.db"));
}

} // namespace
