// The scenario's music hooks over its channel manager and the loading pump.
#include "audio/scenario_music.h"

// Passes the scenario's loading, step, frame and focus events on to the channel manager, and runs
// the pump between BeginLoading and EndLoading.
ScenarioMusic::ScenarioMusic(std::recursive_mutex& musicLock, std::chrono::milliseconds pumpInterval)
    : manager_(musicLock), pump_(manager_, musicLock, pumpInterval) {}

ScenarioMusic::~ScenarioMusic() {
    pump_.Stop();
}

void ScenarioMusic::BeginLoading(const std::string& loadingMusic) {
    if (!loadingMusic.empty()) {
        manager_.Load(0, loadingMusic);
        manager_.Play(0, false, 0, 0);
    }
    // Runs for an empty name too, so queued commands are carried out before the pump starts.
    manager_.ProcessCommands();
    pump_.Start();
}

void ScenarioMusic::EndLoading() {
    pump_.Stop();
}

void ScenarioMusic::AfterStep() {
    manager_.ProcessCommands();
}

void ScenarioMusic::Frame(float elapsedSeconds) {
    manager_.UpdateStreams(elapsedSeconds);
}

void ScenarioMusic::Silence() {
    manager_.Silence();
}

void ScenarioMusic::SetAppActive(bool active) {
    if (active)
        manager_.ResumeAll();
    else
        manager_.PauseAll();
}
