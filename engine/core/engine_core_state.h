// The engine core's frame and request state (one group of engine globals).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

class FrameScenario;

// Time is counted in 100 ns units; one simulation step is a quarter second of game time.
constexpr int64_t StepLength = 2'500'000;

struct ScenarioRequest {
    std::string name; // empty: no request
    int32_t localPlayerIndex = 0;
    uint32_t randomSeed = 0;
    std::string loadingMusic;
};

struct EngineCoreState {
    // Guards pendingSaves and scenarioRequest, which scripts on the step worker may write.
    std::mutex scenarioRequestLock;
    std::vector<std::string> pendingSaves;
    ScenarioRequest scenarioRequest;
    std::string currentScenarioName;
    std::string randomMapName;
    std::string pendingWebAddress;
    std::string userFolder;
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
    bool logoutRequested = false;

    // The running scenario; empty when none is loaded.
    std::shared_ptr<FrameScenario> scenario;
    // The window handed to Quellmar_SetUp.
    void* window = nullptr;
};
