// A player's selection, group and order events: the checks of their parameters and the operations
// they run. Everything here depends on the event and the game state alone, so every peer that runs
// the same events decides the same way.
#include "scenario/g_player.h"

#include "base/engine_log.h"
#include "objects/g_map_object_base.h"
#include "scenario/g_scenario.h"
#include "scenario/input_event_checks.h"

#include <cmath>

namespace {

using Kind = GEventValue::Kind;

// OnSpeak codes.
constexpr int32_t SpeakSelected = 1;
constexpr int32_t SpeakMove = 2;
constexpr int32_t SpeakMoveFlagged = 3;
constexpr int32_t SpeakTask = 4;

// An index past the end answers false instead of reading out of bounds, so a case may test a
// parameter without a size check first. Actioner relies on this for an event with no parameters at
// all.
bool IsKind(const std::vector<GEventValue>& values, size_t i, Kind kind) {
    return i < values.size() && values[i].kind == kind;
}

// A number used as an integer: false for NaN, infinities and values beyond 32 bits.
bool IntegerAt(const std::vector<GEventValue>& values, size_t i, int32_t& out) {
    return i < values.size() && values[i].ToInt32(out);
}

// A number used as a coordinate: false unless finite.
bool FiniteAt(const std::vector<GEventValue>& values, size_t i, float& out) {
    // The kind is tested before the number is read, and out keeps its old value on refusal.
    if (!IsKind(values, i, Kind::Number) || !std::isfinite(values[i].number)) return false;
    out = values[i].number;
    return true;
}

void LogSelect(const char* text) {
    RunLoggingSafely([&] { engine_log << text << std::endl; });
}

} // namespace

// The twelve kinds accepted here are the ones DispatchInputEvent has a case for. A new kind has to
// go into both switches: DispatchInputEvent does nothing for a kind it has no case for.
bool IsPlayerEventKind(uint32_t kind) {
    using namespace GInputEventKind;
    switch (kind) {
    case TaskOnObject:
    case TaskToLocation:
    case ClearSelection:
    case SelectUnits:
    case SelectFromSelection:
    case Actioner:
    case RemoveGestation:
    case GroupSelection:
    case SelectGroup:
    case SetStance:
    case ReorderSelection:
    case UnselectUnit:
        return true;
    default:
        return false;
    }
}

