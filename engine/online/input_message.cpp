// The input message of one player's turn.
#include "online/input_message.h"

#include "online/launch_message.h"
#include "online/online_wire.h"

#include <algorithm>

void EncodeInput(const InputMessage& message, stx::memfile::writer& out) {
    online_wire::WriteU8(out, online_message::Input);
    // Turn 5 with agreement and a delay change gives 5 << 2 | 1 | 2 = 23. Only the low 30 bits of
    // the turn survive the shift.
    const uint32_t header =
        (message.turn << 2) | (message.agrees ? 1u : 0u) | (message.hasDelayChange ? 2u : 0u);
    online_wire::WriteU32(out, header);
    // This word is there only when bit 1 of the header is set, which is how DecodeInput knows to
    // read it. A change to delay 3 at turn 10 is 10 << 3 | 3 = 83.
    if (message.hasDelayChange)
        online_wire::WriteU32(out, (message.changeTurn << 3) | (message.newDelay & 7u));
    online_wire::WriteU32(out, message.checksum);
    const size_t count = std::min<size_t>(message.events.size(), MaxTurnCommands);
    online_wire::WriteU8(out, static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i)
        WriteInputEvent(message.events[i], out);
}

bool DecodeInput(stx::memfile::reader& in, InputMessage& message, int32_t senderSlot) {
    const uint32_t header = online_wire::ReadU32(in);
    message.turn = header >> 2;
    message.agrees = (header & 1u) != 0;
    message.hasDelayChange = (header & 2u) != 0;
    if (message.hasDelayChange) {
        const uint32_t change = online_wire::ReadU32(in);
        message.newDelay = change & 7u;
        message.changeTurn = change >> 3;
    }
    message.checksum = online_wire::ReadU32(in);
    const uint32_t count = online_wire::ReadU8(in);
    message.events.clear();
    message.events.resize(count);
    for (GInputEvent& event : message.events)
        if (!ReadInputEvent(in, event, senderSlot)) {
            // Commands already read are discarded too, so the turn is never left with half its
            // commands; the header fields stay filled in.
            message.events.clear();
            return false;
        }
    return true;
}
