// The user database on real SQLite files: the rows that setting, resetting and clearing values leave,
// the group rules, the conversions when values are read back, and files that cannot be used.
#include "online/online_user_state.h"
#include "online/user_script_functions.h"
#include "online_test_support.h"
#include "stx/sql.h"
#include "userdata/cplayer_db.h"
#include "userdata/user_folder.h"

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks the user values from both sides: a test runs Lua chunks through the User_ functions and
// then looks at the SQLite file over a separate connection. Rows shows what reached the file, and
// Execute changes the file without the client knowing. The client answers from values it loaded at
// login, so a row changed that way becomes visible to scripts after the next User_LoginLocal.
// Several tests use this gap to tell a value in memory from a value on disk.
class UserDatabaseTest : public online_test::UserDataTest {
protected:
    UserDatabaseTest() {
        *user_folder = UserFolder();
        LuaSetUp_User(state, true);
    }

    std::filesystem::path DatabaseFile() const { return folder.path() / "user.twkdb"; }

    // Every row as "user|name1|name2|value|type", in a fixed order.
    std::vector<std::string> Rows() {
        stx::sql db(DatabaseFile().string());
        std::vector<std::string> rows;
        // typeof shows how SQLite stored the value, which the text alone cannot: the number 1 and
        // the text '1' would look alike.
        const auto query = db.execute("select user_id, name1, name2, value, typeof(value) from user_data "
                                      "order by user_id, name1, name2");
        // The error is returned as a row, so a failed query shows up in the matcher's message
        // instead of passing for an empty table.
        if (!query) return {"error: " + db.last_error()};
        while (query->next_row()) {
            std::string row;
            for (int column = 0; column < 5; ++column) {
                const char* text = query->column_text(column);
                row += (column ? "|" : "") + std::string(text ? text : "NULL");
            }
            rows.push_back(row);
        }
        return rows;
    }

    void Execute(const std::string& statement) {
        stx::sql db(DatabaseFile().string());
        db.execute_str(statement);
        // A failed ASSERT leaves this helper but not the calling test, which goes on and is
        // reported as failed.
        ASSERT_EQ(db.last_error(), "") << statement;
    }
};

TEST_F(UserDatabaseTest, SetResetAndClearAPlainValue) {
    EXPECT_EQ(Run("return User_LoginLocal(1)"), "true");
    EXPECT_THAT(Rows(), ElementsAre());
    Run("User_SetValue('Volume', 0.5)");
    EXPECT_THAT(Rows(), ElementsAre("1|Volume||0.5|real"));
    // Setting the same value again writes nothing: a row changed behind the database's back stays.
    Execute("update user_data set value = 0.75");
    Run("User_SetValue('Volume', 0.5)");
    EXPECT_THAT(Rows(), ElementsAre("1|Volume||0.75|real"));
    // Setting nil deletes the row; it does not store a NULL.
    Run("User_SetValue('Volume', nil)");
    EXPECT_THAT(Rows(), ElementsAre());
    EXPECT_EQ(Run("return User_GetValue('Volume')"), "nil");
    // The doubled backslashes leave one for Lua, which turns them into a quote and a line break.
    // Flag is set twice and must end as one row.
    Run("User_SetValue('Flag', false) User_SetValue('Name', 'it\\'s \"quoted\"\\nline') "
        "User_SetValue('Flag', true)");
    EXPECT_THAT(Rows(), ElementsAre("1|Flag||true|text", "1|Name||it's \"quoted\"\nline|text"));
    EXPECT_EQ(Run("return User_GetValue('Name'), User_GetValue('Flag')"), "'it's \"quoted\"\nline', true");
    // Only Booleans, numbers and strings are values; anything else clears.
    Run("User_SetValue('Name', {})");
    EXPECT_THAT(Rows(), ElementsAre("1|Flag||true|text"));
}

