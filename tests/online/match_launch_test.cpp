// Match launch on loopback: the launch message, the connections between two and three clients
// (punch-through and the proxy fallback), who may take a slot, lost players, time-outs and the end of
// a match.
#include "match_players.h"

#include "online/online_wire.h"
#include "raknet/nat_punchthrough_client.h"
#include "raknet/rak_peer_interface.h"
#include "raknet/raknet_message_ids.h"
#include "raknet/raknet_packet.h"
#include "support/log_lines.h"

#include <gtest/gtest.h>

namespace {

using online_test::MatchTest;

// Skips the first two bytes, the message ID and the step, because DecodeLaunchStart begins at the
// fields after them. The header is written out by hand in RefusedLaunchesMakeNoMatch.
LaunchStart Decode(const stx::memfile::writer& message) {
    const auto& bytes = message.bytes();
    stx::memfile::reader in(bytes.data() + 2, static_cast<uint32_t>(bytes.size() - 2));
    return DecodeLaunchStart(in, MaxMatchPlayers);
}

TEST(LaunchMessage, ThePlayersByteAndTheMapNumber) {
    // Own slot and count share one byte, the slot in the high four bits and the count in the low
    // four: slot 2 of 3 travels as 0x23. Slots 0 and 2 keep their defaults, and slot 1 carries the
    // values to compare.
    LaunchStart start;
    start.seed = 5;
    start.own = 2;
    start.count = 3;
    start.slots.resize(3);
    start.slots[1].name = "Bob";
    start.slots[1].race = -3;
    start.slots[1].address = RakNet::SystemAddress("10.1.2.3", 4567);
    start.slots[1].guid = RakNet::RakNetGUID(99);
    start.map = 4;
    const LaunchStart read = Decode(EncodeLaunchStart(start));
    EXPECT_EQ(read.own, 2u);
    EXPECT_EQ(read.count, 3u);
    ASSERT_EQ(read.slots.size(), 3u);
    EXPECT_EQ(read.slots[1].name, "Bob");
    EXPECT_EQ(read.slots[1].race, -3);
    EXPECT_EQ(read.slots[1].address, RakNet::SystemAddress("10.1.2.3", 4567));
    EXPECT_EQ(read.slots[1].guid, RakNet::RakNetGUID(99));
    EXPECT_EQ(read.map, 4);
    // Map 4 lies within 1 to 5, so the seed of 5 plays no part in the path.
    EXPECT_EQ(LaunchScenarioPath(LaunchMapNumber(4, 5)), "Levels/4/Base.twkscn");

    // Slot 3 of 3 slots, and more slots than a match holds: nothing after the players byte is read.
    for (const uint8_t players : {uint8_t{0x33}, uint8_t{0x09}, uint8_t{0x0F}}) {
        // 0x33 is slot 3 with a count of 3, one past the last valid slot 2; 0x09 and 0x0F are slot
        // 0 with counts of 9 and 15. The bytes end right after the players byte, and an empty slot
        // list is how the decoder reports a refusal.
        stx::memfile::writer out;
        online_wire::WriteU32(out, 1);
        online_wire::WriteU32(out, 2);
        online_wire::WriteU8(out, players);
        stx::memfile::reader in(out.bytes().data(), static_cast<uint32_t>(out.bytes().size()));
        EXPECT_TRUE(DecodeLaunchStart(in, MaxMatchPlayers).slots.empty()) << int(players);
    }
}

TEST(LaunchMessage, AMapByteOutsideOneToFiveIsDrawnFromTheSeedAlike) {
    for (const uint32_t seed : {0u, 1u, 77u, 0xFFFFFFFFu}) {
        // Map 0 is out of range and so takes the draw. It depends on the seed alone, which lets
        // clients with the same seed agree on a map without another message.
        const uint32_t drawn = LaunchMapNumber(0, seed);
        EXPECT_GE(drawn, 1u);
        EXPECT_LE(drawn, 5u);
        EXPECT_EQ(LaunchMapNumber(9, seed), drawn) << "every out-of-range byte draws the same";
    }
    for (uint8_t map = 1; map <= 5; ++map)
        EXPECT_EQ(LaunchMapNumber(map, 123), map);
}

TEST_F(MatchTest, TwoPlayersConnectThroughPunchThroughAndAskForTheScenario) {
    AddPlayers(2);
    // The clients read the settings through a callback that refers to the fixture's member, so a
    // change made after AddPlayers still counts for the next launch.
    settings.initial_input_delay = 2;
    ASSERT_TRUE(Launch());
    for (uint32_t i = 0; i < 2; ++i) {
        conline& client = *players[i]->client;
        // The whole text is compared, so a repeated, missing or reordered status fails too.
        EXPECT_EQ(players[i]->Statuses(), "starting|connecting to other players|launching map|") << i;
        const GInterfaceLaunchRequest& request = players[i]->ui->launchRequest;
        EXPECT_EQ(request.scenario, "Levels/3/Base.twkscn");
        EXPECT_EQ(request.localPlayer, static_cast<int32_t>(i + 1)) << "slot 0 plays as player 1";
        EXPECT_EQ(request.randomSeed, seed);
        EXPECT_TRUE(request.flag);
        EXPECT_EQ(client.match->input_delay, 2u);
        EXPECT_EQ(client.match->slots[1 - i].connected_guid, players[1 - i]->guid());
        // With an input delay of 2, each slot, the local one included, starts with two turns that
        // no player sent. Turn 1 holds a single event of kind 0 and a zero checksum.
        for (const conline_player_slot& slot : client.match->slots) {
            ASSERT_EQ(slot.turns.size(), 2u) << "the launch turns";
            EXPECT_EQ(slot.turns.at(1).checksum, 0u);
            ASSERT_EQ(slot.turns.at(1).events.size(), 1u);
            EXPECT_EQ(slot.turns.at(1).events[0].kind, 0u);
        }
    }
    // All clients run in this process and share one log, so these lines show that one of them got
    // there, not which one.
    EXPECT_TRUE(test::LogHas("ID_NAT_PUNCHTHROUGH_SUCCEEDED " + players[0]->guid().ToString()));
    EXPECT_TRUE(test::LogHas("connecting to player at " + network::ToString(players[0]->address(), true)));
    EXPECT_TRUE(test::LogHas("adding fake input for 1"));
    EXPECT_TRUE(test::LogHas("Starting multiplayer launch and got map \"Levels/3/Base.twkscn\""));
}

TEST_F(MatchTest, ThreePlayersConnectEachPairOnce) {
    AddPlayers(3);
    ASSERT_TRUE(Launch());
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 3; ++j)
            if (i != j) {
                // Both ends of a pair must record each other, although only one of them opened the
                // connection.
                EXPECT_EQ(players[i]->client->match->slots[j].connected_guid, players[j]->guid());
            }
    // Slot 0 only accepts, the last slot only opens.
    EXPECT_EQ(test::LogCountStarting("connecting to player at "), 3u);
}

