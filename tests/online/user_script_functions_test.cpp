// The user script functions: registration, argument checks and conversions, and what each reads from
// the online client or hands to it.
#include "core/engine_globals.h"
#include "online/online_user_state.h"
#include "online/user_script_functions.h"
#include "online_test_support.h"
#include "support/installed_service.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Records every request the functions hand to the online client.
class RecordedRequests : public OnlineUserRequests {
public:
    // An empty name is recorded as "Login()", which is how the tests see that a script's nil
    // reached the client as empty text.
    bool Login(const std::string& name) override {
        calls.push_back("Login(" + name + ")");
        return loginResult;
    }
    // The key is unsigned and the value signed, so the recorded text also shows how a script
    // number was converted: key -1 reads 4294967295 while value -3 keeps its sign.
    void SetOnlineValue(uint32_t key, int32_t value) override {
        calls.push_back("SetOnlineValue(" + std::to_string(key) + "," + std::to_string(value) + ")");
    }
    void SendEmail(const std::string& email) override { calls.push_back("SendEmail(" + email + ")"); }
    void SetReferrer(uint64_t id) override { calls.push_back("SetReferrer(" + std::to_string(id) + ")"); }
    void AddFriend(uint64_t id, bool flag) override {
        calls.push_back("AddFriend(" + std::to_string(id) + "," + (flag ? "true" : "false") + ")");
    }
    void DeleteFriend(uint64_t id) override { calls.push_back("DeleteFriend(" + std::to_string(id) + ")"); }
    void RequestNews(uint32_t first, uint32_t second) override {
        calls.push_back("RequestNews(" + std::to_string(first) + "," + std::to_string(second) + ")");
    }
    void RequestRoomCounts() override { calls.push_back("RequestRoomCounts"); }

    // Entries stay in call order and are not cleared within a test, so each ElementsAre check must
    // list everything requested since the test began.
    std::vector<std::string> calls;
    bool loginResult = true;
};

class UserFunctionsTest : public online_test::UserDataTest {
protected:
    // The recorder is installed before any script can run, and true asks for the login functions
    // as well.
    UserFunctionsTest() {
        test::InstallService(online_user_requests, &requests);
        LuaSetUp_User(state, true);
    }
    // This body runs before the members are destroyed, so the service pointer is reset while the
    // recorder still exists.
    ~UserFunctionsTest() override { test::InstallService(online_user_requests, nullptr); }

    // Sets both connection flags and the identity under the user state's lock. Tests call it again
    // to change the id, the name staying "Player".
    void Connect(uint64_t id) {
        OnlineUserState& user = *online_user_state;
        std::lock_guard<std::mutex> guard(user.lock);
        user.hasPeer = true;
        user.connected = true;
        user.userId = id;
        user.userName = "Player";
    }

    RecordedRequests requests;
};

TEST_F(UserFunctionsTest, LoginFunctionsExistOnlyWhereAsked) {
    LuaState mainState;
    mainState.Open();
    LuaSetUp_User(mainState, false);
    for (const char* name : {"User_Login", "User_LoginLocal", "User_Logout"}) {
        // Each lookup pushes its result and nothing pops it, so index -1 is the value just
        // fetched.
        mainState.GetGlobal(name);
        EXPECT_TRUE(mainState.IsNil(-1)) << name;
        state.GetGlobal(name);
        EXPECT_TRUE(state.IsCFunction(-1)) << name;
    }
    for (const char* name : {"User_ID", "User_Name", "User_GetValue", "User_SetValue", "User_GetOnlineValue",
                             "User_SetOnlineValue", "User_GetEmail", "User_SetEmail", "User_SetReferrer",
                             "User_GetReferralCount", "AddFriend", "DeleteFriend", "GetNews",
                             "GetServerAddress", "GetRoomCounts"}) {
        mainState.GetGlobal(name);
        EXPECT_TRUE(mainState.IsCFunction(-1)) << name;
    }
}

TEST_F(UserFunctionsTest, LoginHandsTheNameOnAndReturnsWhetherItStarted) {
    EXPECT_EQ(Run("return User_Login('Ann')"), "true");
    requests.loginResult = false;
    EXPECT_EQ(Run("return User_Login(nil)"), "false");
    EXPECT_THAT(requests.calls, ElementsAre("Login(Ann)", "Login()"));
    // Count and type are checked before the client is called: the size check at the end still
    // finds only the two earlier logins.
    EXPECT_THAT(Run("User_Login('a', 'b', 'c')"), HasSubstr("Incorrect number of paramters wanted 1 got 3"));
    EXPECT_THAT(Run("User_Login(5)"), HasSubstr("Paramter 1 incorrect type wanted String or Nil got Number"));
    EXPECT_EQ(requests.calls.size(), 2u);
}

TEST_F(UserFunctionsTest, LogoutIsOnlyRequested) {
    // Cleared first, so that a true afterwards can only come from the script call.
    online_user_state->logoutRequested = false;
    EXPECT_EQ(Run("User_Logout()"), "");
    EXPECT_TRUE(online_user_state->logoutRequested);
}

