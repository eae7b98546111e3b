// The lobby's friends, alliances, news, referral, announcements, rankings and trades: the bytes of
// each request and when it is sent, each server answer raised as its event with its tables and log
// line, truncated and hostile answers, and the whole round through the script functions and the test
// server on loopback.
#include "lobby_fixture.h"
#include "online/lobby_messages.h"
#include "online/lobby_script_functions.h"
#include "online/user_script_functions.h"
#include "support/installed_service.h"
#include "support/log_lines.h"

namespace {

using namespace online_test;

// Each handler appends what it got to Got: booleans as T or F, nil as nil, lists entry by entry.
constexpr const char* Handlers = R"(
DeclareGlobal('Got', '')
local function B(v) if v == nil then return 'nil' end if v then return 'T' end return 'F' end
local function S(v) if v == nil then return 'nil' end return v end
function CallBack.OnAddFriend(id, name, f, st, s2)
  Got = Got .. 'add ' .. id .. ',' .. name .. ',' .. B(f) .. ',' .. st .. ',' .. B(s2) .. ';' end
function CallBack.OnDeleteFriend(id, f) Got = Got .. 'del ' .. id .. ',' .. B(f) .. ';' end
function CallBack.OnFriendStatusChange(id, st) Got = Got .. 'status ' .. id .. ',' .. st .. ';' end
function CallBack.OnCreateAlliance(r) Got = Got .. 'create ' .. r .. ';' end
local function A(a) return a.Name .. ',' .. a.Tag .. ',' .. a.Motto .. ',' .. a.LeaderID .. ',' ..
  a.LeaderName .. ',' .. a.TreasurerID .. ',' .. a.TreasurerName .. ',' .. a.RecruiterID .. ',' ..
  a.RecruiterName .. ',' .. a.Color .. ',' .. a.Symbol .. ',' .. a.Bank .. ',' .. a.MemberCap .. ',' ..
  a.MemberCount end
function CallBack.OnRequestAllianceData(a) Got = Got .. 'data ' .. A(a) .. ';' end
function CallBack.OnRequestAllAllianceData(list) Got = Got .. 'all'
  local i = 1 while list[i] do Got = Got .. ' ' .. list[i].Name i = i + 1 end Got = Got .. ';' end
function CallBack.OnRequestAllianceMembers(list) Got = Got .. 'members'
  local i = 1 while list[i] do Got = Got .. ' ' .. list[i].Name .. '=' .. list[i].ID i = i + 1 end
  Got = Got .. ';' end
function CallBack.OnRequestAllianceMembership(id, a, b)
  Got = Got .. 'membership ' .. id .. ',' .. a .. ',' .. b .. ';' end
function CallBack.OnAllianceBankWithdraw(ok) Got = Got .. 'bank ' .. B(ok) .. ';' end
function CallBack.OnNewsResult(list) Got = Got .. 'news'
  local i = 1 while list[i] do Got = Got .. ' ' .. list[i].Date .. ',' .. list[i].Title .. ',' ..
  string.length(list[i].Body) i = i + 1 end Got = Got .. ';' end
function CallBack.OnReferralResult(r) Got = Got .. 'referral ' .. r .. ';' end
function CallBack.OnAnnouncement(t) Got = Got .. 'announce ' .. t .. ';' end
function CallBack.OnRankingResults(a, b, c, list) Got = Got .. 'rank ' .. a .. ',' .. S(b) .. ',' .. c .. ':'
  local i = 1 while list[i] do Got = Got .. ' ' .. list[i].Name .. '=' .. list[i].Value i = i + 1 end
  Got = Got .. ';' end
local function O(o) return o.OfferType .. ',' .. o.OfferQuantity .. ',' .. o.CostType .. ',' ..
  o.CostQuantity end
function CallBack.OnGetOwnTrade(o) Got = Got .. 'own ' .. O(o) .. ',' .. S(o.BuyerID) .. ',' ..
  S(o.BuyerName) .. ';' end
function CallBack.OnGetAllTrades(list) Got = Got .. 'trades'
  local i = 1 while list[i] do Got = Got .. ' ' .. list[i].SellerID .. ',' .. list[i].SellerName ..
  ',' .. O(list[i]) i = i + 1 end Got = Got .. ';' end
)";

