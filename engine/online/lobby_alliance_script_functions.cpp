// The interface state's global lobby functions for alliances, rankings and player trades. Each checks
// its arguments and hands the request to the online client, which sends it only when its condition
// holds.
#include "online/lobby_script_functions.h"

#include "bindings/script_binding_helpers.h"
#include "online/lobby_messages.h"
#include "online/online_user_state.h"
#include "script/state.h"

namespace {

using Requests = OnlineUserRequests;

// LuaCheckString takes the argument twice, as a position counted from 0 and as a number counted
// from 1; the other two checks do the same.
std::string CheckText(LuaState& state, int argument) {
    // The bytes up to the first zero byte.
    return LuaCheckString(state, argument - 1, argument);
}

// Scripts hand user ids over as text, which LobbyUserIdFromText turns into the 64-bit number.
uint64_t CheckUserId(LuaState& state, int argument) {
    return LobbyUserIdFromText(LuaCheckString(state, argument - 1, argument));
}

// A negative number wraps: -1 becomes 4294967295. AllianceBankTransfer builds on this and casts
// the result back to a signed number.
uint32_t CheckNumber(LuaState& state, int argument) {
    return static_cast<uint32_t>(LuaCheckInteger(state, argument - 1, argument));
}

// The request is a template argument, so each instance is a plain function that fits LuaCFunction
// and needs no data of its own. Returning 0 tells Lua that the script gets no results.
template <void (Requests::*Request)()> int WithoutArguments(LuaState* state) {
    state->CheckArgCount(0, 0);
    RequestOnline([](Requests& online) { (online.*Request)(); });
    return 0;
}

template <void (Requests::*Request)(const std::string&)> int WithText(LuaState* state) {
    state->CheckArgCount(1, 1);
    const std::string text = CheckText(*state, 1);
    // The lambda captures by value, so it holds its own copy of the text and does not depend on
    // the Lua string.
    RequestOnline([=](Requests& online) { (online.*Request)(text); });
    return 0;
}

template <void (Requests::*Request)(uint64_t)> int WithUserId(LuaState* state) {
    state->CheckArgCount(1, 1);
    const uint64_t id = CheckUserId(*state, 1);
    RequestOnline([=](Requests& online) { (online.*Request)(id); });
    return 0;
}

// The role is fixed at compile time, so the three officer functions differ only in the code passed
// along with the user id.
template <AllianceRole Role> int SetAllianceOfficer(LuaState* state) {
    state->CheckArgCount(1, 1);
    const uint64_t id = CheckUserId(*state, 1);
    RequestOnline([=](Requests& online) { online.SetAllianceOfficer(static_cast<uint8_t>(Role), id); });
    return 0;
}

template <AllianceSetting Code> int SetAllianceValue(LuaState* state) {
    state->CheckArgCount(1, 1);
    const uint32_t value = CheckNumber(*state, 1);
    RequestOnline([=](Requests& online) { online.SetAllianceValue(static_cast<uint8_t>(Code), value); });
    return 0;
}

// Deposits pass the amount as it is, withdrawals negated: a withdrawal of -5 deposits 5.
template <int32_t Sign> int AllianceBankTransfer(LuaState* state) {
    state->CheckArgCount(1, 1);
    // Negated as an unsigned number, so the lowest amount wraps instead of overflowing.
    const uint32_t amount = CheckNumber(*state, 1);
    // A withdrawal of 5 becomes 0u - 5 = 4294967291, which as int32_t is -5. The lowest amount,
    // -2147483648, comes out as itself.
    const auto signedAmount = static_cast<int32_t>(Sign < 0 ? 0u - amount : amount);
    RequestOnline([=](Requests& online) { online.AllianceBankTransfer(signedAmount); });
    return 0;
}

// Scripts depend on this argument order: name, tag, motto, colour, symbol. The five are read
// before RequestOnline is called, so the request is made with the complete set.
int CreateAlliance(LuaState* state) {
    state->CheckArgCount(5, 5);
    const std::string name = CheckText(*state, 1);
    const std::string tag = CheckText(*state, 2);
    const std::string motto = CheckText(*state, 3);
    const uint32_t colour = CheckNumber(*state, 4);
    const uint32_t symbol = CheckNumber(*state, 5);
    RequestOnline([=](Requests& online) { online.CreateAlliance(name, tag, motto, colour, symbol); });
    return 0;
}

int RequestRankings(LuaState* state) {
    state->CheckArgCount(3, 3);
    const uint32_t first = CheckNumber(*state, 1);
    const uint32_t second = CheckNumber(*state, 2);
    const uint32_t third = CheckNumber(*state, 3);
    RequestOnline([=](Requests& online) { online.RequestRankings(first, second, third); });
    return 0;
}

int SetTrade(LuaState* state) {
    state->CheckArgCount(4, 4);
    uint32_t values[4];
    for (int i = 0; i < 4; ++i)
        values[i] = CheckNumber(*state, i + 1);
    // The array is captured by value, so the lambda carries its own four numbers.
    RequestOnline([=](Requests& online) { online.SetTrade(values[0], values[1], values[2], values[3]); });
    return 0;
}

} // namespace

void LuaSetUp_LobbyAlliancesAndTrades(LuaState& state) {
    // Scripts call these functions by the names given here, which need not match the request
    // behind them: GetOwnTrade runs RequestOwnTrade. The two Get functions return nothing to the
    // script; they only pass the request on. The wrapper has to fit the request's parameters, and
    // a wrong pairing does not compile.
    const struct {
        const char* name;
        LuaCFunction function;
    } functions[] = {
        {"CreateAlliance", &CreateAlliance},
        {"DeleteAlliance", &WithoutArguments<&Requests::DeleteAlliance>},
        {"JoinAlliance", &WithText<&Requests::JoinAlliance>},
        {"LeaveAlliance", &WithoutArguments<&Requests::LeaveAlliance>},
        {"RemoveFromAlliance", &WithUserId<&Requests::RemoveFromAlliance>},
        {"RequestAllianceData", &WithText<&Requests::RequestAllianceData>},
        {"RequestAllAllianceData", &WithoutArguments<&Requests::RequestAllAllianceData>},
        {"RequestAllianceMembers", &WithText<&Requests::RequestAllianceMembers>},
        {"RequestAllianceMembership", &WithUserId<&Requests::RequestAllianceMembership>},
        {"SetAllianceLeader", &SetAllianceOfficer<AllianceRole::Leader>},
        {"SetAllianceTreasurer", &SetAllianceOfficer<AllianceRole::Treasurer>},
        {"SetAllianceRecruiter", &SetAllianceOfficer<AllianceRole::Recruiter>},
        {"SetAllianceMotto", &WithText<&Requests::SetAllianceMotto>},
        {"SetAllianceColor", &SetAllianceValue<AllianceSetting::Color>},
        {"SetAllianceSymbol", &SetAllianceValue<AllianceSetting::Symbol>},
        {"SetAllianceMemberCap", &SetAllianceValue<AllianceSetting::MemberCap>},
        {"AllianceBankDeposit", &AllianceBankTransfer<1>},
        {"AllianceBankWithdraw", &AllianceBankTransfer<-1>},
        {"RequestRankings", &RequestRankings},
        {"SetTrade", &SetTrade},
        {"BuyTrade", &WithUserId<&Requests::BuyTrade>},
        {"GetOwnTrade", &WithoutArguments<&Requests::RequestOwnTrade>},
        {"GetAllTrades", &WithoutArguments<&Requests::RequestAllTrades>},
    };
    for (const auto& entry : functions)
        state.RegisterGlobalFunction(entry.name, entry.function);
}
