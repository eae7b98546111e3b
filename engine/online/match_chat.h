// Chat lines: in a server channel, through the server, or between the players of an online match,
// from player to player. Their message id, limits and the form in which a received text may be
// shown and logged.
#pragma once

#include <cstdint>
#include <string>

namespace online_message {
constexpr uint8_t Chat = 140;
} // namespace online_message

// The server's channels are 0 to 63; its lines for other channels are dropped.
constexpr uint32_t ChatChannels = 64;
// A chat line holds at most this many bytes: longer texts are cut when sent, dropped when received.
constexpr uint32_t MaxChatBytes = 255;

// The channel through which scripts address player slot `slot` of the match, and back; a channel
// of 0 or more is a server channel and names no slot (-1).
inline int32_t MatchChatChannel(uint32_t slot) {
    return -1 - static_cast<int32_t>(slot);
}
inline int32_t MatchChatSlot(int32_t channel) {
    return channel < 0 ? -1 - channel : -1;
}

// The text with every control character (bytes below 0x20 and 0x7F) turned into a space: a peer's
// text may not move the cursor of a log, end its line early or steer a terminal. Other bytes pass
// through unchanged.
std::string ShownChatText(const std::string& text);