class LobbyRepliesTest : public LobbyFixture {
protected:
    // The fixture keeps this pointer and runs the script in SetUp, after construction, so the text
    // must outlive the constructor. A string literal does.
    LobbyRepliesTest() : LobbyFixture(Handlers) {}
};

// Builds the body of one alliance entry, without a message id, so that one or several can follow
// an id or a count. The order is the wire order: three texts with one-byte lengths, three officers
// as id and two-byte-length name, then color, symbol, bank, member cap and member count. "Wolves"
// gives 75 bytes, which the cut positions in the table below depend on.
std::vector<uint8_t> Alliance(const std::string& name) {
    return Bytes({Str8(name), Str8("TAG"), Str8("motto"), U64(7), Str16("Ann"), U64(8), Str16("Bob"), U64(9),
                  Str16("Cy"), U32(3), U32(4), U32(500), U32(20), U32(3)});
}

TEST_F(LobbyRepliesTest, RequestsCarryTheirFieldsAndHonourTheirConditions) {
    conline& online = LogIn();
    // Makes thirty calls, five of which break a length limit and must send nothing, which leaves
    // the 25 messages in expected. It is a lambda so that the logged-out pass repeats exactly the
    // same calls.
    const auto sendAll = [&] {
        // The byte after the id holds flags: bit 0 marks an addition and bit 1 carries the second
        // argument, so these three calls send 3, 1 and 0.
        online.AddFriend(0xAB, true);
        online.AddFriend(0xAB, false);
        online.DeleteFriend(0xAB);
        // Sits on both limits: 255 is the longest name a one-byte length can hold, and a tag of
        // five letters still goes out. The last argument has four different bytes so that the
        // expected 4, 3, 2, 1 proves the low byte is sent first.
        online.CreateAlliance(std::string(255, 'n'), "TAGGG", "m", 3, 0x01020304);
        // This call and the next two each exceed one limit by one: a tag of six letters, a name of
        // 256 and a motto of 256. A length of 256 would wrap to 0 in its single byte.
        online.CreateAlliance("n", "TAGGGG", "m", 3, 4);
        online.CreateAlliance(std::string(256, 'n'), "T", "m", 3, 4);
        online.CreateAlliance("n", "T", std::string(256, 'm'), 3, 4);
        online.DeleteAlliance();
        online.JoinAlliance("Wolves");
        // The name is sent here without a length, as the rest of the message, yet 256 letters are
        // refused just as when creating an alliance.
        online.JoinAlliance(std::string(256, 'n'));
        online.LeaveAlliance();
        online.RemoveFromAlliance(0xAB);
        online.RequestAllianceData("Wolves");
        online.RequestAllAllianceData();
        online.RequestAllianceMembers("Wolves");
        online.RequestAllianceMembership(0xAB);
        online.SetAllianceOfficer(1, 0xAB);
        online.SetAllianceMotto("Howl");
        online.SetAllianceMotto(std::string(256, 'm'));
        // Shares message id 162 with the motto. The second byte picks what is changed, 0 for the
        // motto and here 3, and decides whether text or a 32-bit number follows.
        online.SetAllianceValue(3, 20);
        // A negative amount travels as two's complement, low byte first: -50 is 0xFFFFFFCE and
        // arrives as CE FF FF FF.
        online.AllianceBankTransfer(-50);
        online.SetOnlineValue(9, -1);
        online.RequestNews(1, 2);
        online.SendEmail("a@b");
        online.SetReferrer(0xAB);
        online.RequestRankings(5, 0xFFFFFFFF, 20);
        online.SetTrade(1, 2, 3, 4);
        online.BuyTrade(0x1A);
        online.RequestOwnTrade();
        online.RequestAllTrades();
    };
    sendAll();
    // The four trade requests have their own array because they are expected twice: at the end of
    // the first pass and as the whole of the second.
    const std::vector<uint8_t> trades[] = {
        Bytes({{173}, U32(1), U32(2), U32(3), U32(4)}), Bytes({{174}, U64(0x1A)}), {175}, {176}};
    const std::vector<std::vector<uint8_t>> expected = {
        Bytes({{151, 3}, U64(0xAB)}),
        Bytes({{151, 1}, U64(0xAB)}),
        Bytes({{151, 0}, U64(0xAB)}),
        Bytes({{152}, Str8(std::string(255, 'n')), Str8("TAGGG"), Str8("m"), U32(3), {4, 3, 2, 1}}),
        {153},
        Bytes({{154}, Chars("Wolves")}),
        {155},
        Bytes({{156}, U64(0xAB)}),
        Bytes({{157}, Chars("Wolves")}),
        {158},
        Bytes({{159}, Chars("Wolves")}),
        Bytes({{160}, U64(0xAB)}),
        Bytes({{161, 1}, U64(0xAB)}),
        Bytes({{162, 0}, Chars("Howl")}),
        Bytes({{162, 3}, U32(20)}),
        {163, 0xCE, 0xFF, 0xFF, 0xFF},
        Bytes({{147}, U32(9), U32(0xFFFFFFFF)}),
        Bytes({{167}, U32(1), U32(2)}),
        Bytes({{168}, Chars("a@b")}),
        Bytes({{169}, U64(0xAB)}),
        Bytes({{172}, U32(5), U32(0xFFFFFFFF), U32(20)}),
        trades[0],
        trades[1],
        trades[2],
        trades[3],
    };
    // Message 176 is the last one sendAll sends, so its arrival marks the end of the pass.
    // Comparing earlier could see a partial list.
    ASSERT_TRUE(server.WaitFor([&] { return server.Count(176) == 1; }));
    EXPECT_EQ(LobbyRequests(), expected);
    EXPECT_EQ(online.online_values.at(9), 0xFFFFFFFFu);
    // The log writes the id in decimal, 0xAB as 171, while script handlers receive it as the hex
    // text AB.
    EXPECT_TRUE(test::LogHas("send_set_referrer(171)"));
    // The second argument was passed as 0xFFFFFFFF, and the line shows it as a signed number.
    EXPECT_TRUE(test::LogHas("request_rankings(5,-1,20)"));

    // Logged out, only the trades, which need no more than the peer, are sent; no value is stored.
    online.connected = false;
    // The first pass left entry 9 here. Without the clearing, the final check for emptiness would
    // fail even if the logged-out call stored nothing.
    online.online_values.clear();
    sendAll();
    ASSERT_TRUE(server.WaitFor([&] { return server.Count(176) == 2; }));
    // The server keeps what it received in the first pass, so the full record is the 25 earlier
    // messages followed by the four trades.
    std::vector<std::vector<uint8_t>> again = expected;
    again.insert(again.end(), std::begin(trades), std::end(trades));
    EXPECT_EQ(LobbyRequests(), again);
    EXPECT_TRUE(online.online_values.empty());
}

