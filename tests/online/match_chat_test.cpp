// Chat between the players of an online match: a line goes from player to player (not through the
// server) to the addressed slot only, a line to one's own slot is echoed locally, and a received
// line is shown only when its sender holds a slot, its length fits and its control characters are
// made harmless. Channel chat goes through the server under the same limits.
#include "match_players.h"

#include "online/match_chat.h"
#include "online/online_wire.h"
#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

using online_test::MatchTest;

class MatchChatTest : public MatchTest {
protected:
    // The sender's part of a chat record at a receiver: channel, user ID in upper-case hex, name.
    std::string From(uint32_t slot) const {
        char id[24];
        std::snprintf(id, sizeof id, "%llX", static_cast<unsigned long long>(players[slot]->userId));
        return std::to_string(MatchChatChannel(slot)) + "," + id + "," + players[slot]->name + ",";
    }
    static std::vector<uint8_t> ChatBytes(const std::string& text) {
        std::vector<uint8_t> bytes = {online_message::Chat};
        bytes.insert(bytes.end(), text.begin(), text.end());
        return bytes;
    }
};

TEST_F(MatchChatTest, ALineReachesTheAddressedPlayerOnly) {
    AddPlayers(3);
    ASSERT_TRUE(LaunchIntoGame());
    players[0]->client->SendChat(MatchChatChannel(1), "hello Bob");
    players[2]->client->SendChat(MatchChatChannel(1), "and from Cy");
    ASSERT_TRUE(Pump([&] { return players[1]->Chats().size() > 30; }));
    PumpFor(50);
    // Lines from different players are in no fixed order.
    const std::string chats = players[1]->Chats();
    EXPECT_NE(chats.find(From(0) + "hello Bob|"), std::string::npos) << chats;
    EXPECT_NE(chats.find(From(2) + "and from Cy|"), std::string::npos) << chats;
    EXPECT_EQ(players[0]->Chats(), "");
    EXPECT_EQ(players[2]->Chats(), "");
}

TEST_F(MatchChatTest, ALineToOnesOwnSlotIsEchoedAndNotSent) {
    AddPlayers(2);
    ASSERT_TRUE(LaunchIntoGame());
    players[1]->client->SendChat(MatchChatChannel(1), "note to self");
    EXPECT_EQ(players[1]->Chats(), From(1) + "note to self|");
    PumpFor(50);
    EXPECT_EQ(players[0]->Chats(), "");
}

TEST_F(MatchChatTest, WhatCannotBeSentIsNotSentAndLongLinesAreCut) {
    AddPlayers(2);
    // Before any match, a match channel addresses no one.
    players[0]->client->SendChat(MatchChatChannel(1), "too early");
    ASSERT_TRUE(LaunchIntoGame());
    players[0]->client->SendChat(MatchChatChannel(1), "");
    players[0]->client->SendChat(MatchChatChannel(2), "no such slot");
    players[0]->client->SendChat(MatchChatChannel(MaxMatchPlayers), "no such slot");
    PumpFor(50);
    EXPECT_EQ(players[1]->Chats(), "");
    const std::string longLine(300, 'x');
    players[0]->client->SendChat(MatchChatChannel(1), longLine);
    ASSERT_TRUE(Pump([&] { return !players[1]->Chats().empty(); }));
    EXPECT_EQ(players[1]->Chats(), From(0) + std::string(MaxChatBytes, 'x') + "|");
}

