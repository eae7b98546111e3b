// Setting up, running and addressing the triggers of a scenario's trigger script.
#include "scenario/g_trigger_set.h"

#include "base/engine_log.h"
#include "base/engine_settings.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/number_cast.h"

#include <cctype>
#include <cmath>

namespace {

// The set whose trigger is being resumed; only one step worker runs at a time.
GTriggerSet* resumingSet = nullptr;

// A script function receives only the Lua state, so the trigger is reached through resumingSet;
// called outside a resumption, this does nothing. The coroutine itself runs on to its next yield
// or return, and only then does RunStep begin to skip it.
int DisableSelf(LuaState* state) {
    state->CheckArgCount(0, 0);
    if (resumingSet && resumingSet->RunningTrigger()) resumingSet->RunningTrigger()->enabled = false;
    return 0;
}

LuaValue Key(LuaState& state, const char* name) {
    return LuaValue::String(state.global->NewStringFromText(name));
}

// The first value is the trigger's name, not a parameter. The empty check comes first because
// begin() + 1 is not valid on an empty vector.
std::vector<GEventValue> ParametersAfterName(const std::vector<GEventValue>& values) {
    if (values.empty()) return {};
    return std::vector<GEventValue>(values.begin() + 1, values.end());
}

// std::toupper is defined only for unsigned char values and EOF, so other codes pass through
// unchanged. NoteKeyPress and WasKeyPressed both go through here, so 'a' (97) and 'A' (65) share
// the entry 65.
int32_t UpperCaseKey(int32_t code) {
    return code >= 0 && code <= 255 ? std::toupper(static_cast<unsigned char>(code)) : code;
}

bool TriggerScriptsEnabled() {
    return engine_settings.exists() && engine_settings->triggerScriptsEnabled;
}

} // namespace

GTriggerSet::~GTriggerSet() {
    Clear();
}

bool GTriggerSet::RunMapScript(const std::string& scriptText) {
    LuaState& state = *state_;
    running_ = nullptr;
    LuaStackGuard guard(state);
    state.Globals().Set(Key(state, "CallBack"), LuaValue::Table(state.global->NewTable().index));
    state.RegisterGlobalFunction("DisableSelf", &DisableSelf);
    TriggerDefinitions definitions{state.global->MakeRef(LuaValue::Table(state.global->NewTable().index)),
                                   state.global->MakeRef(LuaValue::Table(state.global->NewTable().index))};
    // The global points at a local object, so both ways out must set it back to null before
    // definitions goes out of scope.
    SetTriggerGlobal(state, &definitions);
    if (state.DoString(scriptText.c_str(), "MapScript") != 0) {
        RunLoggingSafely([] { engine_log << "Triggers stuff failed" << std::endl; });
        SetTriggerGlobal(state, nullptr);
        return false;
    }
    const LuaTable& functions = *state.global->Table(definitions.functions.Value().payload);
    const LuaTable& states = *state.global->Table(definitions.states.Value().payload);
    LuaValue key, value;
    while (functions.Next(key, value)) {
        // Fields under non-string keys, and values that are not Lua functions (C functions
        // included), make no trigger.
        if (!key.IsString() || value.tag != LuaTagFunction) continue;
        auto trigger = std::make_unique<GTrigger>();
        trigger->name = state.global->String(key.payload)->Text();
        trigger->enabled = true;
        trigger->thread = LuaState::NewThread(state);
        // The function becomes slot 1 of the new thread's stack, which is where Resume expects to
        // find it for each fresh run.
        trigger->thread->Push(value);
        const LuaValue initial = states.Get(key);
        // A missing or non-boolean state leaves the trigger enabled.
        if (initial.tag == LuaTagBoolean) trigger->enabled = initial.payload != 0;
        // The map orders triggers by name, so the traversal order of the Lua table has no effect
        // on a step. A trigger already held under the same name is replaced.
        triggers_[trigger->name] = std::move(trigger);
    }
    SetTriggerGlobal(state, nullptr);
    return true;
}

void GTriggerSet::Clear() {
    // Reset first, since running_ may point into the map that is emptied next.
    running_ = nullptr;
    triggers_.clear();
}

GTrigger* GTriggerSet::FindTrigger(const std::string& name) {
    const auto found = triggers_.find(name);
    return found == triggers_.end() ? nullptr : found->second.get();
}

void GTriggerSet::EnableTrigger(const std::string& name, const std::vector<GEventValue>& values) {
    GTrigger* trigger = FindTrigger(name);
    // A suspended trigger is left alone even when it is disabled; ResumeTrigger is the operation
    // for that case. The two conditions are exact opposites, so one event never does both.
    if (!trigger || trigger->Suspended()) return;
    trigger->enabled = true;
    trigger->parameters = ParametersAfterName(values);
}

void GTriggerSet::ResumeTrigger(const std::string& name, const std::vector<GEventValue>& values) {
    GTrigger* trigger = FindTrigger(name);
    if (!trigger || !trigger->Suspended()) return;
    // The next step's countdown takes this to -1, which no longer holds the trigger back, so it
    // resumes in that pass. At a yield, the parameters become the values the yield returns.
    trigger->wait = 0;
    trigger->enabled = true;
    trigger->parameters = ParametersAfterName(values);
}

void GTriggerSet::NoteKeyPress(int32_t keyCode) {
    // A new key starts from 0, so one press gives 1 and lasts through one RunStep pass; two
    // presses before a pass last through two.
    ++keyPresses_[UpperCaseKey(keyCode)];
}

bool GTriggerSet::WasKeyPressed(int32_t keyCode) const {
    return keyPresses_.count(UpperCaseKey(keyCode)) != 0;
}