TEST_F(LobbyRepliesTest, AnswersRaiseTheirEventsForCompleteEntriesOnly) {
    LogIn();
    // The two entries differ in flag bit 2: 0x07 gives a status of 1 and 0x03 a status of 2.
    // Entries are raised one by one while reading, so a list cut in its second entry has already
    // delivered Bob.
    const std::vector<uint8_t> friends =
        Bytes({{149}, U32(2), {0x07}, U64(0xAB), Str16("Bob"), {0x03}, U64(0xCD), Str16("Cy")});
    // Sent out of name order and with two entries called Bo, ids 2 and 4, so that the result shows
    // both the sorting and that equal names keep their order.
    const std::vector<uint8_t> members = Bytes(
        {{159}, U32(4), U64(1), Str16("Zed"), U64(2), Str16("Bo"), U64(3), Str16("Al"), U64(4), Str16("Bo")});
    // The first body exceeds 65535 bytes, so a 16-bit length could not describe it. The first 16
    // bytes run up to the body, which means a cut at 1000 keeps 984 of its 70000 bytes, and the
    // handler then gets no list at all.
    const std::vector<uint8_t> news = Bytes({{167},
                                             U32(2),
                                             Str8("d1"),
                                             Str16("t1"),
                                             U32(70000),
                                             Chars(std::string(70000, 'b')),
                                             Str8("d2"),
                                             Str16("t2"),
                                             U32(0)});
    // Each entry has its value before its name, and values are signed: 0xFFFFFFFE reaches the
    // handler as -2. The second and third numbers are both 20, and since 20 is not below 20 the
    // handler gets nil for the second.
    const std::vector<uint8_t> rankings =
        Bytes({{172}, U32(5), U32(20), U32(20), U32(2), U32(0xFFFFFFFE), Str16("Ann"), U32(7), Str16("Bob")});
    // This answer has no count: entries follow each other to the end of the message, so the id
    // alone is a valid empty list. One missing byte in the last entry discards the first as well.
    // The quantity 0xFFFFFFFC reads as -4.
    const std::vector<uint8_t> trades = Bytes({{176},
                                               U64(0xAB),
                                               Str16("Bob"),
                                               U32(1),
                                               U32(2),
                                               U32(3),
                                               U32(0xFFFFFFFC),
                                               U64(0xCD),
                                               Str16("Cy"),
                                               U32(5),
                                               U32(6),
                                               U32(7),
                                               U32(8)});
    // What the handler's A function prints for Alliance("Wolves"), field by field. A change to the
    // builder's values needs the same change here.
    const std::string allianceText = "Wolves,TAG,motto,7,Ann,8,Bob,9,Cy,3,4,500,20,3";
    // Each case pairs an answer with the exact text the handlers must collect. An empty text means
    // no event was raised, which differs from an event with an empty list, such as "all;" or
    // "trades;".
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string got;
    } cases[] = {
        {"friend list", friends, "add AB,Bob,T,1,T;add CD,Cy,T,2,T;"},
        {"empty friend list", Bytes({{149}, U32(0)}), ""},
        {"friend list cut in its second entry", Cut(friends, friends.size() - 1), "add AB,Bob,T,1,T;"},
        {"friend list of a huge count", Bytes({{149}, U32(0xFFFFFFFF), {0}, U64(0), Str16("Z")}),
         "add ,Z,F,2,T;"},
        {"status", Bytes({{150, 1}, U64(0xAB)}), "status AB,1;"},
        {"status none", Bytes({{150, 2}, U64(0xAB)}), "status AB,2;"},
        {"status above 2", Bytes({{150, 3}, U64(0xAB)}), ""},
        {"status cut", {150, 1, 0xAB}, ""},
        {"friend added", Bytes({{151, 0x1F}, U64(0xAB), Chars("Bob")}), "add AB,Bob,T,1,T;"},
        {"friend removed", Bytes({{151, 0x02}, U64(0xAB)}), "del AB,T;"},
        {"friend added without a name", Bytes({{151, 0x01}, U64(0xAB)}), "add AB,,F,2,F;"},
        {"friend change cut", {151, 0x01, 0xAB}, ""},
        {"alliance made", {152, 0}, "create success;"},
        {"alliance tag taken", {152, 3}, "create tag taken;"},
        {"alliance result 4", {152, 4}, "create ;"},
        {"alliance result -1", {152, 0xFF}, "create ;"},
        {"alliance result of three bytes", {152, 3, 0}, ""},
        {"alliance result missing", {152}, ""},
        {"bank done", {163, 1}, "bank T;"},
        {"bank refused", {163, 0}, "bank F;"},
        {"bank result -1", {163, 0xFF}, "bank T;"},
        {"bank result of three bytes", {163, 1, 0}, ""},
        {"alliance data", Bytes({{157}, Alliance("Wolves")}), "data " + allianceText + ";"},
        {"alliance data cut", Cut(Bytes({{157}, Alliance("Wolves")}), 60), ""},
        {"no alliances", Bytes({{158}, U32(0)}), "all;"},
        {"all alliances", Bytes({{158}, U32(2), Alliance("Wolves"), Alliance("Bears")}), "all Wolves Bears;"},
        {"all alliances claiming more than they hold", Bytes({{158}, U32(0x10000000), Alliance("Wolves")}),
         ""},
        {"all alliances cut", Cut(Bytes({{158}, U32(2), Alliance("Wolves"), Alliance("Bears")}), 100), ""},
        {"members by name, equal names in arrival order", members, "members Al=3 Bo=2 Bo=4 Zed=1;"},
        {"members cut", Cut(members, members.size() - 1), ""},
        {"members of a huge count", Bytes({{159}, U32(0xFFFFFFFF), U64(1), Str16("A")}), ""},
        {"membership", Bytes({{160}, U64(0xAB), Str16("Wolves"), Chars("leader")}),
         "membership AB,Wolves,leader;"},
        {"membership without a second text", Bytes({{160}, U64(0xAB), Str16("Wolves")}),
         "membership AB,Wolves,;"},
        {"membership cut", Bytes({{160}, U64(0xAB), {6, 0}, Chars("Wol")}), ""},
        {"news, a body of 70000 bytes", news, "news d1,t1,70000 d2,t2,0;"},
        {"no news", Bytes({{167}, U32(0)}), "news;"},
        {"news cut in a body", Cut(news, 1000), ""},
        {"news of a huge body count", Bytes({{167}, U32(1), Str8("d"), Str16("t"), U32(0xFFFFFFF0), {'b'}}),
         ""},
        {"referral success", {169, 0}, "referral success;"},
        {"referral invalid", {169, 1}, "referral invalid;"},
        {"referral 2", {169, 2}, "referral already set;"},
        {"referral 255", {169, 255}, "referral already set;"},
        {"referral missing", {169}, ""},
        {"announcement", Bytes({{170}, Chars("restart at noon")}), "announce restart at noon;"},
        {"empty announcement", {170}, "announce ;"},
        {"rankings, second not below third", rankings, "rank 5,nil,20: Ann=-2 Bob=7;"},
        {"rankings, second below third", Bytes({{172}, U32(5), U32(19), U32(20), U32(0)}), "rank 5,19,20:;"},
        {"rankings cut", Cut(rankings, rankings.size() - 1), ""},
        {"rankings of a huge count", Bytes({{172}, U32(5), U32(1), U32(2), U32(0xFFFFFFFF), U32(1)}), ""},
        {"no own offer", {175}, ""},
        {"own offer unbought", Bytes({{175}, U32(1), U32(2), U32(3), U32(0xFFFFFFFC), U64(0)}),
         "own 1,2,3,-4,nil,nil;"},
        {"own offer bought", Bytes({{175}, U32(1), U32(2), U32(3), U32(4), U64(0xAB), Chars("Bob")}),
         "own 1,2,3,4,AB,Bob;"},
        {"own offer bought by a nameless buyer", Bytes({{175}, U32(1), U32(2), U32(3), U32(4), U64(0xAB)}),
         "own 1,2,3,4,AB,;"},
        {"own offer cut", Bytes({{175}, U32(1), U32(2), U32(3), U32(4), {0xAB}}), ""},
        {"all offers", trades, "trades AB,Bob,1,2,3,-4 CD,Cy,5,6,7,8;"},
        {"no offers", {176}, "trades;"},
        {"all offers cut in the second", Cut(trades, trades.size() - 1), ""},
    };
    size_t malformed = 0;
    for (const auto& c : cases) {
        // The log is counted before and after each answer, so lines written earlier, during login
        // for instance, do not enter the sum.
        const size_t before = test::LogCountStarting("Network: Malformed Packet");
        // Answer empties Got first and handles the packet within the call, so no case depends on
        // the one before it, and no pumping is needed.
        EXPECT_EQ(Answer(c.bytes), c.got) << c.what;
        malformed += test::LogCountStarting("Network: Malformed Packet") - before;
    }
    // Every cut answer and every count larger than its message, and nothing else.
    EXPECT_EQ(malformed, 17u);
}

