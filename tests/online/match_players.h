// Several online clients in one process, each with its own peer on a port the system picks and its
// own interface, logged in to one test game server that launches matches between them.
#pragma once

#include "interface/interface_fixture.h"
#include "online/conline.h"
#include "online/launch_message.h"

#include "test_game_server.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace online_test {

// One player's client; its interface records the launch statuses and disconnected players.
class match_player {
public:
    match_player(const std::string& name, const int64_t& clock, const conline_match_settings& settings);
    ~match_player();

    RakNet::SystemAddress address() const;
    RakNet::RakNetGUID guid() const;
    // Every OnGameLaunchStatus text so far, each followed by "|".
    std::string Statuses();
    std::string Disconnected();
    // Every OnReceivedChat as "channel,sender ID,sender name,text", each followed by "|".
    std::string Chats();
    // The commands that TakeInputForTurn hands to the slot's queue at the step.
    std::vector<GInputEvent> Take(uint32_t step, uint32_t slot);

    std::string name;
    uint64_t userId;
    std::unique_ptr<GInterface> ui;
    std::unique_ptr<conline> client;

private:
    std::string GlobalText(const char* global);
};

class MatchTest : public test::InterfaceFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs `count` players in to the server.
    void AddPlayers(size_t count);
    // The start of a launch as the server announces it to the player in slot `own`.
    LaunchStart Announcement(uint32_t own, uint8_t map = 3) const;
    void SendStart(uint32_t own, uint8_t map = 3);
    void SendStep(LaunchStep step);
    // Announces a match of every player and starts connecting; true when all reached launching.
    bool Launch();
    // Launching, then in game as the engine's frame start makes it.
    bool LaunchIntoGame();

    // Updates every client until done() holds; false when ten seconds passed first.
    bool Pump(const std::function<bool()>& done);
    void PumpFor(int milliseconds);
    // Hands the client a packet as if it came from that address and GUID.
    static void Inject(conline& client, const std::vector<uint8_t>& bytes, RakNet::SystemAddress from,
                       RakNet::RakNetGUID guid);

    int64_t now = 1'000'000'000;
    conline_match_settings settings;
    std::unique_ptr<test_game_server> server;
    std::vector<std::unique_ptr<match_player>> players;
    uint32_t seed = 77;
};

} // namespace online_test
