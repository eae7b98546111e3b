// Server_GetValue over the server value cache, with and without its folder.
#include "online/user_script_functions.h"
#include "online_test_support.h"
#include "stx/sql.h"
#include "userdata/server_value_cache.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

using ::testing::HasSubstr;

class ServerValueCacheTest : public online_test::UserDataTest {
protected:
    ServerValueCacheTest() { state.RegisterGlobalFunction("Server_GetValue", &Server_GetValue); }

    // Opens the cache again, as a new library load would, after the test has prepared the folder.
    void Reopen() {
        server_values.destroy();
        server_values.create();
    }
};

TEST_F(ServerValueCacheTest, AMissingFolderGivesNoResultAndNoCrash) {
    EXPECT_EQ(Run("return Server_GetValue('Anything')"), "");
    EXPECT_EQ(Run("local v = Server_GetValue('Anything') return v"), "nil");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "VEZADA"));
}

TEST_F(ServerValueCacheTest, CachedValuesReadBackConverted) {
    std::filesystem::create_directories(folder.path() / "vezada" / "remote");
    {
        stx::sql db("vezada/remote/server.twkdb");
        db.execute("create table data ( name text, value none, primary key (name))");
        db.execute("insert into data values ('Flag', 'true'), ('Off', 'false'), ('Int', 12), ('Real', 0.25), "
                   "('Text', 'it''s'), ('Null', NULL)");
        ASSERT_EQ(db.last_error(), "");
    }
    Reopen();
    EXPECT_EQ(Run("return Server_GetValue('Flag'), Server_GetValue('Off'), Server_GetValue('Int')"),
              "true, false, 12");
    EXPECT_EQ(Run("return Server_GetValue('Real'), Server_GetValue('Text'), Server_GetValue('Null')"),
              "0.25, 'it's', nil");
    EXPECT_EQ(Run("return Server_GetValue('Missing')"), "nil");
    EXPECT_EQ(Run("return Server_GetValue(\"x' or '1'='1\")"), "nil") << "names are bound, never pasted";
    EXPECT_THAT(Run("Server_GetValue(1)"), HasSubstr("Paramter 1 incorrect type wanted String got Number"));
}

TEST_F(ServerValueCacheTest, AnEmptyFolderGetsTheTable) {
    std::filesystem::create_directories(folder.path() / "VEZADA" / "Remote");
    Reopen();
    EXPECT_EQ(Run("return Server_GetValue('Anything')"), "nil");
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "VEZADA" / "Remote" / "server.twkdb"));
}

TEST_F(ServerValueCacheTest, AFileThatIsNoDatabaseGivesNoResult) {
    std::filesystem::create_directories(folder.path() / "VEZADA" / "Remote");
    test::WriteFile(folder.path() / "VEZADA" / "Remote" / "server.twkdb", std::string(200, 'x'));
    Reopen();
    EXPECT_EQ(Run("return Server_GetValue('Anything')"), "");
    EXPECT_EQ(test::ReadFile(folder.path() / "VEZADA" / "Remote" / "server.twkdb"), std::string(200, 'x'));
}

} // namespace