TEST_F(LobbyRepliesTest, EventsWriteTheirLogLinesWithServerTextsEscaped) {
    LogIn();
    // Removes one handler so that the news answer below shows that logging does not depend on
    // anyone listening.
    Run("CallBack.OnNewsResult = nil");
    // The name holds a line break and a quote. The expected line has the break as a backslash and
    // n, which keeps the entry on one line, while the quote stays as it is.
    Answer(Bytes({{149}, U32(1), {0x07}, U64(0xAB), Str16("B\n\"x")}));
    Answer(Bytes({{151, 0x02}, U64(0)}));
    Answer(Bytes({{150, 1}, U64(0xAB)}));
    Answer({152, 3});
    Answer(Bytes({{157}, Alliance("Wo\rlves")}));
    Answer(Bytes({{158}, U32(2), Alliance("Wolves"), Alliance("Bears")}));
    Answer(Bytes({{159}, U32(1), U64(1), Str16("Zed")}));
    Answer(Bytes({{160}, U64(0xAB), Str16("Wolves"), Chars("lead\ner")}));
    // The result byte is logged as a signed number, so 0xFF becomes -1. The handler sees the same
    // byte as true, as the table above checks.
    Answer({163, 0xFF});
    // Two items are logged as 6, whereas the line for two alliances says 2, so the number in the
    // news line is not the number of items.
    Answer(Bytes({{167}, U32(2), Str8("d"), Str16("t"), U32(0), Str8("d"), Str16("t"), U32(0)}));
    // Results 0 and 1 have texts of their own. Here 7, like 2 and 255 in the table, reads as
    // already set.
    Answer({169, 7});
    EXPECT_TRUE(test::LogHas(R"(OnAddFriend("171,B\n"x",1,1,1))"));
    EXPECT_TRUE(test::LogHas(R"(OnDeleteFriend("0",1))"));
    EXPECT_TRUE(test::LogHas(R"(OnFriendStatusChange("171",1))"));
    EXPECT_TRUE(test::LogHas(R"(OnCreateAlliance("tag taken"))"));
    EXPECT_TRUE(test::LogHas(R"(OnRequestAllianceData("Wo\rlves"))"));
    EXPECT_TRUE(test::LogHas("OnRequestAllAllianceData(2)"));
    EXPECT_TRUE(test::LogHas("OnRequestAllianceMembers(1)"));
    EXPECT_TRUE(test::LogHas(R"(OnRequestAllianceMembership(171,"Wolves","lead\ner"))"));
    EXPECT_TRUE(test::LogHas(R"(OnAllianceBankWithdraw("-1"))"));
    // No handler: the line is still written.
    EXPECT_TRUE(test::LogHas("OnNewsResult(6)"));
    EXPECT_TRUE(test::LogHas(R"(OnReferralResult("already set"))"));
    // A handler that fails stays set and is called again by the next answer.
    Run("CallBack.OnAnnouncement = function(t) Got = Got .. t Got = Got .. nil end");
    // The handler appends its text before joining nil raises a Lua error, so "a" proves that it
    // ran. The "b" after it proves that the error did not unset it.
    EXPECT_EQ(Answer({170, 'a'}), "a");
    EXPECT_EQ(Answer({170, 'b'}), "b");
}

