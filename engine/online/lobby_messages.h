// The lobby's messages beside chat: channel membership, whispers, client lists, the battle queue,
// the room counts, friends, alliances, news, rankings, referral, online values and trades. Their ids
// and limits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace online_message {
constexpr uint8_t ChatChannel = 139;
constexpr uint8_t Whisper = 141;
constexpr uint8_t ClientList = 142;
constexpr uint8_t JoinQueue = 143;
constexpr uint8_t LeaveQueue = 144;
constexpr uint8_t RoomCounts = 171;
constexpr uint8_t OnlineValue = 147;
constexpr uint8_t FriendList = 149;
constexpr uint8_t FriendStatus = 150;
constexpr uint8_t FriendChange = 151;
constexpr uint8_t CreateAlliance = 152;
constexpr uint8_t DeleteAlliance = 153;
constexpr uint8_t JoinAlliance = 154;
constexpr uint8_t LeaveAlliance = 155;
constexpr uint8_t RemoveFromAlliance = 156;
constexpr uint8_t AllianceData = 157;
constexpr uint8_t AllAllianceData = 158;
constexpr uint8_t AllianceMembers = 159;
constexpr uint8_t AllianceMembership = 160;
constexpr uint8_t AllianceOfficer = 161;
constexpr uint8_t AllianceSetting = 162;
constexpr uint8_t AllianceBank = 163;
constexpr uint8_t News = 167;
constexpr uint8_t Email = 168;
constexpr uint8_t Referral = 169;
constexpr uint8_t Announcement = 170;
constexpr uint8_t Rankings = 172;
constexpr uint8_t SetTrade = 173;
constexpr uint8_t BuyTrade = 174;
constexpr uint8_t OwnTrade = 175;
constexpr uint8_t AllTrades = 176;
} // namespace online_message

// A client list claiming this many users or more is dropped.
constexpr uint32_t MaxClientListCount = 20000;
// The battle queue takes matches of 2 to 8 players.
constexpr int32_t MinQueuePlayers = 2;
constexpr int32_t MaxQueuePlayers = 8;

// Alliance names and mottos go out as str8 texts, tags are short: requests beyond these are not sent.
constexpr size_t MaxAllianceTextBytes = 255;
constexpr size_t MaxAllianceTagBytes = 5;
// The setting codes of the alliance setting request.
enum class AllianceSetting : uint8_t { Motto = 0, Color = 1, Symbol = 2, MemberCap = 3 };
// The officer roles of the alliance officer request.
enum class AllianceRole : uint8_t { Leader = 0, Treasurer = 1, Recruiter = 2 };
