// The lockstep exchange: the input message's form, a slot's turn records, and two and three clients
// on loopback handing the same commands to the same players at the same turn, waiting for a missing
// turn, and refusing input that is not the sender's own or that lies too far ahead.
#include "match_players.h"
#include "raknet_test_endpoints.h"

#include "online/input_message.h"
#include "online/online_wire.h"
#include "raknet/raknet_packet.h"
#include "raknet/raknet_wire.h"
#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <enet/enet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using online_test::MatchTest;

bool Same(const GInputEvent& a, const GInputEvent& b) {
    return a.kind == b.kind && a.parameters == b.parameters && a.named == b.named;
}

bool Same(const std::vector<GInputEvent>& a, const std::vector<GInputEvent>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!Same(a[i], b[i])) return false;
    return true;
}

// A command of kind 1 whose values say who gave it and when.
GInputEvent Order(uint32_t player, uint32_t step) {
    GInputEvent event(GInputEventKind::TaskToLocation);
    event.parameters.push_back(GEventValue::Number(static_cast<float>(step)));
    event.parameters.push_back(GEventValue(std::string("p") + std::to_string(player)));
    event.parameters.push_back(GEventValue::ObjectID(1000 + player));
    event.named["Name"] = GEventValue(true);
    return event;
}

std::vector<uint8_t> Encoded(const InputMessage& message) {
    stx::memfile::writer out;
    EncodeInput(message, out);
    return out.bytes();
}

bool DecodeBytes(const std::vector<uint8_t>& bytes, InputMessage& message) {
    stx::memfile::reader in(bytes.data() + 1, static_cast<uint32_t>(bytes.size() - 1));
    return DecodeInput(in, message, 1);
}

TEST(InputMessage, EveryFieldComesBackAsSent) {
    const struct {
        uint32_t turn;
        bool agrees;
        bool change;
        uint32_t delay;
        uint32_t at;
    } rows[] = {{0, false, false, 0, 0},
                {101, true, false, 0, 0},
                {HighestTurn, false, true, 7, 0x1FFFFFFF},
                {250, true, true, 2, 258}};
    for (const auto& row : rows) {
        InputMessage sent;
        sent.turn = row.turn;
        sent.agrees = row.agrees;
        sent.hasDelayChange = row.change;
        sent.newDelay = row.delay;
        sent.changeTurn = row.at;
        sent.checksum = 0xDEADBEEF;
        sent.events = {Order(2, row.turn), GInputEvent(0)};
        const std::vector<uint8_t> bytes = Encoded(sent);
        EXPECT_EQ(bytes[0], online_message::Input);
        InputMessage read;
        ASSERT_TRUE(DecodeBytes(bytes, read));
        EXPECT_EQ(read.turn, row.turn);
        EXPECT_EQ(read.agrees, row.agrees);
        EXPECT_EQ(read.hasDelayChange, row.change);
        if (row.change) {
            EXPECT_EQ(read.newDelay, row.delay);
            EXPECT_EQ(read.changeTurn, row.at);
        }
        EXPECT_EQ(read.checksum, 0xDEADBEEFu);
        EXPECT_TRUE(Same(read.events, sent.events));
    }
}

TEST(InputMessage, OnlyTheFirst255CommandsTravel) {
    InputMessage sent;
    for (uint32_t i = 0; i < 300; ++i)
        sent.events.push_back(Order(i, i));
    InputMessage read;
    ASSERT_TRUE(DecodeBytes(Encoded(sent), read));
    ASSERT_EQ(read.events.size(), 255u);
    EXPECT_TRUE(Same(read.events.back(), sent.events[254]));
}

// The engine log takes the line of a dropped command.
class InputMessageDrops : public test::InterfaceFixture {};
class TurnRecords : public test::InterfaceFixture {};

