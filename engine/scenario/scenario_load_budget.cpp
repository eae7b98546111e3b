// The memory and time budgets of one scenario load.
#include "scenario/scenario_load_budget.h"

#include "base/engine_log.h"
#include "base/engine_settings.h"
#include "map/g_ai_map_memory.h"
#include "script/clock.h"
#include "script/global_state.h"

#include <utility>

namespace {

// Keeps a running total of the expected bytes of maps and sets the script state's deadline to the
// load's time limit. Stored maps and maps made by scripts go through the same Reserve; only their
// log lines differ. Budgets stack through activeBudget: the constructor remembers the previous one
// and the destructor puts it back, so they must end in reverse order of creation.
constexpr uint64_t Megabyte = uint64_t{1} << 20;

// Rounds up, so one byte over 3 MB reads as 4 MB and a small nonzero cost does not show as 0 MB.
uint64_t MegabytesUp(uint64_t bytes) {
    return (bytes + Megabyte - 1) / Megabyte;
}

void Log(const std::string& line) {
    RunLoggingSafely([&] { engine_log << line << std::endl; });
}

ScenarioLoadBudget* activeBudget = nullptr;

} // namespace

ScenarioLoadBudget::ScenarioLoadBudget(std::string scenarioName, LuaGlobalState& global)
    : scenarioName_(std::move(scenarioName)), global_(global),
      memoryBudget_(Megabyte * (engine_settings.exists() ? engine_settings->scenarioLoadMemoryBudget
                                                         : DefaultScenarioLoadMemoryBudget)),
      savedStartTime_(global.deadlineStartTime), savedTimeLimit_(global.deadlineTimeLimit),
      outer_(activeBudget) {
    activeBudget = this;
    global_.deadlineStartTime = LuaMillisecondClock();
    global_.deadlineTimeLimit =
        engine_settings.exists() ? engine_settings->scenarioLoadTimeBudget : DefaultScenarioLoadTimeBudget;
}

ScenarioLoadBudget::~ScenarioLoadBudget() {
    activeBudget = outer_;
    // The earlier start time comes back unchanged, so time spent in a nested load on the same
    // state still counts against the outer one.
    global_.deadlineStartTime = savedStartTime_;
    global_.deadlineTimeLimit = savedTimeLimit_;
}

ScenarioLoadBudget* ScenarioLoadBudget::Active() {
    return activeBudget;
}

bool ScenarioLoadBudget::Reserve(uint32_t width, uint32_t height, std::string& figures) {
    const uint64_t cost = GAIMapExpectedBytes(width, height);
    // A cost that fills the budget exactly fits: with 60 of 100 MB taken, 40 more pass, while 41
    // are refused and the total stays at 60. Under a budget of 0 the total still grows.
    if (memoryBudget_ == 0 || reserved_ + cost <= memoryBudget_) {
        reserved_ += cost;
        return true;
    }
    figures = "(" + std::to_string(width) + " x " + std::to_string(height) + " cells) needs " +
              std::to_string(MegabytesUp(cost)) + " MB, " + std::to_string(MegabytesUp(reserved_)) +
              " MB are taken by the maps before it, and the load memory budget is " +
              std::to_string(memoryBudget_ / Megabyte) + " MB";
    return false;
}

bool ScenarioLoadBudget::ReserveMap(const std::string& memberName, uint32_t width, uint32_t height) {
    std::string figures;
    if (Reserve(width, height, figures)) return true;
    Log("Scenario \"" + scenarioName_ + "\" refused: map \"" + memberName + "\" " + figures);
    return false;
}

bool ScenarioLoadBudget::ReserveNewMap(const std::string& mapName, uint32_t width, uint32_t height) {
    std::string figures;
    if (Reserve(width, height, figures)) return true;
    Log("Scenario \"" + scenarioName_ + "\": NewMap(\"" + mapName + "\") refused: the map " + figures);
    return false;
}

bool ScenarioLoadBudget::TimeLeft(const std::string& running) {
    if (!global_.DeadlinePassed()) return true;
    // The flag holds the refusal to one log line per budget, however often TimeLeft is asked
    // afterwards.
    if (!timeRefused_)
        Log("Scenario \"" + scenarioName_ + "\" refused: the load time budget of " +
            std::to_string(global_.deadlineTimeLimit) + " ms ran out at \"" + running + "\"");
    timeRefused_ = true;
    return false;
}
