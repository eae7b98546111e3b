// The lockstep exchange of an online match: each step's local commands go to every other player
// for a later turn, the other players' turns are stored per slot, and a step runs only when every
// present player's turn for it is in. The input delay adapts identically on every machine, and the
// players' checksums are compared to find machines that drifted apart.
#include "base/engine_log.h"
#include "online/conline.h"
#include "online/input_message.h"
#include "raknet/raknet_packet.h"

namespace {

// A step that had to wait stays in the short history for 80 steps and in the long one for 240. The
// short one decides on a larger delay, the long one on a smaller one.
constexpr uint32_t WaitHistoryTurns = 80;
constexpr uint32_t LongWaitHistoryTurns = 240;
constexpr uint32_t LowestIncreaseThreshold = 8;
constexpr uint32_t IncreaseAhead = 8;
constexpr uint32_t HighestIncreasedDelay = 2;
constexpr int64_t FirstStepsWait = 120'000 * 10'000LL; // 120 s
constexpr int64_t LaterStepsWait = 30'000 * 10'000LL;  // 30 s
constexpr uint32_t FirstSteps = 40;

void DropBelow(std::set<uint32_t>& turns, uint32_t lowest) {
    turns.erase(turns.begin(), turns.lower_bound(lowest));
}

} // namespace

void conline::SubmitLocalInput(uint32_t step, uint32_t checksum, std::vector<GInputEvent>& commands) {
    if (!match || match->own_number >= match->slots.size()) {
        commands.clear();
        return;
    }
    match->current_step = step;
    // Commands given at step 50 with a delay of 2 are meant for step 52, which leaves two steps
    // for them to arrive. If the delay then falls to 1, step 51 leads to turn 52 again, which the
    // check below catches.
    const uint32_t turn = step + match->input_delay;
    conline_player_slot& local = match->slots[match->own_number];
    // The delay became smaller: this turn was sent already.
    if (local.last_turn != NoTurn && local.last_turn >= turn) {
        commands.clear();
        return;
    }
    if (commands.size() > MaxTurnCommands) commands.resize(MaxTurnCommands);
    // Even a step without commands sends a turn, because the others cannot run that step until a
    // record for it is in.
    if (commands.empty()) commands.emplace_back(0);
    const conline_match_settings settings = MatchSettings();
    // The vote to lower the delay travels with the turn, so the machines weigh the same votes at
    // the same step. Turns up to 240 carry no agreement, since the long history does not cover a
    // full window yet.
    const bool agrees = settings.auto_change_input_delay && turn > LongWaitHistoryTurns &&
                        match->long_wait_history.size() < settings.delay_threshold;
    SendInput(turn, checksum, commands, agrees);
    local.StoreTurn(turn, checksum, commands, agrees);
    commands.clear();
}

void conline::SendInput(uint32_t turn, uint32_t checksum, std::vector<GInputEvent>& commands, bool agrees) {
    InputMessage message;
    message.turn = turn;
    message.agrees = agrees;
    message.checksum = checksum;
    // One change per message, the earliest first; others wait for later turns. It enters
    // delay_changes only as its message is built, so this machine applies it at the same turn as
    // the players it tells.
    if (!match->pending_delay_changes.empty()) {
        const auto earliest = match->pending_delay_changes.begin();
        message.hasDelayChange = true;
        message.changeTurn = earliest->first;
        message.newDelay = earliest->second;
        match->delay_changes[earliest->first] = earliest->second;
        match->pending_delay_changes.erase(earliest);
    }
    // Lent to the message for the encoding, then given back.
    message.events.swap(commands);
    stx::memfile::writer out;
    EncodeInput(message, out);
    message.events.swap(commands);
    if (!peer) return;
    for (uint32_t i = 0; i < match->slots.size(); ++i)
        if (i != match->own_number) peer->Send(match->slots[i].connected_guid, out);
}

int conline::SenderSlot(const RakNet::Packet& packet) const {
    if (!match) return -1;
    for (uint32_t i = 0; i < match->slots.size(); ++i) {
        const conline_player_slot& slot = match->slots[i];
        if (slot.is_local || slot.HasLeft()) continue;
        if (slot.address == packet.systemAddress && slot.connected_guid == packet.guid)
            return static_cast<int>(i);
    }
    return -1;
}

void conline::ReceiveInput(stx::memfile::reader& in, uint32_t slotIndex) {
    InputMessage message;
    if (!DecodeInput(in, message, static_cast<int32_t>(slotIndex))) return;
    conline_player_slot& slot = match->slots[slotIndex];
    // Keeps a player from filling its slot with turns far ahead. The log line is written once per
    // slot.
    if (message.turn > match->current_step + FarTurnLimit) {
        if (!slot.far_turn_logged)
            engine_log << "Dropped the input of player " << slot.user_id << " for turn " << message.turn
                       << ", too far beyond step " << match->current_step << std::endl;
        slot.far_turn_logged = true;
        return;
    }
    if (message.hasDelayChange) {
        // No machine can run the message's turn before the message is in, so a change at that turn
        // or later is known in time. An earlier one could reach some machines after they ran the
        // step; it is ignored, but the turn itself is still stored.
        const bool valid = message.changeTurn >= message.turn;
        engine_log << (valid ? "recieved input_delay changed from "
                             : "recieved invalid input_delay changed from ")
                   << match->input_delay << " to " << message.newDelay << " @" << message.changeTurn
                   << std::endl;
        if (valid) match->delay_changes[message.changeTurn] = message.newDelay;
    }
    slot.StoreTurn(message.turn, message.checksum, message.events, message.agrees);
}

