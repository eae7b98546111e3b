// The interface state's global lobby functions for chat, whispers, client lists, the queue and the
// current match.
#include "online/lobby_script_functions.h"

#include "base/engine_log.h"
#include "bindings/script_binding_helpers.h"
#include "online/online_user_state.h"
#include "script/state.h"

#include <cstdlib>

namespace {

int AddToChatChannel(LuaState* state) {
    state->CheckArgCount(1, 1);
    // Both numbers name the same argument, counted from zero and from one, as the loop in
    // JoinBattleQueue shows.
    const int32_t channel = LuaCheckInteger(*state, 0, 1);
    // The channel is captured by value, so the request does not depend on this function's locals
    // still being there when it runs.
    RequestOnline([=](OnlineUserRequests& online) { online.SetChatChannel(channel, true); });
    return 0;
}

int RemoveFromChatChannel(LuaState* state) {
    state->CheckArgCount(1, 1);
    const int32_t channel = LuaCheckInteger(*state, 0, 1);
    RequestOnline([=](OnlineUserRequests& online) { online.SetChatChannel(channel, false); });
    return 0;
}

int SendChat(LuaState* state) {
    state->CheckArgCount(2, 2);
    const int32_t channel = LuaCheckInteger(*state, 0, 1);
    // Copied into a string so that the captured request owns its text and holds no pointer into
    // the script state.
    const std::string text = LuaCheckString(*state, 1, 2);
    RequestOnline([=](OnlineUserRequests& online) { online.SendChat(channel, text); });
    return 0;
}

int SendWhisper(LuaState* state) {
    state->CheckArgCount(2, 2);
    // User IDs pass through scripts as hexadecimal text, because a float, the type this file
    // pushes numbers as, cannot hold every 64-bit ID exactly. "1F" is user 31.
    const uint64_t userId = LobbyUserIdFromText(LuaCheckString(*state, 0, 1));
    const std::string text = LuaCheckString(*state, 1, 2);
    RequestOnline([=](OnlineUserRequests& online) { online.SendWhisper(userId, text); });
    return 0;
}

int RequestClientList(LuaState* state) {
    state->CheckArgCount(1, 1);
    const int32_t channel = LuaCheckInteger(*state, 0, 1);
    RequestOnline([=](OnlineUserRequests& online) { online.RequestClientList(channel); });
    return 0;
}

int JoinBattleQueue(LuaState* state) {
    state->CheckArgCount(6, 6);
    int32_t values[5];
    // Arguments one to five are integers and the sixth is the boolean, read separately below.
    for (int i = 0; i < 5; ++i)
        values[i] = LuaCheckInteger(*state, i, i + 1);
    const bool flag = LuaCheckBoolean(*state, 5, 6);
    RequestOnline([=](OnlineUserRequests& online) {
        // The third and fifth values are cut to a byte, so 300 becomes 44. The fourth is the
        // number of players wanted and stays a full integer, which lets the online client test its
        // range before it is narrowed.
        online.JoinBattleQueue(static_cast<uint32_t>(values[0]), static_cast<uint32_t>(values[1]),
                               static_cast<uint8_t>(values[2]), values[3], static_cast<uint8_t>(values[4]),
                               flag);
    });
    // Logged whether or not the client sent the request, with the values as they were before
    // narrowing; a negative one shows as a large unsigned number.
    engine_log << "JoinBattleQueue(";
    for (const int32_t value : values)
        engine_log << static_cast<uint32_t>(value) << ",";
    engine_log << (flag ? 1 : 0) << ")" << std::endl;
    return 0;
}

int LeaveBattleQueue(LuaState* state) {
    state->CheckArgCount(0, 0);
    RequestOnline([](OnlineUserRequests& online) { online.LeaveBattleQueue(); });
    return 0;
}

// The ID as the match table shows it: upper-case hexadecimal without leading zeros, 0 as "0".
std::string MatchPlayerId(uint64_t id) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Takes the lowest four bits each round and puts their digit in front: 0x2AF gives "F", "AF",
    // "2AF". Testing after the body is what makes 0 yield "0" and not an empty text.
    // LobbyUserIdFromText reads the result back to the same ID.
    do {
        text.insert(text.begin(), digits[id & 0xF]);
        id >>= 4;
    } while (id);
    return text;
}

// Expects the table on top of the stack. Once the value is pushed, the table is one below it,
// hence -2.
void SetNumber(LuaState& state, const char* name, float value) {
    state.PushNumber(value);
    state.SetField(-2, name);
}

int GetPVPMatchInfo(LuaState* state) {
    state->CheckArgCount(0, 0);
    std::optional<OnlineMatchInfo> info;
    // An interface-state function: it runs on the main thread, at once.
    RequestOnline([&](OnlineUserRequests& online) { info = online.MatchInfo(); });
    // Without a current match the script gets nil, not an empty table.
    if (!info) {
        state->PushNil();
        return 1;
    }
    state->PushNewTable();
    SetNumber(*state, "Type", static_cast<float>(info->matchType));
    SetNumber(*state, "MapIndex", static_cast<float>(info->mapIndex));
    state->PushNewTable();
    float position = 1.0f;
    for (const OnlineMatchInfo::player& player : info->players) {
        // The key goes under the player's table, so at SetTable the stack holds the list, the
        // position and the player, and the list is at -3. Positions start at 1, as Lua lists do.
        state->PushNumber(position);
        state->PushNewTable();
        state->PushStdString(player.name);
        state->SetField(-2, "DisplayName");
        state->PushStdString(MatchPlayerId(player.userId));
        state->SetField(-2, "ID");
        SetNumber(*state, "Level", static_cast<float>(player.level));
        SetNumber(*state, "Race", static_cast<float>(player.race));
        state->SetTable(-3);
        position += 1.0f;
    }
    // The finished list is on top and the match table below it. This leaves the match table as the
    // one result, also when there are no players.
    state->SetField(-2, "Players");
    return 1;
}

} // namespace

uint64_t LobbyUserIdFromText(const char* text) {
    // The base is fixed at 16, so "10" is user 16. The null test is needed because strtoull
    // requires a valid string.
    return text ? std::strtoull(text, nullptr, 16) : 0;
}

void LuaSetUp_Lobby(LuaState& state) {
    state.RegisterGlobalFunction("AddToChatChannel", &AddToChatChannel);
    state.RegisterGlobalFunction("RemoveFromChatChannel", &RemoveFromChatChannel);
    state.RegisterGlobalFunction("SendChat", &SendChat);
    state.RegisterGlobalFunction("SendWhisper", &SendWhisper);
    state.RegisterGlobalFunction("RequestClientList", &RequestClientList);
    state.RegisterGlobalFunction("JoinBattleQueue", &JoinBattleQueue);
    state.RegisterGlobalFunction("LeaveBattleQueue", &LeaveBattleQueue);
    state.RegisterGlobalFunction("GetPVPMatchInfo", &GetPVPMatchInfo);
    // Registers the remaining lobby functions too, so a caller of this function need not call that
    // one itself.
    LuaSetUp_LobbyAlliancesAndTrades(state);
}
