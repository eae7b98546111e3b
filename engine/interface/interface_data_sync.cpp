// The once-per-step meeting of game and interface: the shared data mirrored, the request box
// emptied, the commands handed over, the player events raised, the GUI's links refreshed and the
// view moved to a requested group.
#include "base/engine_settings.h"
#include "interface/g_interface.h"
#include "interface/g_interface_requests.h"
#include "interface/generic_synchroniser.h"
#include "interface/portrait_synchroniser.h"
#include "map/g_ai_map.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "scenario/g_player.h"
#include "scenario/g_scenario.h"
#include "scenario/scenario_step.h"
#include "script/global_state.h"
#include "script/string.h"
#include "script/table.h"

namespace {

LuaTable* GlobalTable(LuaState& state, const char* name) {
    LuaStackGuard guard(state);
    state.GetGlobal(name);
    return state.ToTable(-1);
}

// The key's text in the interface state; false for keys that are neither strings nor numbers.
bool KeyInto(LuaState& from, LuaValue key, LuaState& into, LuaValue& out) {
    if (key.IsString()) {
        const LuaString* text = from.global->String(key.payload);
        out = LuaValue::String(into.global->NewString(text->Text(), text->length));
        return true;
    }
    if (!key.IsNumber()) return false;
    char number[LuaApiNumberBufferSize];
    const size_t length = LuaFormatNumberForApi(key.AsNumber(), number);
    out = LuaValue::String(into.global->NewString(number, length));
    return true;
}

// Booleans, numbers and strings are copied; any other value removes the key. Keys that have left
// the source stay in the mirror.
void MirrorInterfaceData(LuaState& main, LuaState& ui) {
    LuaTable* source = GlobalTable(main, "InterfaceData");
    LuaTable* mirror = GlobalTable(ui, "__InterfaceData");
    if (!source || !mirror) return;
    LuaStackGuard guard(ui);
    LuaValue key, value;
    while (source->Next(key, value)) {
        LuaValue mirrorKey;
        if (!KeyInto(main, key, ui, mirrorKey)) continue;
        // Both on the stack until stored, so no collection takes them meanwhile.
        ui.Push(mirrorKey);
        if (value.tag == LuaTagBoolean || value.IsNumber()) {
            ui.Push(value);
        } else if (value.IsString()) {
            const LuaString* text = main.global->String(value.payload);
            ui.Push(LuaValue::String(ui.global->NewString(text->Text(), text->length)));
        } else {
            ui.PushNil();
        }
        mirror->Set(ui.ValueAt(-2), ui.ValueAt(-1));
        ui.SetTopIndex(-3);
    }
}

} // namespace

void GInterface::SyncInterfaceData(const GInterfaceStep& step, GInterfaceRequests& box) {
    if (step.mainState) {
        LuaState& main = *step.mainState;
        if (step.stepCount <= ScenarioStartTimeLimitSteps)
            main.executionTimeLimit = ScenarioStartTimeLimit;
        else if (engine_settings.exists())
            main.executionTimeLimit = engine_settings->scriptExecutionTimeLimit;
        MirrorInterfaceData(main, *this);
    }
    OnChatUpdate(box);
    if (step.cinematic != cinematic) {
        cinematic = step.cinematic;
        if (cinematic)
            OnBeginCinematic();
        else
            OnEndCinematic();
    }
    DeliverDialog(box);
    DeliverSignals(box);
    // Without a local player the commands wait for a step that has one.
    if (!step.player) return;
    GPlayer& player = *step.player;
    if (!hooks_->SubmitToMatch(pendingCommands))
        player.inputQueue.insert(player.inputQueue.end(), pendingCommands.begin(), pendingCommands.end());
    pendingCommands.clear();

    const bool minimapChanged = step.minimap != minimapBase_;
    if (minimapChanged) SetMiniMapBase(step.minimap);
    RaisePlayerEvents(player, minimapChanged);
    player.actionersChanged = player.groupsChanged = player.gestationChanged = player.objectivesChanged =
        false;

    if (step.mainState) {
        CGeneric_Syncronizer generic(*step.mainState, player, syncChunks_);
        CPortrait_Syncronizer portrait(player);
        gui->SyncWindows(*this, generic, portrait);
    }
    MoveViewToRequestedGroup(player);
}

void GInterface::SetMiniMapBase(GTexture* texture) {
    if (raster.exists()) {
        CTextureManager& textures = Raster().textureManager;
        std::lock_guard<std::recursive_mutex> guard(textures.Lock());
        if (texture) textures.AddRef(texture);
        if (minimapBase_) textures.Release(minimapBase_);
    }
    minimapBase_ = texture;
}

void GInterface::MoveViewToRequestedGroup(GPlayer& player) {
    std::set<int32_t> requests;
    requests.swap(viewGroupRequests);
    GScenario* scenario = Scenario();
    GAIMap* map = scenario ? scenario->Maps().Current() : nullptr;
    if (!map) return;
    for (const int32_t group : requests) {
        if (group < 0 || group >= static_cast<int32_t>(NumberedGroupCount)) continue;
        const GMapLocation centre = GPlayer::GetSelectionAverageLocation(player.numberedGroups[group]);
        map->ViewState.CentreOn(centre.x, centre.y);
    }
}
