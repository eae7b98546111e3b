// What a scenario does with its music, behind one narrow interface: the scenario owns one of these and
// calls it at its fixed points (loading, after each step, each frame, on focus changes).
#pragma once

#include "audio/music_load_pump.h"
#include "audio/music_manager.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

class ScenarioMusic {
public:
    explicit ScenarioMusic(std::recursive_mutex& musicLock,
                           std::chrono::milliseconds pumpInterval = std::chrono::milliseconds(100));
    ~ScenarioMusic();

    GMusicManager& Manager() { return manager_; }
    const MusicLoadPump& Pump() const { return pump_; }

    // The loading music on channel 0 (no loop, no delay, no fade), carried out at once; then the pump
    // streams it until EndLoading. An empty name loads nothing but still starts the pump.
    void BeginLoading(const std::string& loadingMusic);
    void EndLoading();
    // After every simulation step, with the step worker joined.
    void AfterStep();
    // Every frame, with the frame's elapsed seconds.
    void Frame(float elapsedSeconds);
    // A frame in which the application is inactive or the device cannot draw.
    void Silence();
    // The application lost or regained the focus.
    void SetAppActive(bool active);

private:
    GMusicManager manager_;
    MusicLoadPump pump_;
};
