// The engine core's frame and request state (one group of engine globals).
#pragma once

#include "interface/engine_interface.h"
#include "interface/g_interface_requests.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class D3D9JobRunner;
class GAnimation;
class GMesh;
class GTexture;
namespace stx {
class sql;
}

// Time is counted in 100 ns units; one simulation step is a quarter second of game time.
constexpr int64_t StepLength = 2'500'000;

struct ScenarioRequest {
    std::string name; // empty: no request
    int32_t localPlayerIndex = 0;
    uint32_t randomSeed = 0;
    std::string loadingMusic;
};

// The rally-flag resources that set-up takes by the names in the settings; none until then.
struct RallyFlagResources {
    GMesh* mesh = nullptr;
    GTexture* texture = nullptr;
    GTexture* playerMask = nullptr;
    GAnimation* animation = nullptr;
};

struct EngineCoreState {
    // Guards pendingSaves and scenarioRequest, which scripts on the step worker may write.
    std::mutex scenarioRequestLock;
    std::vector<std::string> pendingSaves;
    ScenarioRequest scenarioRequest;
    std::string currentScenarioName;
    std::string randomMapName;
    std::string pendingWebAddress;
    uint32_t processorCount = 0;

    float gameSpeed = 1.0f;
    int64_t frameStartTime = 0;
    int64_t lastClockTime = 0;
    int64_t frameTime = 0;
    int64_t stepAccumulator = 0;

    bool stepDue = false;
    bool appActive = false;
    bool mapRenderingEnabled = false;
    bool presentArmed = false;
    bool flyMode = false;
    bool pathGridOverlay = false;
    RallyFlagResources rallyFlag;

    // Every script error in report order; guarded by script_error_lock, only grows while the engine runs.
    std::vector<std::string> scriptErrors;
    // "Gameplay.twkdb" of the user folder, used only from the main script state; empty until set-up.
    std::shared_ptr<stx::sql> gameplayDatabase;

    // Made by set-up, destroyed by take-down; null outside.
    std::unique_ptr<GInterfaceRequests> interfaceRequests;
    std::unique_ptr<EngineInterface> gameInterface;
    bool editorMode = false;
    // Held in full-screen mode only, as the hardware cursor.
    GTexture* cursorTexture = nullptr;
    // Set by a double click, cleared by the next button down or up.
    bool leftDoubleClick = false;
    bool middleDoubleClick = false;
    bool rightDoubleClick = false;

    // The window handed to Quellmar_SetUp.
    void* window = nullptr;
    // Set once set-up has restored the interface data; take-down saves it only then.
    bool interfaceDataRestored = false;
    // The worker pool lent to the device's software rasteriser from set-up until the device is gone.
    std::shared_ptr<D3D9JobRunner> rasterWorkers;
};
