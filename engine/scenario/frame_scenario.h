// The running scenario as the frame drives it, and the engine's one running scenario.
#pragma once

#include "base/engine_global.h"
#include "base/engine_settings.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class GTexture;
struct ScriptTrigger;

// One running scenario as the frame sees it.
class FrameScenario {
public:
    virtual ~FrameScenario() = default;

    virtual void JoinStepThread() = 0;
    // Finishes the previous step: joins the worker (or runs the step here in single-thread mode).
    virtual void EndStep() = 0;
    virtual void StartStepThread() = 0;
    virtual void ProcessInputEvents() = 0;
    virtual void SwapSceneBuffers() = 0;
    // Advances music by the frame time and stores the fraction the scene is drawn with.
    virtual void UpdateStepFraction(float stepFraction, int64_t frameTime) = 0;
    virtual void DrawScene() = 0;
    virtual void SilenceMusic() = 0;
    virtual void WriteOutOfSyncDump() = 0;
    virtual void Save(const std::string& path, bool savedGame) = 0;
    // The colour of each player 0..8, gathered for the GUI's drawing of this frame.
    virtual const std::array<SettingColor, 9>* GatherPlayerColors() = 0;
    // The settings' fog-of-war switch also reaches the loaded scenario.
    virtual void SetFogOfWarEnabled(bool) {}
    // The texture the scenario shows as the minimap image, or null.
    virtual GTexture* MiniMapTexture() const { return nullptr; }
    // After the back buffer changed size: the map sections' textures must be rebuilt.
    virtual void InvalidateMapSections() {}
    // The trigger of that name in the scenario's trigger set, or null.
    virtual ScriptTrigger* FindTrigger(const std::string& /*name*/) { return nullptr; }

    virtual uint32_t StepCount() const = 0;
    virtual int32_t LocalPlayer() const = 0;
    virtual bool IsCinematic() const = 0;
    virtual const std::string& FileName() const = 0;

    bool waitingForPeers = false;
};

// The running scenario; empty when none is loaded. Main thread only: the step worker reaches its own
// scenario directly.
extern EngineGlobal<std::shared_ptr<FrameScenario>> running_scenario;

// Whether a scenario runs (false also when the engine is not set up).
bool ScenarioRunning();
// The running scenario's step count; 0 when none runs.
uint32_t RunningScenarioStepCount();
// The running scenario's holder; the engine globals must exist.
inline std::shared_ptr<FrameScenario>& RunningFrameScenario() {
    return *running_scenario;
}
