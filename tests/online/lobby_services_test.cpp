// The lobby's conversation and queue services: the bytes of each request and when it is sent, and
// each server answer raised as its events, with truncated and hostile answers.
#include "lobby_fixture.h"
#include "online/lobby_messages.h"
#include "support/log_lines.h"

namespace {

using namespace online_test;

// Checks both directions of the lobby's traffic: the bytes that calls on the client send, and the
// script events that server answers raise. These Lua handlers append what they receive to the
// global Got, closing each event with a semicolon, so that one string shows which events came, in
// which order and with which values. The tests log in first, then either compare the requests the
// server received, feed answer bytes in through Answer, or pump until the test server's own reply
// has produced the expected text.
constexpr const char* Handlers =
    "DeclareGlobal('Got', '')\n"
    "function CallBack.OnReceivedWhisper(t, a, b, c, d, e) Got = Got .. a .. ',' .. b "
    ".. ',' .. c .. ',' .. d .. ',' .. e .. ';' end\n"
    "function CallBack.OnReceivedClientList(ch, list) Got = Got .. ch .. ':'\n"
    "  local i = 1 while list[i] do Got = Got .. list[i].Name .. '=' .. list[i].ID .. ' ' "
    "i = i + 1 end Got = Got .. ';' end\n"
    "function CallBack.OnPlayerJoinRoom(n, a, b) Got = Got .. '+' .. n .. ',' .. a .. "
    "',' .. b .. ';' end\n"
    "function CallBack.OnPlayerLeaveRoom(n) Got = Got .. '-' .. n .. ';' end\n"
    "function CallBack.OnRoomCounts(rooms) Got = Got .. 'rooms'\n"
    "  local i = 1 while rooms[i] do Got = Got .. ' ' .. rooms[i].MatchType .. '/' .. "
    "rooms[i].RoomCount i = i + 1 end Got = Got .. ';' end\n";

class LobbyServicesTest : public online_test::LobbyFixture {
protected:
    LobbyServicesTest() : LobbyFixture(Handlers) {}
};

TEST_F(LobbyServicesTest, RequestsCarryTheirFieldsAndHonourTheirConditions) {
    conline& online = LogIn();
    // The channel travels as a single byte, so 300 is sent as 44 (300 - 256) and 257 below as 1.
    online.SetChatChannel(300, true);
    online.SetChatChannel(2, false);
    online.RequestClientList(257);
    // The text is cut to 255 bytes, while the empty whisper after it sends nothing.
    online.SendWhisper(0x1A, std::string(300, 'w'));
    online.SendWhisper(0x1A, "");
    // Player counts 1 and 9 send nothing, while 8 and 2 are sent. The flag shares the count's byte
    // as its top bit: 8 with the flag is 0x88, and 2 without it stays 2.
    online.JoinBattleQueue(0x01020304, 5, 6, 1, 7, true);
    online.JoinBattleQueue(0x01020304, 5, 6, 9, 7, true);
    online.JoinBattleQueue(0x01020304, 5, 6, 8, 7, true);
    online.JoinBattleQueue(1, 2, 3, 2, 4, false);
    online.LeaveBattleQueue();
    online.RequestRoomCounts();
    // Multi-byte integers go lowest byte first, so 0x01020304 appears as 4, 3, 2, 1. Calls that
    // send nothing have no row.
    const std::vector<std::vector<uint8_t>> expected = {
        {139, 1, 44},
        {139, 0, 2},
        {142, 1},
        Bytes({{141}, U64(0x1A), std::vector<uint8_t>(255, 'w')}),
        {143, 4, 3, 2, 1, 5, 0, 0, 0, 6, 0x88, 7},
        {143, 1, 0, 0, 0, 2, 0, 0, 0, 3, 2, 4},
        {144},
        {171},
    };
    // The room count request is the last one made, so waiting for it lets the earlier ones be
    // compared as a complete list.
    ASSERT_TRUE(server.WaitFor([&] { return server.Count(171) == 1; }));
    EXPECT_EQ(LobbyRequests(), expected);

    // Logged out, only the requests that need no more than the peer are sent.
    online.connected = false;
    online.SetChatChannel(1, true);
    online.RequestClientList(1);
    online.RequestRoomCounts();
    online.LeaveBattleQueue();
    // The first of the two came before the logout. Leaving is called last, so its arrival shows
    // that the requests before it had their chance, and the counts below must not have grown.
    ASSERT_TRUE(server.WaitFor([&] { return server.Count(144) == 2; }));
    EXPECT_EQ(server.Count(139), 2u);
    EXPECT_EQ(server.Count(142), 1u);
    EXPECT_EQ(server.Count(171), 1u);
}

TEST_F(LobbyServicesTest, AnswersRaiseTheirEventsForCompleteEntriesOnly) {
    LogIn();
    const std::vector<uint8_t> whisper =
        Bytes({{141, 1, 0, 0, 0}, U64(0xAB), Str16("Bob"), U64(7), Str16("Ann")});
    // A name is preceded by twice its length, so 0x04 announces two characters. Then come a
    // four-byte signed number and a signed byte: 0xFE reads as -2 and four 0xFF bytes as -1.
    const std::vector<uint8_t> joined = {143,  0x04, 'C', 'y',  5,    0,    0,    0, 0xFE,
                                         0x04, 'D',  'i', 0xFF, 0xFF, 0xFF, 0xFF, 1};
    // An empty got means that no event may be raised. Joined and left answers raise an event for
    // each entry read before a cut, whereas a cut client list or room list raises nothing at all.
    // Rooms are ordered by their full 64-bit key, though MatchType shows only its low part: 9 and
    // 0x0100000000000009 stay two entries, both shown as 9.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string got;
    } cases[] = {
        {"whisper", Bytes({whisper, Chars("hi")}), "AB,Bob,7,Ann,hi;"},
        {"whisper of 255 bytes", Bytes({whisper, Chars(std::string(255, 'x'))}),
         "AB,Bob,7,Ann," + std::string(255, 'x') + ";"},
        {"whisper of 256 bytes", Bytes({whisper, Chars(std::string(256, 'x'))}), ""},
        {"whisper cut in its recipient", std::vector<uint8_t>(whisper.begin(), whisper.end() - 2), ""},
        {"client list ordered by name, equal names in arrival order",
         Bytes({{142, 5, 4, 0, 0, 0},
                U64(1),
                Str16("Zed"),
                U64(2),
                Str16("Bo"),
                U64(3),
                Str16("Al"),
                U64(4),
                Str16("Bo")}),
         "5:Al=3 Bo=2 Bo=4 Zed=1 ;"},
        {"empty client list", {142, 0, 0, 0, 0, 0}, "0:;"},
        {"client list of channel 64", Bytes({{142, 64, 1, 0, 0, 0}, U64(1), Str16("A")}), ""},
        {"client list of 20000", {142, 1, 0x20, 0x4E, 0, 0}, ""},
        {"client list claiming more than it holds", Bytes({{142, 1, 0xFF, 0x4D, 0, 0}, U64(1), Str16("A")}),
         ""},
        {"client list cut in its last entry", Bytes({{142, 1, 2, 0, 0, 0}, U64(1), Str16("A"), U64(2)}), ""},
        {"joined", joined, "+Cy,5,-2;+Di,-1,1;"},
        {"joined, the second entry cut", std::vector<uint8_t>(joined.begin(), joined.end() - 1), "+Cy,5,-2;"},
        {"joined, a name count of six bytes", {143, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00}, ""},
        {"joined, a name count beyond 32 bits", {143, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, ""},
        {"nobody joined", {143}, ""},
        {"left", {144, 0x04, 'C', 'y', 0x00, 0x02, 'D'}, "-Cy;-;-D;"},
        {"left, the name cut", {144, 0x04, 'C', 'y', 0x06, 'D'}, "-Cy;"},
        {"rooms in key order, a repeated key overwriting",
         Bytes({{171},
                U64(0x0100000000000009),
                {1, 0},
                {0, 0},
                U64(3),
                {2, 0},
                {0, 0},
                U64(9),
                {3, 0},
                {0, 0},
                U64(3),
                {4, 0},
                {0, 0}}),
         "rooms 3/4 9/3 9/1;"},
        {"no rooms", {171}, "rooms;"},
        {"rooms cut", Bytes({{171}, U64(3), {2, 0}, {0}}), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Answer(c.bytes), c.got) << c.what;
    // Fewer than the rows that lose something: eleven answers are refused in whole or in part, but
    // only eight are logged as malformed.
    EXPECT_EQ(test::LogCountStarting("Network: Malformed Packet"), 8u);
}

TEST_F(LobbyServicesTest, TheTestServerAnswersOverLoopback) {
    conline& online = LogIn();
    online.SetChatChannel(3, true);
    online.RequestClientList(3);
    EXPECT_EQ(PumpUntil("3:ann=7 ;"), "3:ann=7 ;");
    // The whisper goes to the logged-in user's own id, so sender and recipient are both 7 and ann.
    online.SendWhisper(7, "psst");
    EXPECT_EQ(PumpUntil("7,ann,7,ann,psst;"), "7,ann,7,ann,psst;");
    online.JoinBattleQueue(5, 0, 0, 4, 0, false);
    EXPECT_EQ(PumpUntil("+ann,5,4;"), "+ann,5,4;");
    // Asked between joining and leaving, so the 5 in the answer matches the first argument of the
    // join above.
    online.RequestRoomCounts();
    EXPECT_EQ(PumpUntil("rooms 5/1;"), "rooms 5/1;");
    online.LeaveBattleQueue();
    EXPECT_EQ(PumpUntil("-ann;"), "-ann;");
}

TEST_F(LobbyServicesTest, NamesFromTheServerAreLoggedEscaped) {
    LogIn();
    // The count 0x12 announces nine characters, from A to the second Z. Written raw, the newline
    // among them would let the rest of the name start a log line of its own, looking like a
    // separate OnX() call.
    Answer({143, 0x12, 'A', '\n', 'O', 'n', 'X', '(', ')', 'Z', 'Z', 1, 0, 0, 0, 2});
    EXPECT_TRUE(test::LogHas("OnPlayerJoinRoom(A\\nOnX()ZZ,1,2)"));
    EXPECT_EQ(test::LogCountStarting("OnX("), 0u);
}

} // namespace