// Booleans are stored as the texts true and false, so a string with exactly that text comes back
// as a Boolean after the next login, while 'True' stays a string.
TEST_F(UserDatabaseTest, ValuesReadBackAfterTheNextLogin) {
    Run("User_LoginLocal(2)");
    Run("User_SetValue('Said', 'true') User_SetValue('No', 'false') User_SetValue('N', 3) "
        "User_SetValue('Text', 'True')");
    EXPECT_EQ(Run("return User_GetValue('Said')"), "'true'") << "in memory it is still the text";
    // These rows go in behind the client's back and need the second login below to be loaded.
    Execute("insert into user_data values (2, 'Int', '', 7)");
    Execute("insert into user_data values (2, 'Wide', '', 4294967297)");
    Execute("insert into user_data values (2, 'Null', '', NULL)");
    Execute("insert into user_data values (2, 'Blob', '', x'00ff')");
    Execute("insert into user_data values (2, 7, '', 'number name')");
    Execute("insert into user_data values (3, 'Other', '', 'user three')");
    EXPECT_EQ(Run("return User_LoginLocal(2)"), "true");
    EXPECT_EQ(
        Run("return User_GetValue('Said'), User_GetValue('No'), User_GetValue('N'), User_GetValue('Text')"),
        "true, false, 3, 'True'");
    // 4294967297 is 2^32 + 1, and the 1 read back is its low 32 bits. NULL and blobs count as no
    // value.
    EXPECT_EQ(Run("return User_GetValue('Int'), User_GetValue('Wide'), User_GetValue('Null'), "
                  "User_GetValue('Blob')"),
              "7, 1, nil, nil");
    // The name1 column is declared text, so SQLite stores the number 7 as '7' and the script finds
    // it under that string. The row of user 3 is not loaded for user 2.
    EXPECT_EQ(Run("return User_GetValue('7'), User_GetValue('Other')"), "'number name', nil");
}

TEST_F(UserDatabaseTest, TheCommandLineToolSeesTheRows) {
    // The shell returns a nonzero status when it finds no sqlite3 command, and the test is then
    // skipped, not failed.
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "sqlite3 is not installed";
    Run("User_LoginLocal(5) User_SetValue('Volume', 0.5) User_SetValue('Keys.*', {a = 1, b = true}) "
        "User_SetValue('Name', 'Tom & Jerry')");
    const std::string command = "sqlite3 -separator '|' '" + DatabaseFile().string() +
                                "' 'select user_id, name1, name2, value, typeof(value) from user_data "
                                "order by name1, name2'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    // fread returns 0 at the end of the output, which ends the loop; the pipe is drained before
    // pclose waits for the command.
    while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0);
    // Plain names have an empty name2, hence the two bars in a row.
    EXPECT_EQ(output,
              "5|Keys|a|1|integer\n5|Keys|b|true|text\n5|Name||Tom & Jerry|text\n5|Volume||0.5|real\n");
    const std::string schema = "sqlite3 '" + DatabaseFile().string() + "' .schema";
    pipe = popen(schema.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    output.clear();
    while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, got);
    pclose(pipe);
    // The type name none matches none of SQLite's named type rules, so the column gets numeric
    // affinity: a whole number such as 1 is stored as an integer and 0.5 as a real.
    EXPECT_THAT(output, HasSubstr("user_data ( user_id int, name1 text, name2 text, value none)"));
}

