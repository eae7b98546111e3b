// The lobby's conversation and queue messages beside chat: channel membership, whispers, client
// lists, the battle queue and the room counts. Their ids and limits.
#pragma once

#include <cstdint>

namespace online_message {
constexpr uint8_t ChatChannel = 139;
constexpr uint8_t Whisper = 141;
constexpr uint8_t ClientList = 142;
constexpr uint8_t JoinQueue = 143;
constexpr uint8_t LeaveQueue = 144;
constexpr uint8_t RoomCounts = 171;
} // namespace online_message

// A client list claiming this many users or more is dropped.
constexpr uint32_t MaxClientListCount = 20000;
// The battle queue takes matches of 2 to 8 players.
constexpr int32_t MinQueuePlayers = 2;
constexpr int32_t MaxQueuePlayers = 8;