// The fuzz target's seeds (made by fuzz/online/make_turn_message_seeds.py) hold each form of the
// message, and a few damaged ones that must be dropped.
TEST_F(InputMessageDrops, TheFuzzSeedsHoldEachFormOfTheMessage) {
    const struct {
        const char* name;
        bool decodes;
        size_t commands;
    } seeds[] = {
        {"idle_turn", true, 1},        {"agrees_with_checksum", true, 1}, {"delay_change", true, 1},
        {"every_value_kind", true, 1}, {"named_values", true, 1},         {"several_commands", true, 12},
        {"most_commands", true, 255},  {"no_commands", true, 0},          {"unknown_value_kind", false, 0},
        {"string_past_end", false, 0}, {"short_header", false, 0},
    };
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.name);
        const std::string bytes =
            test::ReadFile(std::string(QM_SOURCE_DIR) + "/fuzz/seeds/turn_messages/" + seed.name + ".bin");
        ASSERT_FALSE(bytes.empty());
        stx::memfile::reader in(reinterpret_cast<const uint8_t*>(bytes.data()),
                                static_cast<uint32_t>(bytes.size()));
        InputMessage message;
        bool decoded = false;
        try {
            decoded = DecodeInput(in, message, 1);
        } catch (const stx::abstract_reader::past_end_exception&) {
        }
        EXPECT_EQ(decoded, seed.decodes);
        if (decoded) EXPECT_EQ(message.events.size(), seed.commands);
    }
}

TEST_F(InputMessageDrops, AnUnknownValueKindDropsTheWholeMessage) {
    InputMessage sent;
    sent.turn = 5;
    sent.events = {Order(1, 5), Order(1, 6)};
    std::vector<uint8_t> bytes = Encoded(sent);
    // The second command's first value: id, header, checksum, count, then the first command.
    const size_t firstCommand = 1 + 4 + 4 + 1;
    stx::memfile::writer one;
    WriteInputEvent(sent.events[0], one);
    const size_t secondValue = firstCommand + one.bytes().size() + 5;
    bytes[secondValue] = 9;
    InputMessage read;
    EXPECT_FALSE(DecodeBytes(bytes, read));
    EXPECT_TRUE(read.events.empty());
    // A header that ends early is a malformed packet.
    const std::vector<uint8_t> shortHeader = {online_message::Input, 1, 2};
    EXPECT_THROW(DecodeBytes(shortHeader, read), stx::abstract_reader::past_end_exception);
}

TEST_F(TurnRecords, SkippedTurnsAreFilledAsFakeInputAndOldTurnsRefused) {
    conline_player_slot slot;
    slot.user_id = 42;
    slot.turns[1].events.push_back(Order(0, 1)); // a launch turn already holds its command
    std::vector<GInputEvent> given = {Order(0, 3)};
    ASSERT_TRUE(slot.StoreTurn(3, 99, given, true));
    EXPECT_TRUE(given.empty());
    EXPECT_TRUE(test::LogHas("Adding fake input for player 42 @1"));
    EXPECT_TRUE(test::LogHas("Adding fake input for player 42 @2"));
    EXPECT_EQ(slot.turns.at(1).checksum, 0u);
    EXPECT_TRUE(Same(slot.turns.at(1).events, {Order(0, 1)}));
    ASSERT_EQ(slot.turns.at(2).events.size(), 1u);
    EXPECT_EQ(slot.turns.at(2).events[0].kind, 0u);
    EXPECT_EQ(slot.turns.at(3).checksum, 99u);
    EXPECT_TRUE(slot.turns.at(3).agrees_to_decrease);
    EXPECT_EQ(slot.last_turn, 3u);

    std::vector<GInputEvent> again = {Order(0, 9)};
    EXPECT_FALSE(slot.StoreTurn(3, 1, again, false)) << "a turn is stored once";
    EXPECT_FALSE(slot.StoreTurn(2, 1, again, false));
    EXPECT_EQ(again.size(), 1u) << "refused commands stay with the caller";

    conline_player_slot none;
    none.last_turn = NoTurn;
    std::vector<GInputEvent> first = {Order(1, 0)};
    EXPECT_TRUE(none.StoreTurn(0, 5, first, false)) << "with no turn stored, turn 0 is taken";
}

