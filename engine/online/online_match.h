// The online match: its player slots, each slot's turn records, and the input delay's bookkeeping.
// Main thread only.
#pragma once

#include "raknet/raknet_types.h"
#include "scenario/g_input_event.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// A match holds at most this many slots; the scenario has players 1 to 8 for them.
constexpr uint32_t MaxMatchPlayers = 8;
constexpr uint32_t NoTurn = 0xFFFFFFFFu;
// The turn field of an input message holds 30 bits.
constexpr uint32_t HighestTurn = (1u << 30) - 1;

enum conline_match_state : uint32_t {
    match_created = 0,
    match_starting = 1,
    match_connecting = 2,
    match_launching = 10,
    match_in_game = 11,
};

// One player's commands for one turn.
struct conline_turn {
    uint32_t checksum = 0; // 0: none (fake turns, launch turns)
    std::vector<GInputEvent> events;
    bool agrees_to_decrease = false;
};

struct conline_player_slot {
    // Stores the record of `turn` and fills every turn skipped since the last one as fake input
    // (checksum 0, one empty command unless the record already holds commands). False, with the
    // events left with the caller, for a turn at or below the last one stored.
    bool StoreTurn(uint32_t turn, uint32_t checksum, std::vector<GInputEvent>& events, bool agrees);
    // A player who left: neither blocks a step nor receives commands.
    bool HasLeft() const { return address == RakNet::UNASSIGNED_SYSTEM_ADDRESS; }

    bool is_local = false;
    RakNet::RakNetGUID connected_guid;
    // As announced, then the address of the connection actually used; unassigned once the player left.
    RakNet::SystemAddress address = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    RakNet::RakNetGUID guid;
    // Another address this player may come from: the one its own punch-through reached us at, or
    // the relay of a proxy it set up toward us.
    RakNet::SystemAddress reached_by = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    std::map<uint32_t, conline_turn> turns;
    uint32_t last_turn = 0;
    uint64_t user_id = 0;
    std::string name;
    uint32_t level = 0;
    int32_t race = 0;
    // A turn too far ahead was dropped and logged; later ones are dropped silently.
    bool far_turn_logged = false;
};

struct conline_match {
    uint32_t random_seed = 0;
    uint32_t match_type = 0;
    uint32_t state = match_created;
    bool out_of_sync = false;
    std::vector<conline_player_slot> slots;
    uint32_t own_number = 0;
    std::set<uint32_t> wait_history;
    std::set<uint32_t> long_wait_history;
    uint32_t input_delay = 1;
    std::map<uint32_t, uint32_t> delay_changes;
    std::map<uint32_t, uint32_t> pending_delay_changes;
    uint32_t map_index = 0;
    std::string scenario_path;
    int64_t launch_deadline = 0;
    int64_t connect_deadline = 0;
    int64_t wait_deadline = 0;
    // The step last submitted or tried, against which received turns are judged.
    uint32_t current_step = 0;
    // The largest delay any turn may be announced with, for the far-future check of received turns.
    static constexpr uint32_t HighestDelay = 7;
};

// The match's input delay and sync settings, read from the engine settings for every use.
struct conline_match_settings {
    bool auto_change_input_delay = true;
    uint32_t initial_input_delay = 1;
    uint32_t delay_threshold = 10;
    bool thorough_sync_check = false;
};
