// The engine core's global script functions.
#include "core/engine_script_functions.h"

#include "audio/music_script_functions.h"
#include "base/engine_log.h"
#include "base/engine_settings.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_world.h"
#include "core/engine_globals.h"
#include "core/fly_mode.h"
#include "core/scenario_script_functions.h"
#include "core/script_base_functions.h"
#include "core/script_database.h"
#include "gui/key_names.h"
#include "interface/g_interface_requests.h"
#include "map/procedural_grass.h"
#include "objects/custom_properties.h"
#include "online/user_script_functions.h"
#include "path/walk_mesh_registry.h"
#include "raster/g_texture.h"
#include "raster/raster_draw.h"
#include "raster/raster_state.h"
#include "raster/texture_manager.h"
#include "scenario/g_scenario.h"
#include "scenario/scenario_script_surface.h"
#include "script/state.h"
#include "steam/steam_api.h"
#include "win32.h"

#include <ctime>
#include <mutex>

namespace {

// Lets scripts steer the engine through global functions that set the game's pace, send signals to
// the interface, create map content and reckon with server time. A handler checks its arguments on
// the script stack, acts on the scenario, the raster or the shared engine_core state, and returns
// the number of results it pushed; the waiting ones yield a number instead. The handlers are
// private to this unit and come within a script's reach when RegisterEngineGlobalFunctions enters
// them in a state.
ScriptWorld& World() {
    return EngineScriptWorld();
}

ScenarioScriptSurface& Scenario() {
    return EngineScenarioScriptSurface();
}

int Pause(LuaState* state) {
    state->CheckArgCount(0, 0);
    Scenario().SetPaused(true);
    return 0;
}

int Unpause(LuaState* state) {
    state->CheckArgCount(0, 0);
    Scenario().SetPaused(false);
    return 0;
}

int GetGameSpeed(LuaState* state) {
    state->CheckArgCount(0, 0);
    return state->PushNumber(engine_core->gameSpeed), 1;
}

int SetGameSpeed(LuaState* state) {
    state->CheckArgCount(1, 1);
    const float speed = LuaCheckNumber(*state, 0, 1);
    // The old speed is pushed before the new one is stored, so a script can keep the result and
    // pass it back later to restore the pace.
    state->PushNumber(engine_core->gameSpeed);
    engine_core->gameSpeed = speed;
    return 1;
}

int SetFlyMode(LuaState* state) {
    state->CheckArgCount(1, 1);
    const bool on = LuaCheckBoolean(*state, 0, 1);
    if (GScenario* scenario = RunningScenario()) SwitchFlyMode(*scenario, on);
    return 0;
}

int KeyPressed(LuaState* state) {
    state->CheckArgCount(1, 1);
    // Unknown names give -1, and names of bytes above 127 negative codes: no key is held under those.
    const int32_t code = KeyNameToCode(LuaCheckString(*state, 0, 1));
    return state->PushBoolean(code > 0 && Scenario().KeyCodePressed(static_cast<uint32_t>(code))), 1;
}

int ReplaceSelectedUnit(LuaState* state) {
    state->CheckArgCount(2, 2);
    GUnitBI* oldUnit = LuaCheckUnitBI(*state, 0, 1);
    GUnitBI* newUnit = LuaCheckUnitBI(*state, 1, 2);
    if (!World().ScenarioLoaded() || !oldUnit || !newUnit) return 0;
    // The nine slots 0 to 8 are all visited, because several players may have the old unit
    // selected; a slot without a player is passed over.
    for (uint32_t slot = 0; slot <= 8; ++slot)
        if (GPlayer* player = World().Player(slot))
            Scenario().ReplaceSelectedUnit(*player, *oldUnit, *newUnit);
    return 0;
}

int Wait(LuaState* state) {
    state->CheckArgCount(1, 1);
    const float n = LuaCheckNumber(*state, 0, 1);
    // Zero, negative numbers and NaN all become 0, since n > 0 fails for them. Wait thus yields no
    // negative number, which leaves that range to WaitReal.
    state->PushNumber(n > 0 ? n : 0.0f);
    return state->Yield(1);
}

int WaitReal(LuaState* state) {
    state->CheckArgCount(1, 1);
    // The sign carries the kind of wait in the one yielded number: WaitReal(2.5) yields -2.5 where
    // Wait(2.5) yields 2.5.
    state->PushNumber(-LuaCheckNumber(*state, 0, 1));
    return state->Yield(1);
}

void AddRequestTextLine(const std::string& line) {
    if (engine_core->interfaceRequests) engine_core->interfaceRequests->AddTextLine(line);
}

int AddChatText(LuaState* state) {
    state->CheckMinArgCount(1, 1);
    AddRequestTextLine(LuaCheckString(*state, 0, 1));
    return 0;
}

int DebugOutput(LuaState* state) {
    state->CheckMinArgCount(1, 1);
    const std::string text = LuaCheckString(*state, 0, 1);
    // The text is read before this test, so a wrong argument raises its error even while
    // hideErrors keeps the output from both the interface and the log.
    if (engine_settings->hideErrors) return 0;
    AddRequestTextLine(text);
    engine_log << text << std::endl;
    return 0;
}

// Stack slot 1 is the signal's name and the slots after it become its arguments in their order: a
// call with "Open", 5 and true gives the name Open and two arguments. A name alone leaves the list
// empty.
GInterfaceSignal SignalFromArguments(LuaState& state, std::string replyTo) {
    GInterfaceSignal signal;
    signal.replyTo = std::move(replyTo);
    signal.name = LuaCheckString(state, 0, 1);
    for (int index = 2; index <= state.FrameCount(); ++index)
        signal.arguments.push_back(GEventValue::FromScriptArg(state, index));
    return signal;
}

void QueueSignal(GInterfaceSignal signal) {
    if (engine_core->interfaceRequests) engine_core->interfaceRequests->AddSignal(std::move(signal));
}

int InterfaceSignal(LuaState* state) {
    state->CheckMinArgCount(1, 1);
    GInterfaceSignal signal = SignalFromArguments(*state, "");
    if (World().ScenarioLoaded()) QueueSignal(std::move(signal));
    return 0;
}

int InterfaceSignalReturn(LuaState* state) {
    state->CheckMinArgCount(1, 1);
    std::string trigger;
    if (!World().ScenarioLoaded() || !Scenario().RunningTriggerName(trigger)) {
        // With no trigger to answer to, nothing is sent and the script goes on at once. The name
        // is still checked, so a wrong argument fails the same way in both cases.
        LuaCheckString(*state, 0, 1);
        return 0;
    }
    QueueSignal(SignalFromArguments(*state, trigger));
    // The signal is queued before the yield suspends this script. The yield has the form Wait
    // uses, a positive number, here a fixed long one, while replyTo holds the name of the trigger
    // that awaits the answer.
    state->PushNumber(864000.0f);
    return state->Yield(1);
}

int OpenInterfaceWindow(LuaState* state) {
    state->CheckArgCount(2, 2);
    GPlayer* player = LuaCheckPlayer(*state, 0, 1);
    const std::string window = LuaCheckString(*state, 1, 2);
    std::string trigger;
    // A script may name a player other than the local one, and this machine then does nothing. The
    // trigger name is fetched just to test that a trigger is running; its text is not used.
    if (!World().ScenarioLoaded() || !player || player != Scenario().LocalPlayer() ||
        !Scenario().RunningTriggerName(trigger))
        return 0;
    GInterfaceSignal signal;
    signal.name = "WantOpenWindow";
    signal.arguments.emplace_back(window);
    QueueSignal(std::move(signal));
    return 0;
}

int LoadRMS(LuaState* state) {
    state->CheckArgCount(1, 1);
    engine_core->randomMapName = LuaCheckString(*state, 0, 1);
    return 0;
}

int SaveRecordedGame(LuaState* state) {
    state->CheckArgCount(1, 1);
    LuaCheckString(*state, 0, 1);
    return 0;
}

int SetMiniMapTexture(LuaState* state) {
    state->CheckArgCount(1, 1);
    // Nil is valid here and clears the mini-map texture, so the type is tested by hand and the
    // error can name both accepted types.
    if (!state->IsString(1) && !state->IsNil(1)) state->ArgTypeError2(0, 1, "String", "Nil");
    if (!World().ScenarioLoaded() || !raster.exists()) return 0;
    CTextureManager& textures = Raster().textureManager;
    GTexture* texture = state->IsString(1) ? textures.Get(state->ToString(1)) : nullptr;
    GTexture* previous = Scenario().ExchangeMiniMapTexture(texture);
    // The scenario holds the use just taken; the one it held before is given back, also when it is
    // the same texture again (else that use would never be released).
    if (previous) {
        std::lock_guard<std::recursive_mutex> guard(textures.Lock());
        textures.Release(previous);
    }
    return 0;
}

int CreateProceduralGrass(LuaState* state) {
    state->CheckArgCount(12, 12);
    const std::string name = LuaCheckString(*state, 0, 1);
    float numbers[11];
    for (int i = 0; i < 11; ++i)
        numbers[i] = LuaCheckNumber(*state, i + 1, i + 2);
    const int32_t columns = LuaCheckInteger(*state, 10, 11);
    return state->PushBoolean(
               raster.exists() &&
               ScatterProceduralGrass(Raster().meshManager, name, GrassPatchFromScript(numbers, columns))),
           1;
}

int CreateWalkMesh(LuaState* state) {
    state->CheckArgCount(13, 13);
    const std::string name = LuaCheckString(*state, 0, 1);
    path_point3 corners[4];
    for (int corner = 0; corner < 4; ++corner) {
        // Position 0 is the name, and a corner takes three numbers after it: corner 2 starts at 1
        // + 2 * 3 = 7 and reads positions 7, 8 and 9, which are stack slots 8 to 10.
        const int slot = 1 + corner * 3;
        corners[corner] = {LuaCheckNumber(*state, slot, slot + 1), LuaCheckNumber(*state, slot + 1, slot + 2),
                           LuaCheckNumber(*state, slot + 2, slot + 3)};
    }
    create_walk_mesh(name, corners[0], corners[1], corners[2], corners[3]);
    return 0;
}

// Times travel as Handle values to keep their full 32 bits: numbers are pushed as floats, and near
// 1.7 billion seconds neighbouring floats lie 128 apart.
uint32_t CheckServerTime(LuaState& state) {
    if (!state.IsHandle(1)) state.ArgTypeError(0, 1, "Handle");
    return state.ToHandle(1);
}

int GetServerTime(LuaState* state) {
    state->CheckArgCount(0, 0);
    return state->PushHandle(ServerTimeNow()), 1;
}

int AddToServerTime(LuaState* state) {
    state->CheckArgCount(4, 4);
    // The parts are widened to 64 bits so that large day counts cannot overflow the products. 1
    // day, 2 hours, 3 minutes and 4 seconds give ((24 + 2) * 60 + 3) * 60 + 4 = 93784.
    const int64_t days = LuaCheckInteger(*state, 0, 1);
    const int64_t hours = LuaCheckInteger(*state, 1, 2);
    const int64_t minutes = LuaCheckInteger(*state, 2, 3);
    const int64_t seconds = LuaCheckInteger(*state, 3, 4);
    const int64_t offset = ((days * 24 + hours) * 60 + minutes) * 60 + seconds;
    // A negative offset wraps in the unsigned sum and still comes out right after the cut to 32
    // bits: an offset of -60 gives the time one minute ago.
    return state->PushHandle(static_cast<uint32_t>(ServerTimeNow() + static_cast<uint64_t>(offset))), 1;
}

int ServerTimePast(LuaState* state) {
    state->CheckArgCount(1, 1);
    const auto time = static_cast<int32_t>(CheckServerTime(*state));
    return state->PushBoolean(time < static_cast<int32_t>(ServerTimeNow())), 1;
}

int TillServerTimePast(LuaState* state) {
    state->CheckArgCount(1, 1);
    // The subtraction wraps in 32 bits and is then read as signed, so a moment already gone gives
    // a negative difference.
    const auto d = static_cast<int32_t>(CheckServerTime(*state) - ServerTimeNow());
    state->PushNumber(static_cast<float>(d / 86400));
    const int32_t rest = d % 86400;
    state->PushNumber(static_cast<float>(rest / 3600));
    // With d = 93784 the script gets 1, 2, 3 and 4: the rest is 7384, which holds 2 hours, and the
    // 184 seconds left hold 3 minutes and 4 seconds. Division truncates toward zero, so d = -90
    // gives 0, 0, -1 and -30.
    state->PushNumber(static_cast<float>(rest % 3600 / 60));
    state->PushNumber(static_cast<float>(rest % 60));
    return 4;
}

int ServerTimeToDateTime(LuaState* state) {
    state->CheckArgCount(1, 1);
    const time_t time = static_cast<time_t>(CheckServerTime(*state));
    std::tm parts{};
    gmtime_r(&time, &parts);
    // The tm struct counts years from 1900 and months from 0, hence the two corrections: a time of
    // 86400 gives 1970, 1, 2, 0, 0, 0 in UTC.
    for (const int value :
         {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec})
        state->PushNumber(static_cast<float>(value));
    return 6;
}

int SetSteamAchievement(LuaState* state) {
    state->CheckArgCount(1, 1);
    const std::string name = LuaCheckString(*state, 0, 1);
    ISteamUserStats* stats = SteamUserStats();
    // The chain stops at its first failure. StoreStats has to follow SetAchievement, which changes
    // the achievement just locally. A failure ends in a log line and raises no error in the
    // script.
    const bool stored = stats && stats->SetAchievement(name.c_str()) && stats->StoreStats();
    if (!stored)
        engine_log << "Steam achievement \"" << name << "\" recorded; Steam is not available" << std::endl;
    return 0;
}

} // namespace