void conline::TakeInputForTurn(uint32_t step, uint32_t slotIndex, std::vector<GInputEvent>& queue) {
    if (!match || slotIndex >= match->slots.size()) return;
    conline_player_slot& slot = match->slots[slotIndex];
    if (slot.HasLeft()) return;
    const auto record = slot.turns.find(step);
    if (record == slot.turns.end()) return;
    if (queue.empty())
        queue.swap(record->second.events);
    else
        for (GInputEvent& event : record->second.events)
            queue.push_back(std::move(event));
    // Turns up to and including this step are dropped, and their checksums with them, so
    // AdjustInputDelay and CheckSync for a step must run before its input is taken.
    slot.turns.erase(slot.turns.begin(), slot.turns.upper_bound(step));
}

bool conline::AdjustInputDelay(uint32_t step) {
    if (!match) return false;
    match->current_step = step;
    // The comparison keeps the unsigned subtraction from wrapping: step 30 less 80 would be a huge
    // turn and empty the set.
    if (step > WaitHistoryTurns) DropBelow(match->wait_history, step - WaitHistoryTurns);
    if (step > LongWaitHistoryTurns) DropBelow(match->long_wait_history, step - LongWaitHistoryTurns);
    bool ready = true;
    bool agree = true;
    for (const conline_player_slot& slot : match->slots) {
        if (slot.HasLeft()) continue;
        const auto record = slot.turns.find(step);
        if (record == slot.turns.end()) {
            ready = false;
            break;
        }
        agree = agree && record->second.agrees_to_decrease;
    }
    if (ready) {
        match->wait_deadline = 0;
        const auto change = match->delay_changes.find(step);
        if (change != match->delay_changes.end()) {
            engine_log << "increasing input_delay from " << match->input_delay << " to " << change->second
                       << " @" << step << " " << std::endl;
            match->input_delay = change->second;
        } else if (step > LongWaitHistoryTurns && agree && match->input_delay > 0) {
            engine_log << "decreasing input_delay from " << match->input_delay << " to "
                       << match->input_delay - 1 << " @" << step << " " << match->long_wait_history.size()
                       << std::endl;
            --match->input_delay;
            // Marks the last 240 steps as waited, which withholds this machine's vote for a while.
            // After a decrease at step 300, with a threshold of 12 and no more waits, the marks
            // fall to 11 at step 529, and only then can it agree again.
            for (uint32_t t = step - LongWaitHistoryTurns; t < step; ++t)
                match->long_wait_history.insert(t);
        }
        match->delay_changes.erase(match->delay_changes.begin(), match->delay_changes.upper_bound(step));
        return true;
    }
    // These are sets, so asking again for the same waiting step counts once.
    match->wait_history.insert(step);
    match->long_wait_history.insert(step);
    const conline_match_settings settings = MatchSettings();
    if (settings.auto_change_input_delay) {
        const uint32_t threshold = settings.delay_threshold > LowestIncreaseThreshold
                                       ? settings.delay_threshold
                                       : LowestIncreaseThreshold;
        if (match->wait_history.size() >= threshold && match->input_delay < HighestIncreasedDelay) {
            engine_log << "scheduling increase input_delay from " << match->input_delay << " to "
                       << match->input_delay + 1 << " @" << step + 2 << " " << match->wait_history.size()
                       << std::endl;
            // Only planned here: a wait at step 100 plans the change for 108, which leaves
            // SendInput time to announce it with a coming turn. Clearing the history makes the
            // next increase need fresh waits.
            match->pending_delay_changes[step + IncreaseAhead] = match->input_delay + 1;
            match->wait_history.clear();
        }
    }
    // Set at the first failed try of a wait and left alone after, so repeated tries do not push it
    // back. Steps 0 to 39 get 120 s, later ones 30 s.
    if (match->wait_deadline == 0)
        match->wait_deadline = settings_.clock() + (step < FirstSteps ? FirstStepsWait : LaterStepsWait);
    return false;
}

bool conline::CheckSync(uint32_t step) {
    if (!match) return false;
    // The call that finds the difference returns true and leaves the match in place; a later call
    // ends it here. EndMultiplayerGame releases the match, so nothing may touch it afterwards.
    if (match->out_of_sync) {
        if (match->state >= match_launching) EndMultiplayerGame();
        return false;
    }
    if (!MatchSettings().thorough_sync_check || match->own_number >= match->slots.size()) return false;
    // A result of 0 means there is no checksum to compare, for instance because the turn is not in
    // or was taken already.
    const auto checksumOf = [step](const conline_player_slot& slot) -> uint32_t {
        const auto record = slot.turns.find(step);
        return record == slot.turns.end() ? 0 : record->second.checksum;
    };
    const uint32_t mine = checksumOf(match->slots[match->own_number]);
    if (mine == 0) return false;
    for (const conline_player_slot& slot : match->slots) {
        const uint32_t theirs = checksumOf(slot);
        if (theirs == 0 || theirs == mine) continue;
        match->out_of_sync = true;
        RaiseLaunchStatus("out of sync with player \"" + slot.name + "\" wanted " + std::to_string(mine) +
                          " got " + std::to_string(theirs) + " @" + std::to_string(step));
        return true;
    }
    return false;
}
