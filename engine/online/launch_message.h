// The match launch message from the game server: its step, and for the start of a launch the
// seed, the players with their addresses and GUIDs, and the map.
#pragma once

#include "raknet/raknet_types.h"
#include "stx/memfile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace online_message {
constexpr uint8_t Launch = 145;
constexpr uint8_t Input = 146;
} // namespace online_message

enum LaunchStep : uint8_t { LaunchCanceled = 0, LaunchStarting = 1, LaunchConnect = 2 };

struct LaunchSlot {
    RakNet::SystemAddress address = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    RakNet::RakNetGUID guid;
    uint64_t userId = 0;
    std::string name;
    uint32_t level = 0;
    int32_t race = 0;
};

struct LaunchStart {
    uint32_t seed = 0;
    uint32_t type = 0;
    uint32_t own = 0;   // bits 4 to 7 of the players byte
    uint32_t count = 0; // bits 0 to 3
    std::vector<LaunchSlot> slots;
    uint8_t map = 0;
};

// The body after the step byte of a starting launch. The players are read only when the local
// slot lies inside the count; a count above `maxPlayers` reads none either. A short body throws
// past_end_exception; an address record that is not IPv4 reads as the unassigned address.
LaunchStart DecodeLaunchStart(stx::memfile::reader& in, uint32_t maxPlayers);
// The whole message of a starting launch, id and step first (the test server sends it).
stx::memfile::writer EncodeLaunchStart(const LaunchStart& start);
stx::memfile::writer EncodeLaunchStep(LaunchStep step);

// The map number 1 to 5: the byte when it is one, else a draw from the seed that every machine
// makes alike.
uint32_t LaunchMapNumber(uint8_t mapByte, uint32_t seed);
std::string LaunchScenarioPath(uint32_t mapNumber);