TEST_F(MatchChatTest, AReceivedLineIsShownOnlyFromASlotWithinTheLengthAndWithoutControlCharacters) {
    AddPlayers(3);
    ASSERT_TRUE(LaunchIntoGame());
    conline& first = *players[0]->client;
    // Copies: the slots change below, and go with the match.
    const conline_player_slot second = first.match->slots[1];
    const conline_player_slot third = first.match->slots[2];
    const conline_player_slot own = first.match->slots[0];
    const RakNet::SystemAddress stranger("127.0.0.1", 9);
    const struct {
        const char* what;
        std::string text;
        RakNet::SystemAddress from;
        RakNet::RakNetGUID guid;
        std::string shown; // empty: dropped
    } cases[] = {
        {"from a slot", "hi", second.address, second.connected_guid, From(1) + "hi|"},
        {"255 bytes", std::string(255, 'y'), third.address, third.connected_guid,
         From(2) + std::string(255, 'y') + "|"},
        {"256 bytes", std::string(256, 'y'), second.address, second.connected_guid, ""},
        {"empty", "", second.address, second.connected_guid, ""},
        {"control characters", std::string("a\nb\r\x1b[2J\0c\x7f", 11), second.address, second.connected_guid,
         From(1) + "a b  [2J c |"},
        {"one slot's address, another's GUID", "spoof", second.address, third.connected_guid, ""},
        {"no slot's address", "spoof", stranger, second.connected_guid, ""},
        {"the local slot's own address", "spoof", own.address, own.guid, ""},
    };
    for (const auto& c : cases) {
        Inject(first, ChatBytes(c.text), c.from, c.guid);
        EXPECT_EQ(players[0]->Chats(), c.shown) << c.what;
        players[0]->ui->DoString("Chats = ''", "test");
    }
    // A player who left speaks no more.
    first.match->slots[1].address = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    Inject(first, ChatBytes("gone"), second.address, second.connected_guid);
    EXPECT_EQ(players[0]->Chats(), "");
    // Without a match nothing is shown.
    first.EndMultiplayerGame();
    Inject(first, ChatBytes("late"), third.address, third.connected_guid);
    EXPECT_EQ(players[0]->Chats(), "");
}

// The server's line of a channel: time, channel, sender ID, sender name (str16), then the text.
std::vector<uint8_t> ServerLine(uint8_t channel, const std::string& name, const std::string& text) {
    stx::memfile::writer out;
    online_wire::WriteU8(out, online_message::Chat);
    online_wire::WriteU32(out, 1700000000u);
    online_wire::WriteU8(out, channel);
    online_wire::WriteU64(out, 0xABCDEF);
    online_wire::WriteU16(out, static_cast<uint16_t>(name.size()));
    online_wire::WriteBytes(out, name);
    online_wire::WriteBytes(out, text);
    return out.bytes();
}

TEST_F(MatchChatTest, ChannelChatGoesThroughTheServerUnderTheSameLimits) {
    AddPlayers(1);
    online_test::match_player& player = *players[0];
    // Channel 300 travels as its low 8 bits.
    player.client->SendChat(300, "hi all");
    ASSERT_TRUE(server->WaitFor([&] { return server->Count(online_message::Chat) == 1; }));
    const std::vector<uint8_t> sent = {online_message::Chat, 44, 'h', 'i', ' ', 'a', 'l', 'l'};
    const std::vector<std::vector<uint8_t>> received = server->Received();
    EXPECT_NE(std::find(received.begin(), received.end(), sent), received.end());

    std::vector<uint8_t> cut = ServerLine(1, "Zed", "");
    cut.resize(1 + 4 + 1 + 8 + 2 + 1); // the name ends early
    for (const std::vector<uint8_t>& line :
         {ServerLine(44, "Ann", "accepted"), ServerLine(64, "Ann", "no such channel"),
          ServerLine(0, "Ann", std::string(256, 'z')), ServerLine(63, "A\tnn", "bell\a"), cut,
          ServerLine(0, "Ann", "last")})
        server->SendToClients(line);
    ASSERT_TRUE(Pump([&] { return player.Chats().find("last|") != std::string::npos; }));
    EXPECT_EQ(player.Chats(), "44,ABCDEF,Ann,accepted|63,ABCDEF,A nn,bell |0,ABCDEF,Ann,last|");
    EXPECT_EQ(test::LogCountStarting("Network: Malformed Packet 140"), 1u);
}

TEST(MatchChatText, ControlCharactersBecomeSpacesAndOtherBytesStay) {
    EXPECT_EQ(ShownChatText(std::string("\x01\t\x1f \x7f", 5)), "     ");
    EXPECT_EQ(ShownChatText("Grüße ~!"), "Grüße ~!");
    EXPECT_EQ(MatchChatSlot(MatchChatChannel(7)), 7);
    EXPECT_EQ(MatchChatSlot(0), -1);
}

} // namespace
