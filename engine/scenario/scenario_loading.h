// The loader's engine-wide state that other parts of the engine look at.
#pragma once

#include <chrono>

// Cleared while a scenario loads (the loading music pump runs until it is set again).
bool ScenarioLoadFinished();
// How long the loading text shows that an archive could not be opened (3 s; tests shorten it).
void SetScenarioOpenFailurePause(std::chrono::milliseconds pause);