TEST_F(UserDatabaseTest, GroupsAreReadAndReplacedAsTables) {
    Run("User_LoginLocal(1) User_SetValue('Keys.a', 1) User_SetValue('Keys.c', 'see')");
    Execute("update user_data set value = 9 where name2 = 'a'"); // shows whether a is written again
    // The table replaces the group key by key. The value of a equals the one in memory, so its row
    // keeps the 9 put there above; b is added, and c, which the table lacks, is deleted.
    Run("User_SetValue('Keys.*', {a = 1, b = true})");
    EXPECT_THAT(Rows(), ElementsAre("1|Keys|a|9|integer", "1|Keys|b|true|text"));
    EXPECT_EQ(Run("local t = User_GetValue('Keys.*') return t.a, t.b, t.c"), "1, true, nil");

    // A plain value goes to every key the group already has, so both a and b become 5.
    Run("User_SetValue('Keys.*', 5)");
    EXPECT_THAT(Rows(), ElementsAre("1|Keys|a|5|integer", "1|Keys|b|5|integer"));
    // Absent has no keys to receive the 5, so no row appears, and the empty table removes all keys
    // of Keys.
    Run("User_SetValue('Absent.*', 5) User_SetValue('Keys.*', {})");
    EXPECT_THAT(Rows(), ElementsAre());
    EXPECT_EQ(Run("return User_GetValue('Keys.*'), User_GetValue('Absent.*'), User_GetValue('Nothing.*')"),
              "nil, nil, nil");

    // Number keys become their text; a group whose keys all hold nil reads as an empty table.
    Run("User_SetValue('List.*', {10, 'x', [2.5] = 'half'})");
    EXPECT_THAT(Rows(), ElementsAre("1|List|1|10|integer", "1|List|2|x|text", "1|List|2.5|half|text"));
    // Unlike the empty table above, nil keeps the keys in memory with no value. The rows go, but
    // the group still reads as a table and not as nil.
    Run("User_SetValue('List.*', nil)");
    EXPECT_THAT(Rows(), ElementsAre());
    EXPECT_EQ(Run("local t = User_GetValue('List.*') return t, t[1], t['1']"), "table, nil, nil");
}

TEST_F(UserDatabaseTest, NamesSplitAtTheirFirstDot) {
    // a.b.c splits into a and b.c. A second part counts as the whole group when it is exactly a
    // star, so *x is an ordinary key.
    Run("User_LoginLocal(1) User_SetValue('a.b.c', 'deep') User_SetValue('a.*x', 1)");
    EXPECT_THAT(Rows(), ElementsAre("1|a|*x|1|integer", "1|a|b.c|deep|text"));
    // a.b finds nothing, because b.c is one key and not a group within a group.
    EXPECT_EQ(
        Run("local t = User_GetValue('a.*') return User_GetValue('a.b.c'), t['b.c'], User_GetValue('a.b')"),
        "'deep', 'deep', nil");
    Run("User_SetValue('Case', 1) User_SetValue('case', 2)");
    EXPECT_EQ(Run("return User_GetValue('Case'), User_GetValue('case'), User_GetValue('CASE')"), "1, 2, nil");
}

// Fractions are cut off before the range is checked, so 0.5 counts as 0 and fails, while 3.9 logs
// in user 3.
TEST_F(UserDatabaseTest, LoginLocalTakesNumbersFromOneTo255) {
    const struct {
        const char* call;
        const char* result;
    } rows[] = {{"User_LoginLocal(0)", "false"},  {"User_LoginLocal(256)", "false"},
                {"User_LoginLocal(-1)", "false"}, {"User_LoginLocal(0.5)", "false"},
                {"User_LoginLocal(255)", "true"}, {"User_LoginLocal(1)", "true"}};
    // The order of the rows matters: the last call logs in user 1, under whom the next value is
    // stored.
    for (const auto& row : rows)
        EXPECT_EQ(Run(std::string("return ") + row.call), row.result) << row.call;
    Run("User_SetValue('Mine', 1)");
    // A refused login leaves the current user's database in use.
    EXPECT_EQ(Run("return User_LoginLocal(0), User_GetValue('Mine')"), "false, 1") << "the database stays";
    EXPECT_EQ(Run("return User_LoginLocal(3.9), User_GetValue('Mine')"), "true, nil");
    Run("User_SetValue('Three', 3)");
    EXPECT_THAT(Rows(), ElementsAre("1|Mine||1|integer", "3|Three||3|integer"));
    EXPECT_THAT(Run("User_LoginLocal('1')"), HasSubstr("Paramter 1 incorrect type wanted Number got String"));
    EXPECT_THAT(Run("User_LoginLocal()"), HasSubstr("Incorrect number of paramters wanted 1 got 0"));
}