// Runs the step on every client: each gives its commands, then all wait until every turn is in, and
// each hands every slot's commands over. Fails the test when the clients did not agree.
class LockstepTest : public MatchTest {
protected:
    void RunStep(uint32_t step, const std::vector<bool>& submits = {}) {
        for (uint32_t i = 0; i < players.size(); ++i) {
            if (!submits.empty() && !submits[i]) continue;
            std::vector<GInputEvent> commands;
            if ((step + i) % 3 != 0) commands.push_back(Order(i, step));
            players[i]->client->SubmitLocalInput(step, 1000 + step, commands);
        }
    }
    bool AllReady(uint32_t step) {
        bool ready = true;
        for (const auto& player : players)
            ready = player->client->AdjustInputDelay(step) && ready;
        return ready;
    }
    void ExpectSameHandOver(uint32_t step) {
        for (uint32_t slot = 0; slot < players.size(); ++slot) {
            const std::vector<GInputEvent> first = players[0]->Take(step, slot);
            ASSERT_FALSE(first.empty()) << "step " << step << " slot " << slot;
            for (size_t i = 1; i < players.size(); ++i)
                EXPECT_TRUE(Same(players[i]->Take(step, slot), first)) << "step " << step << " slot " << slot;
        }
    }
};

TEST_F(LockstepTest, TwoAndThreeClientsHandTheSameCommandsToEachPlayerAtEachTurn) {
    settings.thorough_sync_check = true; // every step's checksums agree
    for (const size_t count : {size_t{2}, size_t{3}}) {
        players.clear();
        AddPlayers(count);
        ASSERT_TRUE(LaunchIntoGame()) << count;
        for (uint32_t step = 0; step < 30; ++step) {
            RunStep(step);
            ASSERT_TRUE(Pump([&] { return AllReady(step); })) << "step " << step;
            for (const auto& player : players)
                EXPECT_FALSE(player->client->CheckSync(step));
            ExpectSameHandOver(step);
        }
    }
}

TEST_F(LockstepTest, TheCommandsOfAStepRunOneDelayLater) {
    AddPlayers(2);
    ASSERT_TRUE(LaunchIntoGame());
    RunStep(0);
    ASSERT_TRUE(Pump([&] { return AllReady(0); }));
    for (uint32_t slot = 0; slot < 2; ++slot) {
        const std::vector<GInputEvent> launch = players[1]->Take(0, slot);
        ASSERT_EQ(launch.size(), 1u);
        EXPECT_EQ(launch[0].kind, 0u) << "the launch turn";
    }
    RunStep(1);
    ASSERT_TRUE(Pump([&] { return AllReady(1); }));
    EXPECT_TRUE(Same(players[0]->Take(1, 1), {Order(1, 0)})) << "given at step 0";
    EXPECT_EQ(players[0]->Take(1, 0).at(0).kind, 0u) << "an idle step sends one empty command";
}

TEST_F(LockstepTest, AMissingTurnMakesEveryClientWait) {
    AddPlayers(3);
    ASSERT_TRUE(LaunchIntoGame());
    RunStep(0);
    ASSERT_TRUE(Pump([&] { return AllReady(0); }));
    // The third player gives nothing at step 1, so nobody has its turn 2.
    RunStep(1, {true, true, false});
    ASSERT_TRUE(Pump([&] { return AllReady(1); }));
    RunStep(2, {true, true, false});
    PumpFor(100);
    for (const auto& player : players) {
        EXPECT_FALSE(player->client->AdjustInputDelay(2));
        EXPECT_TRUE(player->client->match->wait_history.count(2));
        EXPECT_NE(player->client->match->wait_deadline, 0);
    }
    // Its late turn arrives: every client goes on, and the waits end.
    std::vector<GInputEvent> late;
    players[2]->client->SubmitLocalInput(1, 1001, late);
    ASSERT_TRUE(Pump([&] { return AllReady(2); }));
    for (const auto& player : players)
        EXPECT_EQ(player->client->match->wait_deadline, 0);
}

