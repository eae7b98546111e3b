// Several online clients in one process for the match tests.
#include "match_players.h"

#include "raknet/nat_punchthrough_client.h"
#include "raknet/rak_peer_interface.h"
#include "raknet/raknet_packet.h"
#include "script/global_state.h"

#include <chrono>
#include <thread>

namespace online_test {

namespace {

// Each callback appends its text and a "|", so one string shows both the order and the number of
// calls. The chat's time is not recorded, which keeps the expected strings independent of it.
constexpr const char* RecordingScript =
    "DeclareGlobal('Statuses', '') DeclareGlobal('Left', '')\n"
    "function CallBack.OnGameLaunchStatus(s) Statuses = Statuses .. s .. '|' end\n"
    "function CallBack.OnPlayerDisconnected(s) Left = Left .. s .. '|' end\n"
    "DeclareGlobal('Chats', '')\n"
    "function CallBack.OnReceivedChat(time, channel, id, name, text)\n"
    "  Chats = Chats .. channel .. ',' .. id .. ',' .. name .. ',' .. text .. '|'\n"
    "end\n";

} // namespace

// The clock and the settings are kept by reference, so both must outlive the player, and later
// changes to them reach the client. The user ID is the low 32 bits of the name's hash, so it is
// the same for the same name within a run.
match_player::match_player(const std::string& playerName, const int64_t& clock,
                           const conline_match_settings& settings)
    : name(playerName), userId(std::hash<std::string>{}(playerName)&0xFFFFFFFFu) {
    // Loads the script that SetUp writes, so no player can be made before that.
    ui = std::make_unique<GInterface>(test::TestInterfaceScript, "", std::make_shared<test::NamingHooks>());
    conline_settings options;
    options.peer.local_port = 0;
    // Five attempts 100 ms apart give up on an unreachable peer after about half a second, well
    // within the ten seconds of Pump.
    options.peer.connection_attempts = 5;
    options.peer.attempt_interval_ms = 100;
    options.peer.shutdown_wait_ms = 0;
    options.clock = [&clock] { return clock; };
    const uint64_t id = userId;
    options.user_id = [id] { return id; };
    options.open_router_port = [] { return false; };
    // The folder where SetUp puts server_address.txt, through which the client finds the test
    // server.
    options.working_folder = "work";
    options.default_host = "127.0.0.1";
    options.match_settings = [&settings] { return settings; };
    client = std::make_unique<conline>(options);
    client->SetInterface(ui.get());
}

match_player::~match_player() {
    // The client was given a plain pointer to the interface, so it has to go first.
    client.reset();
    ui.reset();
}

RakNet::SystemAddress match_player::address() const {
    // Only the port is taken from the bound address; the host is always loopback, where the other
    // clients can reach it.
    return RakNet::SystemAddress("127.0.0.1", client->peer->rak_peer->GetMyBoundAddress().GetPort());
}

RakNet::RakNetGUID match_player::guid() const {
    return client->peer->rak_peer->GetMyGUID();
}

std::string match_player::GlobalText(const char* global) {
    const LuaValue value = ui->Globals().Get(LuaValue::String(ui->global->NewStringFromText(global)));
    // A global that is missing or has another type yields a marker text, so a comparison fails
    // readably.
    return value.IsString() ? ui->global->String(value.payload)->Text() : "<not a string>";
}

std::string match_player::Statuses() {
    return GlobalText("Statuses");
}

std::string match_player::Disconnected() {
    return GlobalText("Left");
}

std::string match_player::Chats() {
    return GlobalText("Chats");
}

std::vector<GInputEvent> match_player::Take(uint32_t step, uint32_t slot) {
    std::vector<GInputEvent> queue;
    client->TakeInputForTurn(step, slot, queue);
    return queue;
}

void MatchTest::SetUp() {
    InterfaceFixture::SetUp();
    std::filesystem::create_directories("work");
    std::filesystem::create_directories("Resource/Interface");
    test::WriteFile(test::TestInterfaceScript, RecordingScript);
    // Each player's server file names the test server.
    server = std::make_unique<test_game_server>(test_game_server::match_services{});
    test::WriteFile("work/server_address.txt", "127.0.0.1|" + std::to_string(server->port()));
}

void MatchTest::TearDown() {
    // The log is printed before the players and the server go, so their shutdown adds no lines to
    // it.
    if (HasFailure())
        for (const std::string& line : test::LogLines())
            std::printf("log: %s\n", line.c_str());
    players.clear();
    server.reset();
    InterfaceFixture::TearDown();
}

void MatchTest::AddPlayers(size_t count) {
    static const char* const names[] = {"Ann", "Bob", "Cy", "Dee", "Eve", "Fay", "Gus", "Hal"};
    for (size_t i = 0; i < count; ++i) {
        // The name is picked by the number of players before this one joins, so repeated calls
        // continue the list. Its eight names limit the total.
        players.push_back(std::make_unique<match_player>(names[players.size()], now, settings));
        match_player& player = *players.back();
        ASSERT_TRUE(player.client->Login(player.name));
        // Login only begins the connection; it completes while the clients are updated. Waiting
        // here also means that players log in one after another.
        ASSERT_TRUE(Pump([&] { return player.client->connected; })) << player.name;
        // Short punch-through attempts, so that a failure comes quickly.
        auto* configuration = player.client->peer->nat_punchthrough_client->GetPunchthroughConfiguration();
        configuration->punchAttempts = 5;
        configuration->timeBetweenPunchAttempts = 20;
    }
}

// Slots follow the order of the players vector, so an index into it is also a slot number. Apart
// from `own`, recipients get the same content, including the seed and the map.
LaunchStart MatchTest::Announcement(uint32_t own, uint8_t map) const {
    LaunchStart start;
    start.seed = seed;
    start.type = 4;
    start.own = own;
    start.count = static_cast<uint32_t>(players.size());
    for (const auto& player : players) {
        LaunchSlot slot;
        slot.address = player->address();
        slot.guid = player->guid();
        slot.userId = player->userId;
        slot.name = player->name;
        slot.level = 12;
        slot.race = -2;
        start.slots.push_back(slot);
    }
    start.map = map;
    return start;
}

void MatchTest::SendStart(uint32_t own, uint8_t map) {
    server->SendTo(players[own]->guid(), EncodeLaunchStart(Announcement(own, map)).bytes());
}

void MatchTest::SendStep(LaunchStep step) {
    for (const auto& player : players)
        server->SendTo(player->guid(), EncodeLaunchStep(step).bytes());
}

bool MatchTest::Launch() {
    for (uint32_t i = 0; i < players.size(); ++i)
        SendStart(i);
    // Everyone must hold a match before the connect step goes out: a client without one only logs
    // that step and would never reach launching.
    if (!Pump([&] {
            for (const auto& player : players)
                if (!player->client->match || player->client->match->state != match_starting) return false;
            return true;
        }))
        return false;
    SendStep(LaunchConnect);
    return Pump([&] {
        for (const auto& player : players)
            if (!player->client->match || player->client->match->state != match_launching) return false;
        return true;
    });
}

bool MatchTest::LaunchIntoGame() {
    if (!Launch()) return false;
    // Launch has just seen a match on every client, so the pointers can be used without a check.
    for (const auto& player : players)
        player->client->match->state = match_in_game;
    return true;
}

bool MatchTest::Pump(const std::function<bool()>& done) {
    // The limit runs on real time, not on `now`, which stands still unless a test moves it. The
    // condition is tested before the first update, so one that already holds returns at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        for (const auto& player : players)
            player->client->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs for the full time without a condition, which suits checks that something does not happen.
void MatchTest::PumpFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        for (const auto& player : players)
            player->client->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void MatchTest::Inject(conline& client, const std::vector<uint8_t>& bytes, RakNet::SystemAddress from,
                       RakNet::RakNetGUID guid) {
    RakNet::Packet packet;
    // The packet needs writable data, so the bytes are copied; the copy lives until HandlePacket
    // returns. The call is direct, so its effect can be checked right away without pumping.
    std::vector<uint8_t> copy = bytes;
    packet.data = copy.data();
    packet.length = static_cast<unsigned>(copy.size());
    packet.systemAddress = from;
    packet.guid = guid;
    client.HandlePacket(packet);
}

} // namespace online_test
