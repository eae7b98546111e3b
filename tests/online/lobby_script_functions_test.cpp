// The lobby's global functions for chat, whispers, client lists and the queue: argument checks, the
// conversions, and what each hands to the online client.
#include "online/lobby_script_functions.h"
#include "online/online_user_state.h"
#include "online_test_support.h"
#include "support/installed_service.h"

#include <gmock/gmock.h>

#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Records each request a Lua script makes through the lobby functions, so the tests can compare
// the converted arguments as text. The fixture installs the recorder as the online_user_requests
// service and then registers the functions in the Lua state. Run executes a piece of script, and
// an accepted call ends as one string in calls, in call order. Run gives back an empty string for
// a script without results, the returned values as text, or the error message of a refused call.
// Match information flows the other way, from the recorder's match field into a Lua table.
class RecordedLobbyRequests : public OnlineUserRequests {
public:
    void SetChatChannel(int32_t channel, bool add) override {
        calls.push_back(std::string(add ? "Add(" : "Remove(") + std::to_string(channel) + ")");
    }
    void SendChat(int32_t channel, const std::string& text) override {
        calls.push_back("Chat(" + std::to_string(channel) + "," + text + ")");
    }
    void SendWhisper(uint64_t id, const std::string& text) override {
        calls.push_back("Whisper(" + std::to_string(id) + "," + text + ")");
    }
    void RequestClientList(int32_t channel) override {
        calls.push_back("List(" + std::to_string(channel) + ")");
    }
    void JoinBattleQueue(uint32_t a, uint32_t b, uint8_t c, int32_t players, uint8_t e, bool flag) override {
        // std::to_string promotes the uint8_t values to int, so they are recorded as decimal
        // digits and not as characters.
        calls.push_back("Join(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) +
                        "," + std::to_string(players) + "," + std::to_string(e) + "," + (flag ? "1" : "0") +
                        ")");
    }
    void LeaveBattleQueue() override { calls.push_back("Leave"); }
    void CreateAlliance(const std::string& name, const std::string& tag, const std::string& motto,
                        uint32_t colour, uint32_t symbol) override {
        Record("Create", {name, tag, motto, std::to_string(colour), std::to_string(symbol)});
    }
    void DeleteAlliance() override { Record("Delete", {}); }
    void JoinAlliance(const std::string& name) override { Record("Join", {name}); }
    void LeaveAlliance() override { Record("LeaveAlliance", {}); }
    void RemoveFromAlliance(uint64_t id) override { Record("Remove", {std::to_string(id)}); }
    void RequestAllianceData(const std::string& name) override { Record("Data", {name}); }
    void RequestAllAllianceData() override { Record("All", {}); }
    void RequestAllianceMembers(const std::string& name) override { Record("Members", {name}); }
    void RequestAllianceMembership(uint64_t id) override { Record("Membership", {std::to_string(id)}); }
    void SetAllianceOfficer(uint8_t role, uint64_t id) override {
        Record("Officer", {std::to_string(role), std::to_string(id)});
    }
    void SetAllianceMotto(const std::string& motto) override { Record("Motto", {motto}); }
    void SetAllianceValue(uint8_t code, uint32_t value) override {
        Record("Value", {std::to_string(code), std::to_string(value)});
    }
    void AllianceBankTransfer(int32_t amount) override { Record("Bank", {std::to_string(amount)}); }
    void RequestRankings(uint32_t a, uint32_t b, uint32_t c) override {
        Record("Rankings", {std::to_string(a), std::to_string(b), std::to_string(c)});
    }
    void SetTrade(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override {
        Record("Trade", {std::to_string(a), std::to_string(b), std::to_string(c), std::to_string(d)});
    }
    void BuyTrade(uint64_t id) override { Record("Buy", {std::to_string(id)}); }
    void RequestOwnTrade() override { Record("Own", {}); }
    void RequestAllTrades() override { Record("Trades", {}); }

    void Record(const std::string& name, std::initializer_list<std::string> arguments) {
        std::string call = name + "(";
        // The comma is left out while the text still ends in the opening parenthesis, that is
        // before the first argument: "Officer" with "1" and "2" becomes "Officer(1,2)", and an
        // empty list gives "Delete()".
        for (const std::string& argument : arguments)
            call += (call.back() == '(' ? "" : ",") + argument;
        calls.push_back(call + ")");
    }
    std::optional<OnlineMatchInfo> MatchInfo() override { return match; }

    std::vector<std::string> calls;
    // Empty until a test fills it, which the script sees as nil.
    std::optional<OnlineMatchInfo> match;
};

class LobbyFunctionsTest : public online_test::UserDataTest {
protected:
    LobbyFunctionsTest() {
        test::InstallService(online_user_requests, &requests);
        LuaSetUp_Lobby(state);
    }
    // The destructor body runs before the requests member is destroyed, so the service stops
    // pointing at the recorder while it still exists.
    ~LobbyFunctionsTest() override { test::InstallService(online_user_requests, nullptr); }