TEST_F(LockstepTest, InputIsTakenOnlyFromEachPlayersOwnConnectionOnceAllAreConnected) {
    AddPlayers(3);
    ASSERT_TRUE(Launch());
    conline& first = *players[0]->client;
    InputMessage message;
    message.turn = 1;
    message.checksum = 5;
    message.events = {Order(9, 1)};
    const std::vector<uint8_t> bytes = Encoded(message);
    const conline_player_slot& second = first.match->slots[1];
    // While the players still connect, input is dropped.
    first.match->state = match_connecting;
    Inject(first, bytes, second.address, second.connected_guid);
    EXPECT_EQ(second.last_turn, 0u);
    // The second player's address with the third one's GUID: a slot is not the sender's to speak for.
    first.match->state = match_launching;
    Inject(first, bytes, second.address, first.match->slots[2].connected_guid);
    Inject(first, bytes, first.match->slots[2].address, second.connected_guid);
    EXPECT_EQ(second.last_turn, 0u);
    EXPECT_EQ(first.match->slots[2].last_turn, 0u);
    // While this machine still loads the scenario, a faster player's turn is kept for its step.
    Inject(first, bytes, second.address, second.connected_guid);
    EXPECT_EQ(second.last_turn, 1u);
    EXPECT_EQ(second.turns.at(1).checksum, 5u);
    first.match->state = match_in_game;
    EXPECT_TRUE(Same(players[0]->Take(1, 1), {Order(9, 1)}));
}

TEST_F(LockstepTest, FarTurnsAndUnknownValueKindsAreDroppedWhole) {
    AddPlayers(2);
    ASSERT_TRUE(LaunchIntoGame());
    conline& first = *players[0]->client;
    const conline_player_slot& second = first.match->slots[1];
    InputMessage far;
    far.turn = conline::FarTurnLimit + 1;
    far.events = {Order(1, 0)};
    for (int i = 0; i < 3; ++i)
        Inject(first, Encoded(far), second.address, second.connected_guid);
    EXPECT_EQ(second.last_turn, 0u) << "no fake turns up to it";
    EXPECT_EQ(test::LogCountStarting("Dropped the input of player "), 1u);

    InputMessage unknown;
    unknown.turn = 2;
    unknown.hasDelayChange = true;
    unknown.newDelay = 2;
    unknown.changeTurn = 9;
    unknown.events = {Order(1, 2)};
    std::vector<uint8_t> bytes = Encoded(unknown);
    bytes[1 + 4 + 4 + 4 + 1 + 5] = 0x7F; // the first value's kind
    Inject(first, bytes, second.address, second.connected_guid);
    EXPECT_EQ(second.last_turn, 0u);
    EXPECT_TRUE(first.match->delay_changes.empty()) << "nor its announcement";
    Inject(first, Encoded(unknown), second.address, second.connected_guid);
    EXPECT_EQ(second.last_turn, 2u);
    EXPECT_EQ(first.match->delay_changes.at(9), 2u);
    EXPECT_TRUE(test::LogHas("recieved input_delay changed from 1 to 2 @9"));

    // An announcement for a turn before its message's own is logged as invalid and ignored.
    InputMessage late;
    late.turn = 3;
    late.hasDelayChange = true;
    late.newDelay = 2;
    late.changeTurn = 2;
    late.events = {Order(1, 3)};
    Inject(first, Encoded(late), second.address, second.connected_guid);
    EXPECT_TRUE(test::LogHas("recieved invalid input_delay changed from 1 to 2 @2"));
    EXPECT_FALSE(first.match->delay_changes.count(2));
    EXPECT_EQ(second.last_turn, 3u);
}

