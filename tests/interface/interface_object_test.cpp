// The interface object: its script, its database, its scenario argument and its ground cursors.
#include "interface_fixture.h"

#include <sqlite3.h>

namespace {

class InterfaceObjectTest : public test::InterfaceFixture {};

TEST_F(InterfaceObjectTest, TheScriptRunsInTheConstructorAndSetsItsHandlers) {
    // The script puts a function into CallBack without making the table, so the table has to exist
    // before the script runs.
    Make("DeclareGlobal('Loaded', 'yes')\n"
         "function CallBack.OnAppExit() end\n");
    EXPECT_EQ(GlobalText("Loaded"), "yes");
    EXPECT_TRUE(CallBackEntry("OnAppExit").tag == LuaTagFunction);
    EXPECT_TRUE(ui->global->includeBaseDirectory.empty());
}

TEST_F(InterfaceObjectTest, AMissingScriptWritesOneLineAndLeavesAnEmptyCallBack) {
    std::filesystem::create_directories("Resource/Interface");
    // The interface is built directly because Make would write the script file first. It also gets
    // no hooks here.
    ui = std::make_unique<GInterface>("Resource/Interface/Missing.fus", "");
    EXPECT_EQ(test::LogCount("Couldn't Open \"Resource/Interface/Missing.fus\""), 1u);
    const LuaValue callBack = Global("CallBack");
    ASSERT_TRUE(callBack.IsTable());
    EXPECT_EQ(ui->global->Table(callBack.payload)->Count(), 0u);
}

TEST_F(InterfaceObjectTest, CompileAndRunErrorsAreReportedAndConstructionGoesOn) {
    // The first script does not compile, so none of it runs. The second compiles, declares its
    // global and then fails on adding to nil. Each adds exactly one error.
    for (const char* script :
         {"DeclareGlobal('Loaded', = 1)", "DeclareGlobal('Loaded', 'half') local x = nil + 1"}) {
        const size_t before = ErrorCount();
        Make(script);
        EXPECT_EQ(ErrorCount(), before + 1) << script;
        // The state stays usable: handlers can still be set and the tables exist.
        EXPECT_TRUE(Run("function CallBack.OnAppExit() end")) << LastError();
        // Make builds the new interface before it lets go of the old one. Dropping the old one
        // first keeps two from using the same database file at once.
        ui.reset();
    }
}

TEST_F(InterfaceObjectTest, TheInterfaceDatabaseIsARealSqliteFileInTheUserFolder) {
    Make(nullptr);
    ASSERT_NE(ui->database->connection(), nullptr);
    ui->database->execute("CREATE TABLE kept(x)");
    // The interface is gone before the file is opened again, so the table is read from the disk
    // and not through its connection.
    ui.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2("user/Interface.twkdb", &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // Preparing the query is enough: it would fail if the table did not exist.
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM kept", -1, &statement, nullptr), SQLITE_OK);
    // The statement has to go before the connection, which would otherwise refuse to close.
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST_F(InterfaceObjectTest, ADatabaseThatCannotBeOpenedLeavesAConnectionWithoutHandle) {
    // A folder with the database's name makes the opening fail on purpose. The script must still
    // run.
    std::filesystem::create_directories("user/Interface.twkdb");
    Make("DeclareGlobal('Loaded', 'yes')");
    EXPECT_EQ(ui->database->connection(), nullptr);
    EXPECT_EQ(GlobalText("Loaded"), "yes");
}

TEST_F(InterfaceObjectTest, TheScenarioArgumentIsCopiedAndReadWithoutAScript) {
    std::string argument = "Campaign1";
    Make(nullptr, argument);
    // Changing the caller's string afterwards shows that the interface holds its own copy.
    argument.assign("changed");
    ASSERT_TRUE(Run("DeclareGlobal('Arg', Interface:GetScenarioToLoadArg())")) << LastError();
    EXPECT_EQ(GlobalText("Arg"), "Campaign1");
    ui.reset();
    Make(nullptr, "");
    ASSERT_TRUE(Run("DeclareGlobal('Arg', Interface:GetScenarioToLoadArg())")) << LastError();
    // An empty argument reaches the script as nil, not as an empty string.
    EXPECT_TRUE(Global("Arg").IsNil());
}

TEST_F(InterfaceObjectTest, GroundCursorsKeepWhatDisablingDoesNotClear) {
    Make(nullptr);
    ui->EnableMapCircleCursor(10, 20, 5, true);
    // Disabling only sets the radius to -1; the position and the flag stay.
    ui->DisableMapCircleCursor();
    const GInterfaceCircleCursor circle = ui->CircleCursor();
    EXPECT_EQ(circle.x, 10.0f);
    EXPECT_EQ(circle.y, 20.0f);
    EXPECT_EQ(circle.radius, -1.0f);
    EXPECT_TRUE(circle.flag);

    int32_t cells[4];
    bool flag = false;
    // The results fit cells of 32 units, cut towards zero: 100 gives 3, 63.9 gives 1, and -40
    // gives -1 where rounding down would give -2.
    ui->EnableMapRectCursor(100.0f, 63.9f, -40.0f, 31.0f, true);
    ui->RectCursorCells(cells, flag);
    EXPECT_EQ(cells[0], 3);
    EXPECT_EQ(cells[1], 1);
    EXPECT_EQ(cells[2], -1);
    EXPECT_EQ(cells[3], 0);
    ui->DisableMapRectCursor();
    // After disabling, the first two cells read 0 while the flag keeps its value.
    ui->RectCursorCells(cells, flag);
    EXPECT_EQ(cells[0], 0);
    EXPECT_EQ(cells[1], 0);
    EXPECT_TRUE(flag);
}

} // namespace
