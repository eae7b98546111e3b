// The request box emptied into events: chat lines, the dialog request and the interface signals.
#include "interface/g_interface.h"
#include "interface/g_interface_requests.h"
#include "interface/interface_events.h"
#include "script/table.h"

namespace {

// A table of the texts at the keys 1, 2, 3 ... (and, when asked, `Count` holding their number).
int PushTextList(LuaState& state, const std::vector<std::string>& texts, bool withCount) {
    LuaTableBuilder builder;
    state.PushNewTable(builder);
    LuaTable* table = state.ToTable(-1);
    float key = 1.0f;
    for (const std::string& text : texts) {
        state.PushStdString(text);
        table->Set(LuaValue::Number(key), state.ValueAt(-1));
        // Drops the text again, so the table is back on top for the next round and for the caller.
        state.SetTopIndex(-2);
        key += 1.0f;
    }
    if (withCount) LuaSetFieldInt(builder, "Count", static_cast<int32_t>(texts.size()));
    return 1;
}

} // namespace

// Ages the lines already held before adding the new ones, so a line is not aged in the call that
// brings it. Without a change no event is raised.
void GInterface::OnChatUpdate(GInterfaceRequests& box) {
    chatLines.Age();
    for (const std::string& line : box.TakeTextLines())
        chatLines.Add(line);
    if (!chatLines.changed) return;
    const std::vector<std::string> shown = chatLines.Shown();
    RaiseInterfaceEvent(*this, "OnChatUpdate", FailedHandler::Removed,
                        [&] { return PushTextList(*this, shown, true); });
    chatLines.changed = false;
}

// Copies the request out and clears it within one ChangeDialog call, so it is delivered once and
// the handler runs after that call has ended. State 1 raises OpenDialog without arguments; any
// other request passes five.
void GInterface::DeliverDialog(GInterfaceRequests& box) {
    GDialogRequest request;
    box.ChangeDialog([&](GDialogRequest& pending) {
        request = pending;
        pending.Clear();
    });
    if (request.state == 1) {
        RaiseInterfaceEvent(*this, "OpenDialog", FailedHandler::Removed);
        return;
    }
    // Without choices the time must be above 0: 2.5 goes on, while 0, a negative time or NaN ends
    // here.
    if (request.choices.empty() && !(request.time > 0.0f)) return;
    RaiseInterfaceEvent(*this, "OpenDialog", FailedHandler::Removed, [&] {
        PushStdString(request.text);
        // The second and third arguments depend on each other: an empty table with the time, or
        // the list of choices with nil.
        if (request.choices.empty()) {
            PushNewTable();
            PushNumber(request.time);
        } else {
            PushTextList(*this, request.choices, false);
            PushNil();
        }
        PushStdString(request.secondText);
        PushStdString(request.thirdText);
        return 5;
    });
}

void GInterface::DeliverSignals(GInterfaceRequests& box) {
    for (const GInterfaceSignal& signal : box.TakeSignals()) {
        LuaStackGuard guard(*this);
        // The stack height before the handler is pushed; the results are later found just above
        // it.
        const int depth = FrameCount();
        PushCallBack(signal.name.c_str());
        if (!IsScriptFunction(-1) && !IsCFunction(-1)) continue;
        // Held across the call so that, on failure, DropCallBackIfHeld can be told which handler
        // it was.
        const CLuaObjectRef handler = MakeRef(-1);
        for (const GEventValue& value : signal.arguments)
            value.Push(interface_class_tags.mapObject, *this);
        // A result count of -1 keeps whatever number of values the handler returns.
        if (CallFunctionNamed(signal.name.c_str(), static_cast<int>(signal.arguments.size()), -1) != 0) {
            DropCallBackIfHeld(*this, signal.name.c_str(), handler);
            continue;
        }
        if (signal.replyTo.empty()) continue;
        GInputEvent answer(GInputEventKind::ResumeTrigger);
        answer.parameters.emplace_back(signal.replyTo);
        // With a depth of 3 and two results, indices 4 and 5 are read. They follow replyTo in the
        // answer; a handler without results still queues an answer holding replyTo alone.
        for (int index = depth + 1; index <= FrameCount(); ++index)
            answer.parameters.push_back(GEventValue::FromScriptArgTyped(*this, index));
        pendingCommands.push_back(std::move(answer));
    }
}
