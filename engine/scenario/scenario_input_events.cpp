// The scenario's own input events: triggers, signals, key presses and pause, each checked against
// what its sending player may ask for.
#include "scenario/g_scenario.h"

#include "base/engine_log.h"
#include "objects/g_map_object_base.h"

namespace {

void LogBadParameters() {
    RunLoggingSafely([] { engine_log << "Input Event has bad parameters" << std::endl; });
}

void LogRefused(const GPlayer& sender, uint32_t kind) {
    RunLoggingSafely(
        [&] { engine_log << "Input event " << kind << " refused for player " << sender.index << std::endl; });
}

// Every playing seat (slots 1 to 8) may steer triggers, signals and the pause; the neutral player
// never sends commands, so an event in its queue came from nowhere legitimate.
bool MaySendCommands(const GPlayer& sender) {
    return sender.index >= 1 && sender.index < PlayerCount;
}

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
    case Pause:
    case Unpause:
        if (!MaySendCommands(sender)) return LogRefused(sender, event.kind);
        step_.SetPaused(event.kind == Pause);
        return;
    default:
        // The other kinds belong to the selection and order dispatcher.
        return;
    }
}