uint32_t ServerTimeNow() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const uint64_t units = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr uint64_t unixEpoch = 116444736000000000ULL;
    // A FILETIME step is 100 nanoseconds, so ten million make a second and fractions are dropped:
    // 25,000,000 steps past the 1970 mark give 2. A clock set before 1970 gives 0 instead of
    // wrapping.
    return static_cast<uint32_t>(units >= unixEpoch ? (units - unixEpoch) / 10'000'000ULL : 0);
}

std::span<const LuaLibraryFunction> ServerTimeFunctions() {
    // Static storage keeps the table alive after the return, as the span refers to it without
    // copying.
    static constexpr LuaLibraryFunction functions[] = {
        {"GetServerTime", &GetServerTime},
        {"AddToServerTime", &AddToServerTime},
        {"ServerTimePast", &ServerTimePast},
        {"TillServerTimePast", &TillServerTimePast},
        {"ServerTimeToDateTime", &ServerTimeToDateTime},
    };
    return functions;
}

void RegisterServerTimeFunctions(LuaState& state) {
    for (const LuaLibraryFunction& function : ServerTimeFunctions())
        state.RegisterGlobalFunction(function.name, function.function);
}

void RegisterEngineGlobalFunctions(LuaState& state) {
    state.RegisterGlobalFunction("Server_GetValue", &Server_GetValue);
    state.RegisterGlobalFunction("KeyPressed", &KeyPressed);
    state.RegisterGlobalFunction("AddChatText", &AddChatText);
    state.RegisterGlobalFunction("Wait", &Wait);
    state.RegisterGlobalFunction("WaitReal", &WaitReal);
    // The music functions check every channel number themselves (1 to 9).
    RegisterMusicScriptFunctions(state);
    RegisterScenarioScriptFunctions(state);
    state.RegisterGlobalFunction("LoadRMS", &LoadRMS);
    state.RegisterGlobalFunction("SaveRecordedGame", &SaveRecordedGame);
    state.RegisterGlobalFunction("SetGameSpeed", &SetGameSpeed);
    state.RegisterGlobalFunction("GetGameSpeed", &GetGameSpeed);
    state.RegisterGlobalFunction("SetFlyMode", &SetFlyMode);
    state.RegisterGlobalFunction("SetMiniMapTexture", &SetMiniMapTexture);
    state.RegisterGlobalFunction("ReplaceSelectedUnit", &ReplaceSelectedUnit);
    state.RegisterGlobalFunction("DebugOutput", &DebugOutput);
    state.RegisterGlobalFunction("Pause", &Pause);
    state.RegisterGlobalFunction("Unpause", &Unpause);
    state.RegisterGlobalFunction("CreateProceduralGrass", &CreateProceduralGrass);
    state.RegisterGlobalFunction("DBExec", &DBExec);
    state.RegisterGlobalFunction("CreateWalkMesh", &CreateWalkMesh);
    state.RegisterGlobalFunction("make_mo", &make_mo);
    state.RegisterGlobalFunction("OpenInterfaceWindow", &OpenInterfaceWindow);
    state.RegisterGlobalFunction("InterfaceSignalReturn", &InterfaceSignalReturn);
    state.RegisterGlobalFunction("InterfaceSignal", &InterfaceSignal);
    RegisterServerTimeFunctions(state);
    state.RegisterGlobalFunction("SetSteamAchievement", &SetSteamAchievement);
}