    RecordedLobbyRequests requests;
};

TEST_F(LobbyFunctionsTest, ArgumentsAreCheckedAndConvertedBeforeTheRequest) {
    // Fractions are cut toward zero, so 2.9 becomes 2 and -3.7 becomes -3. Channel 300 passes
    // unchanged, since nothing is narrowed to a byte at this level.
    EXPECT_EQ(Run("AddToChatChannel(2.9) RemoveFromChatChannel(-3.7) RequestClientList(300)"), "");
    // User ids arrive as hexadecimal text. A 0x prefix and leading blanks are accepted ('0x1a' is
    // 26, ' ff' is 255), and text without a hexadecimal digit gives id 0, with the request still
    // made.
    EXPECT_EQ(
        Run("SendChat(-1, 'hi') SendWhisper('0x1a', 'a') SendWhisper('zz', 'b') SendWhisper(' ff', 'c')"),
        "");
    // An id too long for 64 bits is held at the largest uint64_t and does not wrap.
    EXPECT_EQ(Run("SendWhisper('FFFFFFFFFFFFFFFFFF', 'd') LeaveBattleQueue()"), "");
    // A negative number wraps when it becomes unsigned: -1 turns into 4294967295.
    EXPECT_EQ(Run("JoinBattleQueue(1, -1, 3, 8, 5, true)"), "");
    // ElementsAre fixes the number and order of the calls as well as their text, so an additional
    // request would fail here too.
    EXPECT_THAT(requests.calls,
                ElementsAre("Add(2)", "Remove(-3)", "List(300)", "Chat(-1,hi)", "Whisper(26,a)",
                            "Whisper(0,b)", "Whisper(255,c)", "Whisper(18446744073709551615,d)", "Leave",
                            "Join(1,4294967295,3,8,5,1)"));
    // The log line shows the values after conversion, hence 4294967295 where the script wrote -1.
    EXPECT_THAT(Log(), HasSubstr("JoinBattleQueue(1,4294967295,3,8,5,1)\n"));

    // Emptied so that the last check of the test covers the refused calls alone.
    requests.calls.clear();
    EXPECT_THAT(Run("SendChat('a', 'b')"), HasSubstr("Paramter 1 incorrect type wanted Number got String"));
    EXPECT_THAT(Run("JoinBattleQueue(1, 2, 3, 4, 5)"),
                HasSubstr("Incorrect number of paramters wanted 6 got 5"));
    // Lua itself readily turns numbers into strings, but here a number is refused where a string
    // is wanted.
    EXPECT_THAT(Run("SendWhisper('1', 2)"), HasSubstr("Paramter 2 incorrect type wanted String got Number"));
    EXPECT_THAT(Run("LeaveBattleQueue(1)"), HasSubstr("Incorrect number of paramters wanted 0 got 1"));
    EXPECT_TRUE(requests.calls.empty());
}

TEST_F(LobbyFunctionsTest, MatchInfoDescribesTheCurrentMatchOrIsNil) {
    EXPECT_EQ(Run("return GetPVPMatchInfo()"), "nil");
    // Ids reach the script as upper-case hexadecimal text without a prefix: 0xABC is 'ABC' and 0
    // is '0'. The player list counts from 1, and p[3] being nil shows that it ends after the two
    // players.
    requests.match = OnlineMatchInfo{3, 7, {{"Ann", 0, 2, 1}, {"Bob", 0xABC, 5, -1}}};
    EXPECT_EQ(
        Run("local m = GetPVPMatchInfo() local p = m.Players return m.Type, m.MapIndex, p[1].DisplayName, "
            "p[1].ID, p[1].Level, p[2].ID, p[2].Race, p[3]"),
        "3, 7, 'Ann', '0', 2, 'ABC', -1, nil");
    EXPECT_THAT(Run("GetPVPMatchInfo(1)"), HasSubstr("Incorrect number of paramters wanted 0 got 1"));
}

TEST_F(LobbyFunctionsTest, AllianceRankingAndTradeFunctionsHandOnTheirConvertedArguments) {
    // The number and id conversions are the same as for the chat functions: 3.7 becomes 3, -1
    // becomes 4294967295, 'ab' is 171 and 'zz' is 0.
    EXPECT_EQ(Run("CreateAlliance('W', 'T', 'M', 3.7, -1) DeleteAlliance() JoinAlliance('W') LeaveAlliance() "
                  "RemoveFromAlliance('ab') RequestAllianceData('W') RequestAllAllianceData() "
                  "RequestAllianceMembers('W') RequestAllianceMembership('zz')"),
              "");
    // Several script functions share one request. Leader, treasurer and recruiter pass roles 0, 1
    // and 2 to SetAllianceOfficer; colour, symbol and member cap pass codes 1, 2 and 3 to
    // SetAllianceValue. A deposit keeps its sign and a withdrawal negates it, so withdrawing 50
    // transfers -50 and withdrawing -5 transfers 5.
    EXPECT_EQ(Run("SetAllianceLeader('1') SetAllianceTreasurer('2') SetAllianceRecruiter('0x3') "
                  "SetAllianceMotto('m') SetAllianceColor(5) SetAllianceSymbol(6) SetAllianceMemberCap(7.9) "
                  "AllianceBankDeposit(50) AllianceBankWithdraw(50) AllianceBankWithdraw(-5)"),
              "");
    EXPECT_EQ(
        Run("RequestRankings(1, -1, 3) SetTrade(1, 2, 3, -4) BuyTrade('1A') GetOwnTrade() GetAllTrades()"),
        "");
    EXPECT_THAT(requests.calls,
                ElementsAre("Create(W,T,M,3,4294967295)", "Delete()", "Join(W)", "LeaveAlliance()",
                            "Remove(171)", "Data(W)", "All()", "Members(W)", "Membership(0)", "Officer(0,1)",
                            "Officer(1,2)", "Officer(2,3)", "Motto(m)", "Value(1,5)", "Value(2,6)",
                            "Value(3,7)", "Bank(50)", "Bank(-50)", "Bank(5)", "Rankings(1,4294967295,3)",
                            "Trade(1,2,3,4294967292)", "Buy(26)", "Own()", "Trades()"));

    requests.calls.clear();
    EXPECT_THAT(Run("CreateAlliance('W', 'T', 'M', 3)"),
                HasSubstr("Incorrect number of paramters wanted 5 got 4"));
    // Four of the five arguments have the right type, so the message must name the position of the
    // wrong one.
    EXPECT_THAT(Run("CreateAlliance('W', 'T', 3, 3, 4)"),
                HasSubstr("Paramter 3 incorrect type wanted String got Number"));
    EXPECT_THAT(Run("SetAllianceColor('x')"),
                HasSubstr("Paramter 1 incorrect type wanted Number got String"));
    EXPECT_THAT(Run("BuyTrade(1)"), HasSubstr("Paramter 1 incorrect type wanted String got Number"));
    EXPECT_THAT(Run("GetOwnTrade(1)"), HasSubstr("Incorrect number of paramters wanted 0 got 1"));
    EXPECT_THAT(Run("RequestRankings(1, 2)"), HasSubstr("Incorrect number of paramters wanted 3 got 2"));
    // A refused call must stop before the client is reached, even when its earlier arguments were
    // valid.
    EXPECT_TRUE(requests.calls.empty());
}

} // namespace
