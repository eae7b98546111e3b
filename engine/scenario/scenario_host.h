// What a scenario needs of the frame that runs it; the engine core provides it.
#pragma once

#include "base/engine_service.h"

#include <string>

class ScenarioHost {
public:
    virtual ~ScenarioHost() = default;
    // Whether the application is active: an inactive one plays no sounds.
    virtual bool ApplicationActive() = 0;
    // A new scenario starts from an empty step accumulator, however it was asked for.
    virtual void RestartStepClock() = 0;
    // The interface's loading screen shows the text.
    virtual void ShowLoadingText(const std::string& text) = 0;
};

// Empty without an engine core (scenarios made by tools and tests): sounds play, and there is no
// step clock or loading screen to tell.
extern EngineService<ScenarioHost> scenario_host;
