// GTriggerSet: the triggers of a scenario's trigger script, run step by step as coroutines of the
// main script state, with the scenario signals and the record of pressed keys.
#pragma once

#include "scenario/g_event_value.h"
#include "scenario/script_triggers.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class LuaState;

// One trigger: its coroutine (from the script class base), how many steps it still waits, its name
// and the values handed to it at its next resumption.
struct GTrigger : ScriptTrigger {
    // Suspended at a yield, or held for a restart after a load: either way the wait counts.
    bool Suspended() const { return waiting || restartsAfterWait; }

    int32_t wait = 0;
    std::string name;
    std::vector<GEventValue> parameters;
};

// Runs on the step worker (RunStep) and on the main thread between two workers (the event
// operations); the step's join keeps them apart, so there is no lock.
class GTriggerSet {
public:
    explicit GTriggerSet(LuaState* mainState) : state_(mainState) {}
    ~GTriggerSet();
    GTriggerSet(const GTriggerSet&) = delete;
    GTriggerSet& operator=(const GTriggerSet&) = delete;

    // Runs the trigger script and makes a trigger of every function it assigned to a field of
    // Trigger; false (with "Triggers stuff failed" in the log and no triggers) when it does not run.
    bool RunMapScript(const std::string& scriptText);
    void Clear();
    GTrigger* FindTrigger(const std::string& name);

    // The event operations take the event's values: the first is the name, the rest the parameters.
    void EnableTrigger(const std::string& name, const std::vector<GEventValue>& values);
    void ResumeTrigger(const std::string& name, const std::vector<GEventValue>& values);
    void NoteKeyPress(int32_t keyCode);
    void ScenarioSignal(const std::string& name, const std::vector<GEventValue>& values);
    bool WasKeyPressed(int32_t keyCode) const;

    // One step's pass over the triggers, then the key presses' expiry; nothing unless trigger
    // scripts are enabled.
    void RunStep();

    GTrigger* RunningTrigger() const { return running_; }
    // The pressed keys with the steps each still counts as pressed; a saved game's restore sets them.
    const std::map<int32_t, int32_t>& KeyPresses() const { return keyPresses_; }
    void SetKeyPress(int32_t keyCode, int32_t steps) { keyPresses_[keyCode] = steps; }
    // The triggers by name, in the order a step runs them.
    const std::map<std::string, std::unique_ptr<GTrigger>>& Triggers() const { return triggers_; }
    size_t Size() const { return triggers_.size(); }

private:
    struct Outcome {
        bool endPass = false;
        bool failed = false;
    };
    Outcome Resume(GTrigger& trigger);

    LuaState* state_;
    std::map<std::string, std::unique_ptr<GTrigger>> triggers_;
    GTrigger* running_ = nullptr;
    std::map<int32_t, int32_t> keyPresses_;
};

// The handle a trigger yields to disable itself and end the step's trigger pass.
constexpr uint32_t TriggerEndPassHandle = 162;