TEST_F(UserFunctionsTest, IdentityOfTheConnectedUser) {
    EXPECT_EQ(Run("return User_ID(), User_Name()"), "'', nil");
    // The id is written as uppercase hexadecimal without leading zeros, so 0x00AB becomes 'AB'.
    Connect(0x00AB);
    EXPECT_EQ(Run("return User_ID(), User_Name()"), "'AB', 'Player'");
    Connect(0x0110000100ABCDEFull);
    EXPECT_EQ(Run("return User_ID()"), "'110000100ABCDEF'");
    // Id 0 gives empty text even while connected, the same answer as with no connection.
    Connect(0);
    EXPECT_EQ(Run("return User_ID()"), "''");
    EXPECT_THAT(Run("User_ID(1)"), HasSubstr("Incorrect number of paramters wanted 0 got 1"));
}

TEST_F(UserFunctionsTest, OnlineValuesNeedAConnection) {
    EXPECT_EQ(Run("return User_GetOnlineValue(7)"), "") << "no result at all";
    Connect(1);
    // Values are stored unsigned but handed to scripts as signed, so 0xFFFFFFFF reads as -1. Key
    // 8.9 is cut to 8 and finds the same entry.
    online_user_state->onlineValues[8] = 0xFFFFFFFFu;
    EXPECT_EQ(Run("return User_GetOnlineValue(7), User_GetOnlineValue(8), User_GetOnlineValue(8.9)"),
              "0, -1, -1");
    EXPECT_EQ(online_user_state->onlineValues.count(7), 1u) << "a key read is stored with 0";
    {
        std::lock_guard<std::mutex> guard(online_user_state->lock);
        // Only the peer flag is cleared and connected stays true, so a missing peer alone is
        // enough to withhold the result.
        online_user_state->hasPeer = false;
    }
    EXPECT_EQ(Run("return User_GetOnlineValue(7)"), "");
    // Setting, unlike reading, still reaches the client without a peer. The fraction is cut
    // towards zero, -3.9 to -3, and key -1 wraps to 4294967295.
    Run("User_SetOnlineValue(7, -3.9) User_SetOnlineValue(-1, 2)");
    EXPECT_THAT(requests.calls, ElementsAre("SetOnlineValue(7,-3)", "SetOnlineValue(4294967295,2)"));
    EXPECT_THAT(Run("User_SetOnlineValue(7, '1')"),
                HasSubstr("Paramter 2 incorrect type wanted Number got String"));
}

TEST_F(UserFunctionsTest, EmailChangesOnlyToANewShortText) {
    online_user_state->email = "old@example.com";
    EXPECT_EQ(Run("User_SetEmail('old@example.com') return User_GetEmail()"), "'old@example.com'");
    // 256 characters is one too many and 255 is the longest accepted. The empty request list
    // covers both this refusal and the unchanged address before it.
    Run("User_SetEmail('" + std::string(256, 'a') + "')");
    EXPECT_TRUE(requests.calls.empty());
    Run("User_SetEmail('" + std::string(255, 'b') + "')");
    // An accepted address is stored locally as well as sent to the client.
    EXPECT_EQ(online_user_state->email, std::string(255, 'b'));
    EXPECT_THAT(requests.calls, ElementsAre("SendEmail(" + std::string(255, 'b') + ")"));
}

TEST_F(UserFunctionsTest, UserIdsAreReadAsHexadecimalText) {
    // Parsing takes hexadecimal digits of either case and stops at the first other character:
    // 'aBc1g' is read as 0xABC1, which is 43969. Text with no leading digit gives 0, and the
    // request is still made. Sixteen F digits fill all 64 bits.
    Run("User_SetReferrer('00ab') AddFriend('aBc1g', true) AddFriend('zz', false) DeleteFriend('') "
        "DeleteFriend('FFFFFFFFFFFFFFFF')");
    EXPECT_THAT(requests.calls, ElementsAre("SetReferrer(171)", "AddFriend(43969,true)", "AddFriend(0,false)",
                                            "DeleteFriend(0)", "DeleteFriend(18446744073709551615)"));
    EXPECT_EQ(UserIdFromText("12 34"), 0x12u);
    EXPECT_EQ(UserIdText(0xABCDEFull), "ABCDEF");
    EXPECT_THAT(Run("AddFriend('1', 1)"), HasSubstr("Paramter 2 incorrect type wanted Boolean got Number"));
    // Lua would readily turn a number into a string, but the type check refuses it.
    EXPECT_THAT(Run("AddFriend(1, true)"), HasSubstr("Paramter 1 incorrect type wanted String got Number"));
}

TEST_F(UserFunctionsTest, NewsReferralsServerAndRoomCounts) {
    // This is above the largest signed 32-bit value, 2147483647, so a positive result shows that
    // the count is not passed through a signed integer.
    online_user_state->referralCount = 4000000000u;
    online_user_state->serverHost = "10.1.2.3";
    EXPECT_EQ(Run("return User_GetReferralCount(), GetServerAddress()"), "4e+09, '10.1.2.3'");
    // News is requested without a connection, but room counts are not. The skipped call is dropped
    // rather than queued, since after connecting only one RequestRoomCounts appears.
    Run("GetNews(1, -1) GetRoomCounts()");
    EXPECT_THAT(requests.calls, ElementsAre("RequestNews(1,4294967295)"));
    Connect(1);
    Run("GetRoomCounts()");
    EXPECT_THAT(requests.calls, ElementsAre("RequestNews(1,4294967295)", "RequestRoomCounts"));
    EXPECT_THAT(Run("GetNews(1)"), HasSubstr("Incorrect number of paramters wanted 2 got 1"));
}

} // namespace
