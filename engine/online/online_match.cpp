// A player slot's turn records.
#include "online/online_match.h"

#include "base/engine_log.h"

// Adds turns to a slot's record in rising order and closes gaps, so that no turn between two
// stored ones is missing.
bool conline_player_slot::StoreTurn(uint32_t turn, uint32_t checksum, std::vector<GInputEvent>& events,
                                    bool agrees) {
    if (last_turn != NoTurn && last_turn >= turn) return false;
    // With last_turn 5 and turn 8, turns 6 and 7 are filled.
    for (uint32_t t = last_turn == NoTurn ? 0 : last_turn + 1; t < turn; ++t) {
        engine_log << "Adding fake input for player " << user_id << " @" << t << std::endl;
        conline_turn& filled = turns[t];
        filled.checksum = 0;
        if (filled.events.empty()) filled.events.emplace_back(0);
    }
    conline_turn& record = turns[turn];
    // The swap leaves the caller with whatever the record held before.
    record.events.swap(events);
    record.checksum = checksum;
    record.agrees_to_decrease = agrees;
    last_turn = turn;
    return true;
}