// Calls the function stored under the signal's name in the global CallBack table, directly on the
// main state rather than in a trigger's coroutine. The first log line is written before the
// handler is checked, so a signal without one still leaves a trace.
void GTriggerSet::ScenarioSignal(const std::string& name, const std::vector<GEventValue>& values) {
    LuaState& state = *state_;
    LuaStackGuard guard(state);
    const LuaTable* callBacks = nullptr;
    const LuaValue table = state.Globals().Get(Key(state, "CallBack"));
    if (table.IsTable()) callBacks = state.global->Table(table.payload);
    const LuaValue handler = callBacks ? callBacks->Get(Key(state, name.c_str())) : LuaValue{};
    RunLoggingSafely([&] { engine_log << "Running ScenarioSignal(" << name << ")" << std::endl; });
    if (handler.tag != LuaTagFunction && handler.tag != LuaTagCFunction) return;
    RunLoggingSafely([] { engine_log << "Function Found" << std::endl; });
    state.Push(handler);
    for (size_t i = 1; i < values.size(); ++i)
        values[i].PushResolved(state);
    // values[0] is the name, hence one argument fewer than values. The size test keeps the
    // unsigned subtraction from wrapping when values is empty.
    if (state.CallFunctionNamed(name.c_str(), static_cast<int>(values.size() > 0 ? values.size() - 1 : 0),
                                0) != 0) {
        RunLoggingSafely([] { engine_log << "Function Called" << std::endl; });
        // A failing handler is not called again.
        const LuaValue current = state.Globals().Get(Key(state, "CallBack"));
        // The global is read again because the handler may have assigned something else to it.
        // With nil stored under the name, later signals return before the call.
        if (current.IsTable())
            state.global->Table(current.payload)->Set(Key(state, name.c_str()), LuaValue{});
    }
}

// Starts a fresh run when the trigger is not waiting, else continues after its yield. The
// parameters are pushed last, as the function's arguments or the yield's results.
GTriggerSet::Outcome GTriggerSet::Resume(GTrigger& trigger) {
    LuaState& thread = *trigger.thread;
    Outcome outcome;
    // A fresh run calls a copy of the function, so slot 1 keeps it for later runs.
    if (!trigger.waiting) thread.PushValue(1);
    trigger.restartsAfterWait = false;
    trigger.wait = 0;
    const int count = static_cast<int>(trigger.parameters.size());
    for (const GEventValue& value : trigger.parameters)
        value.PushResolved(thread);
    // Cleared before the thread runs, so values handed over during the run are kept for the next
    // resumption.
    trigger.parameters.clear();
    if (thread.Resume(count) != 0) {
        outcome.failed = true;
        return outcome;
    }
    // A zero result covers both a yield and a finished run; the suspended flag of the current call
    // tells them apart.
    const bool yielded = thread.ci != thread.callInfos && (thread.ci->state & LuaCallSuspended);
    trigger.waiting = yielded;
    if (!yielded) {
        // Return values are dropped so that only the function stays on the stack for the next run.
        thread.SetTopIndex(1);
        return outcome;
    }
    const LuaValue last = thread.top > thread.base ? thread.top[-1] : LuaValue{};
    if (last.IsNumber()) {
        // One yielded unit is four steps, and the 0.5 rounds to the nearest step: a yield of 1.5
        // gives 6.5, kept as 6, and the trigger resumes on the sixth step after this one. A yield
        // without a number leaves the wait at 0, so it resumes on the next step.
        const double steps = static_cast<double>(last.AsNumber()) * 4.0 + 0.5;
        trigger.wait = stx::saturate_cast<int32_t>(steps);
    } else if (last.tag == LuaTagHandle && last.payload == TriggerEndPassHandle) {
        // The trigger still counts as waiting, so ResumeTrigger, not EnableTrigger, sets it going
        // again.
        trigger.enabled = false;
        outcome.endPass = true;
    }
    return outcome;
}

void GTriggerSet::RunStep() {
    if (!TriggerScriptsEnabled()) return;
    // The countdown is a loop of its own so that triggers behind one that ends the pass early
    // still lose a step. Disabled triggers keep their remaining wait.
    for (auto& [name, trigger] : triggers_)
        if (trigger->enabled) --trigger->wait;
    for (auto it = triggers_.begin(); it != triggers_.end();) {
        GTrigger& trigger = *it->second;
        // The wait matters only while suspended; an enabled trigger whose function has returned
        // starts again on every step.
        if (!trigger.enabled || (trigger.Suspended() && trigger.wait > 0)) {
            ++it;
            continue;
        }
        if (trigger.restartsAfterWait) {
            // Its run ends here as at a yield that was its function's last statement, taking the
            // values sent to it; the function starts again at the next step.
            trigger.restartsAfterWait = false;
            trigger.wait = 0;
            trigger.parameters.clear();
            ++it;
            continue;
        }
        running_ = &trigger;
        GTriggerSet* const outer = resumingSet;
        resumingSet = this;
        const Outcome outcome = Resume(trigger);
        resumingSet = outer;
        running_ = nullptr;
        if (outcome.failed) {
            // erase returns the next trigger, so the iterator must not be advanced again. The
            // failed trigger is gone for good, and later events with its name find nothing.
            it = triggers_.erase(it);
            continue;
        }
        if (outcome.endPass) break;
        ++it;
    }
    // Runs after the triggers, even when the pass ended early, so a press with a count of 1 is
    // still visible to this step's triggers before it is erased.
    for (auto it = keyPresses_.begin(); it != keyPresses_.end();)
        it = --it->second <= 0 ? keyPresses_.erase(it) : std::next(it);
}
