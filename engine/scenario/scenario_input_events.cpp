// The scenario's own input events: triggers, signals, key presses and pause, each checked against
// what its sending player may ask for.
#include "scenario/g_scenario.h"

#include "base/engine_log.h"
#include "objects/g_map_object_base.h"
#include "scenario/input_event_checks.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"

void LogBadParameters() {
    RunLoggingSafely([] { engine_log << "Input Event has bad parameters" << std::endl; });
}

void LogRefused(const GPlayer& sender, uint32_t kind) {
    RunLoggingSafely(
        [&] { engine_log << "Input event " << kind << " refused for player " << sender.index << std::endl; });
}

namespace {

// Object values handed to scripts must name objects of the sender: a peer cannot make a trigger
// act on another player's units. IDs of objects that no longer exist reach scripts as nil.
bool NamesOnlyOwnObjects(const GObjectIDIndex& objectIndex, const GPlayer& sender,
                         const std::vector<GEventValue>& values) {
    for (const GEventValue& value : values) {
        if (value.kind != GEventValue::Kind::ObjectID) continue;
        const GMapObjectBase* object = objectIndex.Find(value.id);
        if (object && object->GetPlayer() != static_cast<int32_t>(sender.index)) return false;
    }
    return true;
}

// InterfaceData[key] = value in the main state; a value that is no number, boolean or string removes
// the key. Nothing is stored when the global is not a table.
void StoreGameValue(LuaState& state, const std::string& key, const GEventValue& value) {
    const LuaStackGuard guard(state);
    state.GetGlobal("InterfaceData");
    LuaTable* table = state.ToTable(-1);
    if (!table) return;
    LuaValue stored;
    if (value.kind == GEventValue::Kind::Number || value.kind == GEventValue::Kind::Boolean ||
        value.kind == GEventValue::Kind::String) {
        value.Push(0, state);
        stored = state.ValueAt(-1);
    }
    table->Set(LuaValue::String(state.global->NewString(key.data(), key.size())), stored);
}

} // namespace

void GScenario::DispatchInputEvent(GPlayer& sender, const GInputEvent& event) {
    using namespace GInputEventKind;
    const std::vector<GEventValue>& values = event.parameters;
    switch (event.kind) {
    case EnableTrigger:
    case ResumeTrigger:
    case ScenarioSignal: {
        if (values.empty() || values[0].kind != GEventValue::Kind::String) return LogBadParameters();
        if (!MaySendCommands(sender) || !NamesOnlyOwnObjects(objectIndex_, sender, values))
            return LogRefused(sender, event.kind);
        if (event.kind == EnableTrigger)
            triggers_.EnableTrigger(values[0].text, values);
        else if (event.kind == ResumeTrigger)
            triggers_.ResumeTrigger(values[0].text, values);
        else
            triggers_.ScenarioSignal(values[0].text, values);
        return;
    }
    case KeyPress: {
        int32_t code = 0;
        if (values.empty() || !values[0].ToInt32(code)) return LogBadParameters();
        if (!MaySendCommands(sender)) return LogRefused(sender, event.kind);
        triggers_.NoteKeyPress(code);
        return;
    }
    case SetGameValue:
        if (values.size() != 2 || values[0].kind != GEventValue::Kind::String) return LogBadParameters();
        if (!MaySendCommands(sender)) return LogRefused(sender, event.kind);
        return StoreGameValue(state_, values[0].text, values[1]);
    case Pause:
    case Unpause:
        if (!MaySendCommands(sender)) return LogRefused(sender, event.kind);
        step_.SetPaused(event.kind == Pause);
        return;
    default:
        // Selection, groups and orders act on the sender's own units.
        if (!IsPlayerEventKind(event.kind)) return;
        if (!MaySendCommands(sender)) return LogRefused(sender, event.kind);
        return sender.DispatchInputEvent(event);
    }
}