TEST_F(MatchTest, AFailedPunchThroughFallsBackToTheProxy) {
    AddPlayers(2);
    // The fallback needs the server's relay, so the launch must not start before it is ready.
    ASSERT_TRUE(Pump([&] { return server->RelayReady(); }));
    // The first player's punch-through never answers, so the second one's request fails.
    network::peer& deaf = *players[0]->client->peer;
    deaf.rak_peer->DetachPlugin(deaf.nat_punchthrough_client.get());
    ASSERT_TRUE(Launch());
    EXPECT_TRUE(test::LogHas("requesting connection forwarding to 127.0.0.1"));
    // Slot 1 is the opening side of the only pair, so one forwarding request is accepted.
    EXPECT_EQ(test::LogCountStarting("ID_REQUEST_FORWARD_ACCEPTED "), 1u);
    const conline_match& second = *players[1]->client->match;
    // Through the relay the slot's address is no longer the announced one, so the GUID is what
    // still identifies the player.
    EXPECT_NE(second.slots[0].address, players[0]->address()) << "reached through the relay";
    EXPECT_EQ(second.slots[0].connected_guid, players[0]->guid());
    EXPECT_EQ(players[0]->client->match->slots[1].connected_guid, players[1]->guid());
    // Detaching left the plugin alive in its owner. It goes back on so that the peer is torn down
    // with the same plugins it started with.
    deaf.rak_peer->AttachPlugin(deaf.nat_punchthrough_client.get());
}

