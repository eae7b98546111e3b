// The members of Interface for timed events, random numbers, debug text, scenario signals, timing,
// key presses, web addresses and a few queries.
#include "base/engine_clock.h"
#include "base/engine_log.h"
#include "base/engine_settings.h"
#include "bindings/script_binding_helpers.h"
#include "gui/gui_script_types.h"
#include "interface/g_interface.h"
#include "interface/interface_members.h"
#include "interface/interface_script_table.h"
#include "raster/raster_draw.h"
#include "raster/raster_state.h"
#include "scenario/g_scenario.h"
#include "script/global_state.h"

#include <filesystem>
#include <system_error>

namespace {

// The callback, its argument and the delay are all read before the push, so a delay that fails its
// check queues no event. The function is fetched as an optional one; the second argument is kept
// as a reference of any type, unchecked.
int AddTimedEvent(LuaState* state) {
    GInterface& ui = InterfaceMemberSelf(*state, 3);
    CLuaObjectRef function = state->GetOptionalFunctionRef(1, 1);
    const float delay = LuaCheckNumber(*state, 3, 3);
    ui.timedEvents.push_back({std::move(function), state->MakeRef(3), delay});
    return 0;
}

int GetScenarioToLoadArg(LuaState* state) {
    GInterface& ui = InterfaceMemberSelf(*state, 0);
    // The comma expression pushes the value first and then returns 1, the number of results Lua
    // takes from the stack. An empty argument is answered as nil, so a script can test for it
    // directly.
    if (ui.scenarioArgument.empty()) return state->PushNil(), 1;
    return state->PushStdString(ui.scenarioArgument), 1;
}

int GetCurrentScenarioName(LuaState* state) {
    const GScenario* scenario = InterfaceMemberSelf(*state, 0).Scenario();
    if (!scenario) return state->PushNil(), 1;
    return state->PushStdString(scenario->FileName()), 1;
}

// The picture the step synchronisation keeps, as a GUITexture value (holding no use of its own).
int GetMiniMapBaseTexture(LuaState* state) {
    GInterface& ui = InterfaceMemberSelf(*state, 0);
    if (GTexture* texture = ui.MinimapBase())
        LuaPushEngineValue(*state, gui_class_tags.texture, texture);
    else
        state->PushNil();
    return 1;
}

// A file or folder on disk, relative to the working folder; pack archives are not searched.
int FileExists(LuaState* state) {
    InterfaceMemberSelf(*state, 1);
    const std::string path = LuaCheckStdString(*state, 1, 1);
    std::error_code error;
    // The error_code overload keeps a file system error from being thrown through the script call;
    // such an error counts as not found.
    const bool found = std::filesystem::exists(std::filesystem::path(path), error) && !error;
    return state->PushBoolean(found), 1;
}

int SimulateKeyPress(LuaState* state) {
    GInterface& ui = InterfaceMemberSelf(*state, 1);
    ui.SimulateKeyPress(LuaCheckStdString(*state, 1, 1));
    return 0;
}

int GetFPS(LuaState* state) {
    InterfaceMemberSelf(*state, 0);
    return state->PushNumber(1.0f), 1;
}

// Whole seconds and the fraction of the current second since the interface's first call.
int GetTimeRunning(LuaState* state) {
    GInterface& ui = InterfaceMemberSelf(*state, 0);
    const int64_t now = EngineClock();
    // The first call sets the origin to its own time and so returns 0 and 0; later calls measure
    // from there.
    if (!ui.timeRunningOrigin) ui.timeRunningOrigin = now;
    // The clock is divided by 10,000 to get milliseconds, so 12,345,678 ticks after the origin
    // become 1234 ms, returned as 1 and 0.234. Splitting in integers keeps the fraction exact to
    // the millisecond however large the seconds grow.
    const int64_t ms = (now - *ui.timeRunningOrigin) / 10'000;
    const int64_t seconds = ms / 1000;
    state->PushNumber(static_cast<float>(seconds));
    state->PushNumber(static_cast<float>(ms - seconds * 1000) / 1000.0f);
    return 2;
}

int BreakForDrawing(LuaState* state) {
    // The frame is drawn inside this call, before the script goes on.
    InterfaceMemberSelf(*state, 0).DrawLoadingFrame();
    return 0;
}

int GetAvailableTextureMemory(LuaState* state) {
    InterfaceMemberSelf(*state, 0);
    // Without a raster there is no device to ask, and the script gets 0 rather than an error.
    const UINT megabytes = raster.exists() ? RasterGetAvailableTextureMemoryMB() : 0;
    return state->PushNumber(static_cast<float>(megabytes)), 1;
}

// The self value is checked by hand here because a signal takes any number of arguments after its
// name, while InterfaceMemberSelf is given a fixed count.
int ScenarioSignal(LuaState* state) {
    GInterface* ui = GInterface::FromValue(*state, 1, interface_class_tags.interfaceObject);
    if (!ui) state->SelfTypeError("Interface");
    const std::string name = LuaCheckStdString(*state, 1, 1);
    GInputEvent event(GInputEventKind::ScenarioSignal);
    event.parameters.emplace_back(name);
    // Stack slot 1 is the interface and slot 2 the name, already stored as the first parameter, so
    // the extra arguments start at 3. A signal with two extras carries three parameters, in call
    // order.
    for (int index = 3; index <= state->FrameCount(); ++index)
        event.parameters.push_back(GEventValue::FromScriptArgTyped(*state, index));
    engine_log << "ScenarioSignal(" << EscapeLogText(name) << ")" << std::endl;
    // The signal is only queued here; nothing handles it before this call returns.
    ui->pendingCommands.push_back(std::move(event));
    return 0;
}

int OpenURL(LuaState* state) {
    GInterface& ui = InterfaceMemberSelf(*state, 1);
    ui.Hooks().OpenURL(LuaCheckStdString(*state, 1, 1));
    return 0;
}

int DebugOutput(LuaState* state) {
    GInterface& ui = InterfaceMemberSelf(*state, 1);
    const std::string text = LuaCheckStdString(*state, 1, 1);
    // The setting silences both the chat line and the log, but the argument has been checked by
    // then, so a bad call still fails.
    if (engine_settings.exists() && engine_settings->hideErrors) return 0;
    ui.chatLines.Add(text);
    engine_log << text << std::endl;
    return 0;
}

// 0 to limit - 1, uniform: draws from the top block that does not fill a whole limit are rejected.
int Random(LuaState* state) {
    GInterface& ui = InterfaceMemberSelf(*state, 1);
    const int32_t limit = LuaCheckInteger(*state, 1, 1);
    // This also keeps zero out of the remainders below.
    if (limit < 1) state->RaiseError("Random limit less than 1");
    constexpr uint64_t range = uint64_t{1} << 32;
    // For a limit of 10, 2^32 % 10 is 6, so accepted is 4294967290 and the six draws from there up
    // are repeated. Without that, the results 0 to 5 would come up slightly more often. A power of
    // two leaves no remainder and rejects nothing.
    const uint64_t accepted = range - range % static_cast<uint64_t>(limit);
    uint64_t draw;
    do
        draw = ui.random();
    while (draw >= accepted);
    return state->PushNumber(static_cast<float>(draw % static_cast<uint64_t>(limit))), 1;
}

// Pairs each script name with its function. The functions are local to this file, so one without a
// row here cannot be reached by scripts.
constexpr InterfaceMember Members[] = {
    {"AddTimedEvent", &AddTimedEvent},
    {"GetScenarioToLoadArg", &GetScenarioToLoadArg},
    {"GetCurrentScenarioName", &GetCurrentScenarioName},
    {"GetMiniMapBaseTexture", &GetMiniMapBaseTexture},
    {"FileExists", &FileExists},
    {"SimulateKeyPress", &SimulateKeyPress},
    {"GetFPS", &GetFPS},
    {"GetTimeRunning", &GetTimeRunning},
    {"BreakForDrawing", &BreakForDrawing},
    {"GetAvailableTextureMemory", &GetAvailableTextureMemory},
    {"ScenarioSignal", &ScenarioSignal},
    {"OpenURL", &OpenURL},
    {"DebugOutput", &DebugOutput},
    {"Random", &Random},
};

} // namespace

// The span views a static array, so it stays valid after the call.
std::span<const InterfaceMember> InterfaceUtilityMembers() {
    return Members;
}