// Parameters are positional. A wrong count or kind is reported through LogBadParameters, while a
// well-formed event that names an object or entry no longer there mostly returns without effect,
// since the state may have changed before the event runs.
void GPlayer::DispatchInputEvent(const GInputEvent& event) {
    namespace K = GInputEventKind;
    const std::vector<GEventValue>& values = event.parameters;
    int32_t n = 0;
    switch (event.kind) {
    case K::TaskOnObject: {
        if (values.size() != 2 || !IsKind(values, 0, Kind::Boolean) || !IsKind(values, 1, Kind::ObjectID))
            return LogBadParameters();
        // The event carries an ID, not a pointer, so the object is looked up when the event runs.
        // A target that is gone or is not a BI ends the case before an order is made or a unit
        // speaks.
        GMapObjectBase* target = scenario ? scenario->ObjectIndex().Find(values[1].id) : nullptr;
        if (!target || !target->Is(GObjectKind::BI)) return;
        TaskOnObject(*target, values[0].boolean);
        return SpeakFirstSelected(SpeakTask);
    }
    case K::TaskToLocation: {
        float x = 0, y = 0, endX = 0, endY = 0;
        int32_t level = 0;
        if (values.size() != 6 || !IsKind(values, 0, Kind::Boolean) || !FiniteAt(values, 1, x) ||
            !FiniteAt(values, 2, y) || !FiniteAt(values, 3, endX) || !FiniteAt(values, 4, endY) ||
            !IntegerAt(values, 5, level))
            return LogBadParameters();
        // The parameters are the flag, the place (1 and 2), the end of the drag (3 and 4) and the
        // walk level (5). TaskToLocation derives the facing from the place and the drag's end.
        TaskToLocation({x, y, level}, values[0].boolean, endX, endY);
        return SpeakFirstSelected(values[0].boolean ? SpeakMoveFlagged : SpeakMove);
    }
    case K::ClearSelection:
        return GPlayer::ClearSelection();
    case K::SelectUnits:
        if (values.size() < 2 || !IsKind(values, 0, Kind::Boolean)) return LogBadParameters();
        // The clear comes before the IDs are looked at, so an event with the flag set and only bad
        // IDs leaves the selection empty. SelectFromSelection differs: it clears only once it has
        // found an entry to add.
        if (values[0].boolean) GPlayer::ClearSelection();
        for (size_t i = 1; i < values.size(); ++i) {
            // Each ID stands alone: a bad one is logged and skipped, and the units after it are
            // still added.
            GMapObjectBase* object = IsKind(values, i, Kind::ObjectID) && scenario
                                         ? scenario->ObjectIndex().Find(values[i].id)
                                         : nullptr;
            if (!object)
                LogSelect("Input Event Select got bad id");
            else if (!object->Is(GObjectKind::BI))
                LogSelect("Input Event Select got id of non-BI");
            else
                AddUnitToSelection(*object->As<GUnitBI>());
        }
        return SpeakFirstSelected(SpeakSelected);
    case K::SelectFromSelection: {
        if (values.size() < 2 || !IsKind(values, 0, Kind::Boolean)) return LogBadParameters();
        // Every position is checked before anything changes: one bad number refuses the event.
        for (size_t i = 1; i < values.size(); ++i)
            if (IsKind(values, i, Kind::Number) && !IntegerAt(values, i, n)) return LogBadParameters();
        bool clearFirst = values[0].boolean;
        for (size_t i = 1; i < values.size(); ++i) {
            if (!IntegerAt(values, i, n)) continue;
            // Copied before the clear: the first position names an entry of the old selection.
            const GSelectionEntry entry = GetSelectionEntry(n);
            if (entry.IsEmpty()) continue;
            // The clear waits for the first position that holds an entry, so an event whose
            // positions are all empty leaves the old selection in place. It runs at most once,
            // otherwise each added entry would wipe out the one before it.
            if (clearFirst) GPlayer::ClearSelection(), clearFirst = false;
            AddToSelection(entry, true);
        }
        return SpeakFirstSelected(SpeakSelected);
    }
    case K::Actioner:
        // Only the name in parameter 0 is checked. The other parameters and the named values are
        // meant for the script handlers, and PressActioner passes them on as they are.
        if (!IsKind(values, 0, Kind::String)) return LogBadParameters();
        return PressActioner(event);
    case K::RemoveGestation:
        if (values.size() != 1 || !IsKind(values, 0, Kind::String)) return LogBadParameters();
        return GPlayer::RemoveGestation(values[0].text);
    case K::GroupSelection:
        if (values.size() != 1 || !IntegerAt(values, 0, n)) return LogBadParameters();
        GroupSelection(n);
        return;
    case K::SelectGroup:
        if (values.size() != 1 || !IntegerAt(values, 0, n)) return LogBadParameters();
        // A number that names no group changes nothing, not even a word from the selection.
        if (GPlayer::SelectGroup(n)) SpeakFirstSelected(SpeakSelected);
        return;
    case K::SetStance:
        if (values.size() != 1 || !IntegerAt(values, 0, n)) return LogBadParameters();
        return SetSelectionStance(n);
    case K::ReorderSelection: {
        if (values.size() != 1 || !IntegerAt(values, 0, n)) return LogBadParameters();
        const GSelectionEntry entry = GetSelectionEntry(n);
        if (entry.IsEmpty()) return;
        // The primary is recorded by ID because the sort that follows may move entries to other
        // positions.
        selection.primaryID = entry.GetID();
        return selection.Sort();
    }
    case K::UnselectUnit: {
        if (values.size() != 1 || !IntegerAt(values, 0, n)) return LogBadParameters();
        // This is a copy, so the removal can change the selection's list without disturbing the
        // entry it was asked to remove.
        const GSelectionEntry entry = GetSelectionEntry(n);
        if (!entry.IsEmpty()) RemoveFromSelection(entry);
        return;
    }
    default:
        return;
    }
}