TEST_F(MatchTest, RefusedLaunchesMakeNoMatch) {
    AddPlayers(2);
    // The local slot outside the count, and more players than a match holds.
    for (const uint8_t players_byte : {uint8_t{0x22}, uint8_t{0x0A}}) {
        // Written by hand, because the message stops after the players byte. 0x22 is slot 2 of 2
        // players and 0x0A is slot 0 of 10, so the awaited log lines name 2 and 10.
        stx::memfile::writer out;
        online_wire::WriteU8(out, online_message::Launch);
        online_wire::WriteU8(out, LaunchStarting);
        online_wire::WriteU32(out, 1);
        online_wire::WriteU32(out, 2);
        online_wire::WriteU8(out, players_byte);
        server->SendTo(players[0]->guid(), out.bytes());
        ASSERT_TRUE(Pump([&] {
            return test::LogCountStarting("Refused the launch of " + std::to_string(players_byte & 15)) == 1;
        }));
        EXPECT_FALSE(players[0]->client->match);
    }
    // Step 2 without a match only logs; step 0 cancels even without one.
    SendStep(LaunchConnect);
    SendStep(LaunchCanceled);
    // Each player's messages arrive on their own; wait for both.
    EXPECT_TRUE(Pump([&] {
        return players[0]->Statuses() == "game canceled|" && players[1]->Statuses() == "game canceled|";
    }));
    // Compared again after the wait, since a failed Pump says only that time ran out, while these
    // show the text that did arrive.
    EXPECT_EQ(players[0]->Statuses(), "game canceled|");
    EXPECT_EQ(players[1]->Statuses(), "game canceled|");
    // One line for each player. Counting them once the cancel has been shown relies on the two
    // steps arriving in the order they were sent.
    EXPECT_EQ(test::LogCount("-ID_LAUNCH_GAME step=2"), 2u);
}

TEST_F(MatchTest, ASlotIsTakenOnlyFromItsAnnouncedAddressAndGuid) {
    AddPlayers(2);
    // Player 1 hears of neither the start nor the connect step. It therefore never connects by
    // itself, and slot 1 stays free for the packets made below.
    SendStart(0);
    ASSERT_TRUE(Pump([&] { return players[0]->client->match != nullptr; }));
    server->SendTo(players[0]->guid(), EncodeLaunchStep(LaunchConnect).bytes());
    ASSERT_TRUE(Pump([&] { return players[0]->client->match->state == match_connecting; }));
    conline& client = *players[0]->client;
    const auto incoming = [&](RakNet::SystemAddress from, RakNet::RakNetGUID guid) {
        // The packet only points at this byte, so it has to live until HandlePacket returns.
        uint8_t id = RakNet::ID_NEW_INCOMING_CONNECTION;
        RakNet::Packet packet;
        packet.data = &id;
        packet.length = 1;
        packet.systemAddress = from;
        packet.guid = guid;
        client.HandlePacket(packet);
    };
    // The GUID claimed from another address, then the right address with another GUID.
    incoming(RakNet::SystemAddress("127.0.0.1", 9), players[1]->guid());
    incoming(players[1]->address(), RakNet::RakNetGUID(1234));
    EXPECT_EQ(client.match->slots[1].connected_guid, RakNet::UNASSIGNED_RAKNET_GUID);
    EXPECT_EQ(test::LogCountStarting("close_connection("), 2u);
    // The two refusals must not use up the slot: the announced player still gets it afterwards.
    incoming(players[1]->address(), players[1]->guid());
    EXPECT_EQ(client.match->slots[1].connected_guid, players[1]->guid());
}