TEST_F(LobbyRepliesTest, TheScriptFunctionsReachTheTestServerOverLoopback) {
    // Ann must log in first: the fixture connects the interface to the first client, so all events
    // below are hers. Bob acts through direct calls on his client.
    conline& ann = LogIn("ann", 7);
    conline& bob = LogIn("bob", 8);
    // The User_ script functions find their client through this service. It points at a client the
    // fixture owns, so it is taken out again at the end of the test, before TearDown destroys the
    // clients.
    test::InstallService(online_user_requests, &ann);
    LuaSetUp_Lobby(*ui);
    LuaSetUp_User(*ui, false);
    // Runs a script and pumps all clients until the collected text equals the expected one
    // exactly. The text is emptied afterwards, so each call states just its own events, in order.
    // A wrong expectation costs the full ten seconds, and an event arriving late shows up in the
    // next call.
    const auto call = [&](const std::string& script, const std::string& expected) {
        EXPECT_TRUE(Run(script)) << script << ": " << LastError();
        EXPECT_EQ(PumpUntil(expected), expected) << script;
    };
    call("AddFriend('8', true)", "add 8,bob,T,1,F;");
    call("CreateAlliance('Wolves', 'WLF', 'Howl', 3, 4)", "create success;");
    // Two reasons to refuse apply, since Ann already has an alliance and the tag WLF is taken. The
    // expected answer fixes which one the test server reports.
    call("CreateAlliance('Bears', 'WLF', 'Growl', 3, 4)", "create in alliance;");
    // Bob's requests travel on a connection of their own: each is waited for.
    const auto fromBob = [&](uint8_t id, size_t count) {
        ASSERT_TRUE(server.WaitFor([&] { return server.Count(id) == count; }));
    };
    bob.JoinAlliance("Wolves");
    fromBob(online_message::JoinAlliance, 1);
    call("RequestAllianceMembers('Wolves')", "members ann=7 bob=8;");
    // Ann held all three offices as founder. Only the treasurer changes to Bob, and the recruiter
    // stays 7,ann.
    call("SetAllianceTreasurer('8')", "data Wolves,WLF,Howl,7,ann,8,bob,7,ann,3,4,0,20,2;");
    // Each setter is answered with the whole alliance, so four events arrive, each including the
    // earlier changes: the motto, then color 3 to 5, symbol 4 to 6 and member cap 20 to 9.
    call(
        "SetAllianceMotto('Hunt') SetAllianceColor(5) SetAllianceSymbol(6) SetAllianceMemberCap(9)",
        "data Wolves,WLF,Hunt,7,ann,8,bob,7,ann,3,4,0,20,2;data Wolves,WLF,Hunt,7,ann,8,bob,7,ann,5,4,0,20,2;"
        "data Wolves,WLF,Hunt,7,ann,8,bob,7,ann,5,6,0,20,2;data "
        "Wolves,WLF,Hunt,7,ann,8,bob,7,ann,5,6,0,9,2;");
    call("RequestAllianceMembership('8')", "membership 8,Wolves,treasurer;");
    // The bank starts at 0. After 100 is paid in, taking 500 is refused and leaves the balance
    // alone, and taking 40 leaves the 60 that the next alliance data shows.
    call("AllianceBankDeposit(100) AllianceBankWithdraw(500) AllianceBankWithdraw(40)",
         "bank T;bank F;bank T;");
    call("RequestAllianceData('Wolves')", "data Wolves,WLF,Hunt,7,ann,8,bob,7,ann,5,6,60,9,2;");
    call("RequestAllAllianceData()", "all Wolves;");
    call("GetNews(1, 5)", "news 2026-12-08,Alliances,30 2026-12-15,Market,28;");
    bob.SetOnlineValue(3, 70);
    fromBob(online_message::OnlineValue, 1);
    // Both requests use Ann's connection, so her value is stored before the ranking is made. Bob's
    // 70 is listed ahead of her 50, and the second number stays 0 because it is below 10.
    call("User_SetOnlineValue(3, 50) RequestRankings(3, 0, 10)", "rank 3,0,10: bob=70 ann=50;");
    call("User_SetReferrer('8') User_SetReferrer('8')", "referral success;referral already set;");
    bob.SetTrade(1, 2, 3, 4);
    fromBob(online_message::SetTrade, 1);
    call("GetAllTrades()", "trades 8,bob,1,2,3,4;");
    // Buying is answered with the list of offers, now empty because Bob's was the only one.
    call("BuyTrade('8')", "trades;");
    call("SetTrade(5, 6, 7, 8)", "own 5,6,7,8,nil,nil;");
    // Removing the treasurer hands the office back to the leader, 7,ann, and lowers the member
    // count to 1. The bank keeps its 60.
    call("RemoveFromAlliance('8') RequestAllianceMembers('Wolves')",
         "data Wolves,WLF,Hunt,7,ann,7,ann,7,ann,5,6,60,9,1;members ann=7;");
    call("DeleteFriend('8')", "del 8,F;");
    // Bob has to be a friend again before he logs out, or the status event awaited below would
    // have no reason to come.
    call("AddFriend('8', false)", "add 8,bob,F,1,F;");
    bob.Logout();
    // The empty script sends nothing. The call just pumps until the server reports Bob's logout on
    // its own.
    call("", "status 8,0;");
    // Ann is the last member, so her leaving also removes the alliance, and the list comes back
    // empty.
    call("LeaveAlliance() RequestAllAllianceData()", "all;");
    test::InstallService(online_user_requests, nullptr);
}

} // namespace
