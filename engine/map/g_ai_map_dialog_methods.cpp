// The Map dialog methods: a timed or choice dialog for one player, closing it, and the cinematic scene
// of CineDialog2. What the dialog's player sees (the dialog, the scene's camera and music) happens
// on that player's peer only; every wait happens on every peer, so triggers run at the same steps
// everywhere, and a trigger waiting for a dialog is resumed by the lockstep input event
// ResumeTrigger that the dialog's interface sends.
#include "map/g_ai_map_script.h"

#include "audio/music_manager.h"
#include "audio/music_script_functions.h"
#include "base/interface_request_box.h"
#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "map/g_ai_map.h"
#include "map/map_method_support.h"
#include "map/map_scenario_link.h"
#include "script/state.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr float LongWaitSeconds = 864000.0f;
// The music channel of cinematic scenes (the ninth, counting from 0).
constexpr uint32_t SceneMusicChannel = 8;

// The player of a dialog; -1 (no player) is nobody's local player.
int32_t DialogPlayer(LuaState& state, int slot) {
    GPlayer* player = LuaCheckPlayer(state, slot, slot);
    return player ? MapPlayerIndex(player) : -1;
}

// Whether the dialog is shown on this peer: its player sits here and an interface shows dialogs.
InterfaceTextLines* LocalDialogBox(int32_t player) {
    return player >= 0 && player == MapScenario().LocalPlayer() ? InterfaceRequestBox() : nullptr;
}

int YieldSeconds(LuaState& state, float seconds) {
    state.PushNumber(seconds);
    return state.Yield(1);
}

// PlayTimedDialog(player, creature or nil, text, seconds, mode): a string mode is passed on; a
// Boolean names the running trigger, and true makes it wait until the dialog's answer resumes it.
int PlayTimedDialog(LuaState* state) {
    LuaCheckSelfMap(*state);
    state->CheckArgCount(6, 5);
    const int32_t player = DialogPlayer(*state, 1);
    LuaOptCreature(*state, 2, 2);
    std::string text = LuaCheckStdString(*state, 3, 3);
    const float seconds = LuaCheckNumber(*state, 4, 4);
    if (!state->IsString(6) && !state->IsBoolean(6)) state->ArgTypeError2(5, 5, "Boolean", "String");
    std::string second, third;
    bool wait = false;
    if (state->IsString(6)) {
        second = state->ToString(6);
    } else {
        // Without a running trigger there is nothing to resume, so nothing waits.
        wait = MapScenario().RunningTriggerName(third) && state->ToBoolean(6);
    }
    if (InterfaceTextLines* box = LocalDialogBox(player))
        box->ChangeDialog([&](GDialogRequest& request) {
            request.SetTimed(player, std::move(text), std::move(second), std::move(third), seconds);
        });
    return wait ? YieldSeconds(*state, LongWaitSeconds) : 0;
}

// PlayChoiceDialog(player, creature or nil, text, trigger name or nil, choice, ...): a trigger name
// is passed on; nil names the running trigger, which waits for the answer.
int PlayChoiceDialog(LuaState* state) {
    LuaCheckSelfMap(*state);
    state->CheckMinArgCount(6, 5);
    const int32_t player = DialogPlayer(*state, 1);
    LuaOptCreature(*state, 2, 2);
    std::string text = LuaCheckStdString(*state, 3, 3);
    if (!state->IsString(5) && !state->IsNil(5)) state->ArgTypeError2(4, 4, "String", "nil (nothing)");
    std::vector<std::string> choices;
    for (int index = 6; index <= state->FrameCount(); ++index)
        choices.emplace_back(state->IsNumber(index) ? state->ToString(index)
                                                    : (state->IsString(index) ? state->ToString(index) : ""));
    std::string second, third;
    bool wait = false;
    if (state->IsString(5))
        second = state->ToString(5);
    else
        wait = MapScenario().RunningTriggerName(third);
    if (InterfaceTextLines* box = LocalDialogBox(player))
        box->ChangeDialog([&](GDialogRequest& request) {
            request.SetChoice(player, std::move(text), choices, std::move(second), std::move(third));
        });
    return wait ? YieldSeconds(*state, LongWaitSeconds) : 0;
}

int EndDialog(LuaState* state) {
    LuaCheckSelfMap(*state);
    state->CheckArgCount(1, 0);
    if (InterfaceTextLines* box = InterfaceRequestBox())
        box->ChangeDialog([](GDialogRequest& request) { request.End(); });
    return 0;
}

// The scene's music length: played on the local peer, only measured elsewhere.
float SceneMusicLength(const std::string& music, bool local) {
    if (!local) return GMusicManager::GetLength(music);
    MusicChannelSource* source = music_channel_source.get();
    GMusicManager* manager = source ? source->CurrentMusic() : nullptr;
    if (!manager) return GMusicManager::GetLength(music);
    const float length = manager->Load(SceneMusicChannel, music);
    manager->Play(SceneMusicChannel, false, 0.0f, 0.0f);
    return length;
}

// CineDialog2(player, text, music or nil, creature or nil, animation or nil, camera table or nil,
// seconds, wait): the scene lasts the seconds, or the music's length and one second more.
int CineDialog2(LuaState* state) {
    GAIMap& map = LuaCheckSelfMap(*state);
    state->CheckArgCount(9, 8);
    const int32_t player = DialogPlayer(*state, 1);
    std::string text = LuaCheckStdString(*state, 2, 2);
    if (!state->IsString(4) && !state->IsNil(4)) state->ArgTypeError2(3, 3, "String", "nil (nothing)");
    GUnitCreature* creature = LuaOptCreature(*state, 4, 4);
    if (!state->IsNumber(6) && !state->IsNil(6)) state->ArgTypeError2(5, 5, "Number", "nil (nothing)");
    if (!state->IsTable(7) && !state->IsNil(7)) state->ArgTypeError2(6, 6, "Table", "nil (nothing)");
    const float seconds = LuaCheckNumber(*state, 7, 7);
    const bool wait = LuaCheckBoolean(*state, 8, 8);
    const bool local = player >= 0 && player == MapScenario().LocalPlayer();

    float duration = seconds;
    if (state->IsString(4)) {
        const float length = SceneMusicLength(state->ToString(4), local);
        duration = (seconds > length ? seconds : length) + 1.0f;
    }
    if (creature)
        MapScenario().PerformOnce(*creature, state->IsNumber(6) ? state->ToInteger(6) : 0, duration);
    // The camera is this peer's view, but a move's trigger is game state: every peer reads the keys,
    // and where they replace the track elsewhere the trigger of the move they end is dropped here too.
    if (state->IsTable(7)) {
        std::vector<GCameraKey> keys = GCameraTrack::KeysFromTable(*state, 7);
        if (local)
            map.Cinematic.track.Build(keys, -duration);
        else if (!keys.empty())
            map.Cinematic.track.ForgetTrigger();
    }
    if (InterfaceTextLines* box = LocalDialogBox(player))
        box->ChangeDialog(
            [&](GDialogRequest& request) { request.SetTimed(player, std::move(text), {}, {}, duration); });
    return wait ? YieldSeconds(*state, duration) : 0;
}

} // namespace

void AddMapDialogMethods(LuaInterfacePropertyManagerBase& members) {
    const LuaClassEntry rows[] = {
        {"PlayTimedDialog", &PlayTimedDialog},
        {"PlayChoiceDialog", &PlayChoiceDialog},
        {"EndDialog", &EndDialog},
        {"CineDialog2", &CineDialog2},
    };
    members.Add(rows);
}
