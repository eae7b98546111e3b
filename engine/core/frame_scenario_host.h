// What a scenario needs of the frame, as the engine core provides it.
#pragma once

#include "scenario/scenario_host.h"

#include <string>

class FrameScenarioHost : public ScenarioHost {
public:
    bool ApplicationActive() override;
    void RestartStepClock() override;
    void ShowLoadingText(const std::string& text) override;
};

// The game interface's loading screen shows the text; nothing without an interface.
void ShowLoadingText(const std::string& text);
