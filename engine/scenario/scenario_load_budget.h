// ScenarioLoadBudget: the memory and the time one scenario load may take, from the settings
// ScenarioLoadMemoryBudget (megabytes) and ScenarioLoadTimeBudget (milliseconds).
//
// A scenario is a file players share: a small archive can name maps of hundreds of megabytes each and
// members that compile or loop for minutes. Each map's expected cost (GAIMapExpectedBytes, from its
// header) is added before any of it is allocated, and the time runs from the start of the load on the
// script clock; while the budget lives, the script global state's deadline makes every compilation and
// run of the load stop where the time runs out. Each refusal writes one log line naming the scenario.
#pragma once

#include <cstdint>
#include <string>

class LuaGlobalState;

class ScenarioLoadBudget {
public:
    // The settings block's budgets (the defaults without one); a budget of 0 is no budget. The time
    // starts now, and the state's deadline is set until the budget goes.
    ScenarioLoadBudget(std::string scenarioName, LuaGlobalState& global);
    ~ScenarioLoadBudget();
    ScenarioLoadBudget(const ScenarioLoadBudget&) = delete;
    ScenarioLoadBudget& operator=(const ScenarioLoadBudget&) = delete;

    // Adds the map's expected cost to what the load has taken; over budget, logs the refusal naming
    // the member and the figures, and false comes back (nothing is added).
    bool ReserveMap(const std::string& memberName, uint32_t width, uint32_t height);
    // The same for a map a script of the load makes with NewMap: over budget, logs the refusal of
    // the map (the load goes on without it) and false comes back.
    bool ReserveNewMap(const std::string& mapName, uint32_t width, uint32_t height);
    // False once the time is spent; the first time, logs the refusal naming what was running.
    bool TimeLeft(const std::string& running);

    uint64_t ReservedBytes() const { return reserved_; }
    // The budget of the load under way, or null between loads.
    static ScenarioLoadBudget* Active();

private:
    // Adds the cost when it fits; else the figures of the refusal, for its log line.
    bool Reserve(uint32_t width, uint32_t height, std::string& figures);

    std::string scenarioName_;
    LuaGlobalState& global_;
    uint64_t memoryBudget_;
    uint32_t savedStartTime_;
    uint32_t savedTimeLimit_;
    uint64_t reserved_ = 0;
    bool timeRefused_ = false;
    ScenarioLoadBudget* outer_;
};