TEST_F(UserDatabaseTest, WithoutALoginThereAreNoValues) {
    EXPECT_EQ(Run("User_SetValue('a', 1) return User_GetValue('a')"), "nil");
    // Nothing creates the file before a login, not even an attempt to set a value.
    EXPECT_FALSE(std::filesystem::exists(DatabaseFile()));
    EXPECT_THAT(Run("User_GetValue(1)"), HasSubstr("Paramter 1 incorrect type wanted String got Number"));
    EXPECT_THAT(Run("User_SetValue('a')"), HasSubstr("Incorrect number of paramters wanted 2 got 1"));
}

// The login still returns true when the file cannot be used; values then live in memory. The
// failure is logged once for the opening and again for each value written.
TEST_F(UserDatabaseTest, AFileThatIsNoDatabaseKeepsValuesInMemoryAndLogsEveryWrite) {
    const std::string garbage = "this is not an SQLite database, and it must stay as it is.............";
    test::WriteFile(DatabaseFile(), garbage);
    EXPECT_EQ(Run("return User_LoginLocal(1)"), "true");
    EXPECT_EQ(Run("User_SetValue('a', 1) User_SetValue('b', 2) return User_GetValue('a')"), "1");
    // Comparing the bytes shows that the file was neither replaced nor added to.
    EXPECT_EQ(test::ReadFile(DatabaseFile()), garbage);
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("user.twkdb cannot be opened for user 1: file is not a database"));
    EXPECT_THAT(log, HasSubstr("could not write \"a\": file is not a database"));
    EXPECT_THAT(log, HasSubstr("could not write \"b\": file is not a database"));
}

TEST_F(UserDatabaseTest, AFolderInPlaceOfTheFileIsReported) {
    std::filesystem::create_directory(DatabaseFile());
    EXPECT_EQ(Run("return User_LoginLocal(1)"), "true");
    EXPECT_EQ(Run("User_SetValue('a', 1) return User_GetValue('a')"), "1");
    // The reason after the user number is left out of the comparison here.
    EXPECT_THAT(Log(), HasSubstr("user.twkdb cannot be opened for user 1"));
    EXPECT_THAT(Log(), HasSubstr("could not write \"a\""));
}

TEST_F(UserDatabaseTest, ALockedDatabaseFailsTheLoadAndTheWrites) {
    Run("User_LoginLocal(1) User_SetValue('before', 1)");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(DatabaseFile().c_str(), &other), SQLITE_OK);
    // The exclusive transaction on a second connection keeps the client from both reading and
    // writing the file.
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    // The row is in the file, but the load failed, so the value reads as nil.
    EXPECT_EQ(Run("return User_LoginLocal(1), User_GetValue('before')"), "true, nil");
    Run("User_SetValue('during', 1)");
    // The lock has to go before Rows below can read the file.
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_THAT(Log(), HasSubstr("cannot be opened for user 1: database is locked"));
    EXPECT_THAT(Log(), HasSubstr("could not write \"during\": database is locked"));
    EXPECT_THAT(Rows(), ElementsAre("1|before||1|integer"));
}

TEST_F(UserDatabaseTest, ADatabaseStaysAliveWhileACallUsesIt) {
    Run("User_LoginLocal(1) User_SetValue('kept', 1)");
    std::shared_ptr<cplayer_db> held;
    {
        // The pointer is copied under the lock that guards the shared state; afterwards the copy
        // alone keeps the database alive.
        std::lock_guard<std::mutex> guard(online_user_state->lock);
        held = online_user_state->playerDb;
    }
    Run("User_LoginLocal(2)");
    // A count of one means that the second login replaced the client's pointer and held is the
    // last owner.
    ASSERT_EQ(held.use_count(), 1) << "the client let it go";
    // Emptying the Lua stack puts the pushed result at index 1, where it is read below. GetValue
    // returns how many values it pushed.
    state.SetTopIndex(0);
    EXPECT_EQ(held->GetValue(state, "kept"), 1);
    EXPECT_EQ(Describe(state.ValueAt(1)), "1");
}

} // namespace