TEST_F(LockstepTest, AStepWaitingTooLongEndsTheMatchWithoutCommunication) {
    AddPlayers(2);
    ASSERT_TRUE(LaunchIntoGame());
    RunStep(0);
    ASSERT_TRUE(Pump([&] { return AllReady(0); }));
    RunStep(1, {true, false});
    PumpFor(50);
    EXPECT_FALSE(AllReady(2));
    now += 120'000LL * 10'000 + 1;
    PumpFor(20);
    for (const auto& player : players) {
        EXPECT_FALSE(player->client->match);
        EXPECT_NE(player->Statuses().find("no communication from player|"), std::string::npos);
    }
}

// Anyone on the network, sending malformed punch datagrams and frames on an ENet connection that never
// says hello: 64 every millisecond, far past what the rate-limited log writes, yet under what the
// socket drains, since a flood past that loses the match's own datagrams in the kernel before any
// code of ours sees them (ENet's doubling resend then stalls a step for seconds).
class Flooder {
public:
    explicit Flooder(uint16_t port) : thread_([this, port] { Run(port); }) {}
    ~Flooder() {
        stop_ = true;
        thread_.join();
    }
    std::atomic<uint64_t> sent{0};

private:
    void Run(uint16_t port) {
        const int raw = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        auto punch = RakNet::wire::MakePunchDatagram(RakNet::wire::PunchKind::Ping, 1);
        punch[4] = 9; // no such kind
        ENetHost* host = enet_host_create(nullptr, 1, 1, 0, 0);
        ENetAddress address{};
        enet_address_set_host(&address, "127.0.0.1");
        address.port = port;
        ENetPeer* peer = enet_host_connect(host, &address, 1, 0);
        const uint8_t frame[] = {3, 200, 1, 2}; // a message before any hello
        bool connected = false;
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (int k = 0; k < 32; ++k)
                if (sendto(raw, punch.data(), punch.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                           sizeof to) > 0)
                    ++sent;
            ENetEvent event;
            while (enet_host_service(host, &event, 0) > 0) {
                if (event.type == ENET_EVENT_TYPE_CONNECT) connected = true;
                if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            }
            if (!connected) continue;
            for (int k = 0; k < 32; ++k)
                enet_peer_send(peer, 0,
                               enet_packet_create(frame, sizeof frame, ENET_PACKET_FLAG_UNSEQUENCED));
            enet_host_flush(host);
            sent += 32;
        }
        enet_host_destroy(host);
        close(raw);
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(LockstepTest, AMatchKeepsItsStepRateWhileAFlooderSends) {
    using Clock = std::chrono::steady_clock;
    online_test::captured_log log;
    AddPlayers(2);
    ASSERT_TRUE(LaunchIntoGame());
    const auto flooded = Clock::now();
    uint32_t steps = 0;
    Clock::duration flooding{};
    {
        Flooder flood(players[0]->address().GetPort());
        // At least two seconds and twenty steps, each waiting for every client's turn.
        while (Clock::now() - flooded < std::chrono::seconds(2) || steps < 20) {
            const auto start = Clock::now();
            RunStep(steps);
            ASSERT_TRUE(Pump([&] { return AllReady(steps); })) << "step " << steps;
            // The unbounded flood once held one update for 36 s; a loaded test machine may delay a step by
            // a second or two, so the bound sits between the two.
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "step " << steps;
            ++steps;
        }
        flooding = Clock::now() - flooded;
        EXPECT_GT(flood.sent.load(), 10000u);
    }
    // A few lines a second for the sender, the rest only counted. A loaded machine stretches the run,
    // so the bound follows the seconds it took: each started second may log three.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(flooding).count();
    const size_t lines = log.Count("RakNet: dropped malformed punch datagram") +
                         log.Count("RakNet: dropped a message that came before the hello");
    EXPECT_LE(lines, 3u * static_cast<size_t>(seconds + 1));
    EXPECT_GE(lines, 3u);
    EXPECT_TRUE(log.Contains("more datagrams or frames from 127.0.0.1 in one second"));
}

} // namespace
