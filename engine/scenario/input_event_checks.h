// The checks and reports every input-event handler shares.
#pragma once

#include "scenario/g_player.h"

#include <cstdint>

// "Input Event has bad parameters": one line per malformed event.
void LogBadParameters();
// One line naming the kind and the sending player of an event it may not send.
void LogRefused(const GPlayer& sender, uint32_t kind);
// Every playing seat (slots 1 to 8) sends commands; the neutral player never does, so an event in
// its queue came from nowhere legitimate.
inline bool MaySendCommands(const GPlayer& sender) {
    return sender.index >= 1 && sender.index < PlayerCount;
}

// The kinds the player's own dispatcher runs: selection, groups and orders.
bool IsPlayerEventKind(uint32_t kind);