TEST_F(MatchTest, ANewLaunchAndACancelCloseTheOldConnectionsFirst) {
    AddPlayers(2);
    for (const LaunchStep next : {LaunchStarting, LaunchCanceled}) {
        ASSERT_TRUE(Launch());
        const RakNet::RakNetGUID other = players[1]->guid();
        if (next == LaunchStarting)
            SendStart(0);
        else
            server->SendTo(players[0]->guid(), EncodeLaunchStep(LaunchCanceled).bytes());
        // After a new start player 0 has a match again, so the match pointer cannot tell the cases
        // apart. The state of the old connection can, in both rounds.
        ASSERT_TRUE(Pump([&] {
            return players[0]->client->peer->rak_peer->GetConnectionState(other) != RakNet::IS_CONNECTED;
        })) << int(next);
        EXPECT_TRUE(test::LogHas("close_connection(" + other.ToString() + ")"));
        // The other side hears of it: its launching match goes on without that player.
        ASSERT_TRUE(Pump([&] { return players[1]->client->match->slots[0].HasLeft(); }));
        EXPECT_EQ(players[1]->Disconnected(), "Ann|");
        // The second round expects the same close_connection line with the same GUID, so the first
        // round's line must not remain to satisfy it.
        test::ClearLog();
        for (const auto& player : players)
            player->client->EndMultiplayerGame();
        // Left only grows; without the reset the second round would read "Ann|Ann|".
        players[1]->ui->DoString("Left = ''", "reset");
    }
}

TEST_F(MatchTest, ALostPlayerEndsALaunchOrLeavesTheGameAsTheThoroughCheckSays) {
    AddPlayers(3);
    for (const bool thorough : {false, true}) {
        settings.thorough_sync_check = thorough;
        ASSERT_TRUE(LaunchIntoGame());
        players[2]->client->EndMultiplayerGame();
        // One notification for each of the two players who stay. Both must have been handled
        // before their matches are looked at.
        ASSERT_TRUE(Pump([&] { return test::LogCountStarting("ID_DISCONNECTION_NOTIFICATION ") == 2; }))
            << thorough;
        for (uint32_t i = 0; i < 2; ++i) {
            // With the thorough check a lost player ends the match for everyone left; without it
            // the match goes on with the slot marked as left.
            if (thorough) {
                EXPECT_FALSE(players[i]->client->match);
            } else {
                ASSERT_TRUE(players[i]->client->match);
                EXPECT_TRUE(players[i]->client->match->slots[2].HasLeft());
                EXPECT_EQ(players[i]->Disconnected(), "Cy|");
            }
        }
        for (const auto& player : players)
            player->client->EndMultiplayerGame();
        // Closing these connections causes notifications of its own. They must arrive before the
        // log is cleared, or they would count towards the two of the next round.
        PumpFor(50);
        test::ClearLog();
    }
}

TEST_F(MatchTest, APlayerLostWhileConnectingEndsTheLaunch) {
    AddPlayers(2);
    ASSERT_TRUE(Launch());
    // Launch returns only when everyone is past connecting, so the state is set back by hand while
    // the connections are still open.
    for (const auto& player : players)
        player->client->match->state = match_connecting;
    players[1]->client->CloseMatchConnections();
    ASSERT_TRUE(Pump([&] { return !players[0]->client->match; }));
    // Searched for rather than compared, because the statuses of the launch come before it.
    EXPECT_NE(players[0]->Statuses().find("could not connect to other players disconnect|"),
              std::string::npos);
}

TEST_F(MatchTest, TheLaunchAndConnectWaitsEndTheMatch) {
    AddPlayers(2);
    SendStart(0);
    ASSERT_TRUE(Pump([&] { return players[0]->client->match != nullptr; }));
    // The clients take their time from this variable, so the wait passes at once. They notice it
    // only in Update, hence the short pumping, which runs on real time and is not affected by the
    // jump.
    now += conline::LaunchWait + 1;
    PumpFor(20);
    EXPECT_FALSE(players[0]->client->match);
    EXPECT_EQ(players[0]->Statuses(), "starting|server never gave ok|");

    // Slot 0 waits for a player who never connects.
    SendStart(0);
    ASSERT_TRUE(Pump([&] { return players[0]->client->match != nullptr; }));
    // Sent to player 0 alone; player 1 got no start either, so nobody opens a connection to slot
    // 0.
    server->SendTo(players[0]->guid(), EncodeLaunchStep(LaunchConnect).bytes());
    ASSERT_TRUE(Pump([&] { return players[0]->client->match->state == match_connecting; }));
    now += conline::ConnectWait + 1;
    PumpFor(20);
    EXPECT_FALSE(players[0]->client->match);
    EXPECT_NE(players[0]->Statuses().find("could not connect to other players time out|"), std::string::npos);
}

} // namespace
