// What a scenario needs of the frame, as the engine core provides it.
#include "core/frame_scenario_host.h"

#include "core/engine_globals.h"

bool FrameScenarioHost::ApplicationActive() {
    return engine_core.exists() && engine_core->appActive;
}

void FrameScenarioHost::RestartStepClock() {
    if (engine_core.exists()) engine_core->stepAccumulator = 0;
}

void FrameScenarioHost::ShowLoadingText(const std::string& text) {
    ::ShowLoadingText(text);
}

void ShowLoadingText(const std::string& text) {
    if (!engine_core.exists()) return;
    if (EngineInterface* ui = engine_core->gameInterface.get()) ui->OnChangeLoadingText(text);
}
