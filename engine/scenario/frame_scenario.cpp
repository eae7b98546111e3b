// The engine's one running scenario.
#include "scenario/frame_scenario.h"

// Holds the shared scenario pointer and answers queries about it, checking that the global exists
// before dereferencing it.
constinit EngineGlobal<std::shared_ptr<FrameScenario>> running_scenario;

bool ScenarioRunning() {
    return running_scenario.exists() && *running_scenario != nullptr;
}

uint32_t RunningScenarioStepCount() {
    return ScenarioRunning() ? (*running_scenario)->StepCount() : 0;
}
