// The input message of one player's turn: the turn, the agreement to a smaller delay, an optional
// announced delay change, the sender's checksum, and the turn's commands.
#pragma once

#include "scenario/g_input_event.h"
#include "stx/memfile.h"

#include <cstdint>
#include <vector>

// At most this many commands travel with one turn; the rest of a step's commands are dropped.
constexpr uint32_t MaxTurnCommands = 255;

struct InputMessage {
    uint32_t turn = 0; // 30 bits
    bool agrees = false;
    bool hasDelayChange = false;
    uint32_t newDelay = 0;   // 3 bits
    uint32_t changeTurn = 0; // 29 bits
    uint32_t checksum = 0;
    std::vector<GInputEvent> events;
};

// The whole message, id first; commands past the 255th are not written.
void EncodeInput(const InputMessage& message, stx::memfile::writer& out);
// The body after the id. False, with nothing to store, when a command is malformed or holds a value
// of an unknown kind (the whole message is dropped); a short header throws past_end_exception.
bool DecodeInput(stx::memfile::reader& in, InputMessage& message, int32_t senderSlot);
