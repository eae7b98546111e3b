// What the frame and the fixed step need of the subsystems around the engine core.
//
// The frame (frame.cpp) drives the scenario, the interface, the online client, the device and the
// resource managers only through these two narrow interfaces. Each subsystem plugs its own object in
// when it exists; until then the defaults stand for "nothing there": no scenario loads, no peer is
// connected. The device and the resource managers default to the raster back end. Tests install
// doubles to watch the frame's order of calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class EngineInterface;
class GTexture;
class LuaState;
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

// Online match states the frame looks at.
constexpr int MatchStateStarting = 10;
constexpr int MatchStateInGame = 11;

class FrameServices {
public:
    virtual ~FrameServices() = default;

    // Scenario: loads the named scenario (name + ".twkscn" or ".twksav"); empty when not found.
    virtual std::shared_ptr<FrameScenario> LoadScenario(const std::string& name,
                                                        const std::string& loadingMusic, int32_t localPlayer,
                                                        uint32_t randomSeed);
    // The engine's template registry made anew with its templates loaded, between two scenarios.
    virtual void RecreateTemplateRegistry();

    // Interface.
    virtual void DrawInterfaceGUI() {}
    virtual void DrawGUIWithPlayerColors(FrameScenario&) {}
    virtual void SyncInterfaceData(uint32_t /*stepCount*/, int32_t /*localPlayer*/, bool /*cinematic*/) {}
    virtual void UpdateInterfaceFrame(bool /*cinematic*/, float /*frameSeconds*/) {}
    virtual void OnFinishedLoadingScenario(bool /*cinematic*/) {}
    virtual void ClearCinematicState() {}

    // Online client; a match state below 0 means no match exists.
    virtual void Logout() {}
    virtual int MatchState() { return -1; }
    virtual void SetMatchState(int) {}
    virtual void ClearOutOfSync() {}
    virtual void EndMultiplayerGame() {}
    // True when every peer's commands for the step are in.
    virtual bool AdjustInputDelay(uint32_t /*stepCount*/) { return true; }
    // True when the match went out of sync.
    virtual bool CheckSync() { return false; }
    virtual void TakeInputForTurn(int /*peerSlot*/, FrameScenario&) {}
    virtual void UpdateNetwork() {}
    virtual void RunSteamCallbacks() {}

    // Device and resources: the raster back end by default.
    virtual bool DeviceUsable();
    virtual void BeginScene();
    virtual void Clear(uint32_t color, float depth, uint32_t stencil);
    virtual void EndScene();
    virtual void Present();
    virtual void UpdateRenderTargets() {}
    // Animations, meshes, textures, in that order.
    virtual void FlushResourceManagers();

    // Local saved data: saves when it changed since the last save.
    virtual void SaveLocalDataIfChanged();

    // Set-up and take-down of the subsystems around the engine core, in the order set-up calls them.
    // The script classes of the game subsystems (scenario, map, objects, units, creatures, players),
    // registered in the main state between the base functions and the user functions.
    virtual void RegisterGameScriptClasses(LuaState&) {}
    // The game interface with its script (empty: none) and the scenario asked for on the command
    // line; by default an interface without a script state that only keeps the input state.
    virtual std::unique_ptr<EngineInterface> CreateInterface(const std::string& script,
                                                             const std::string& scenarioArgument);
    virtual void SetUpRendererModules() {}
    virtual void TakeDownRendererModules() {}
    // A new template registry with the templates loaded, replacing any previous one.
    virtual void LoadTemplates();
    virtual void DestroyTemplateRegistry();
    virtual void ShutdownOnline() {}
    // After the back buffer changed size: the scene renderer resizes its targets, the scenario
    // refreshes its map sections.
    virtual void OnResolutionChanged() {}

    // Settings the frame reads.
    virtual bool DrawInterfaceSetting() { return true; }
    virtual bool MakeOutOfSyncDumpSetting() { return false; }
};

// The installed services (never null; the defaults when nothing else is installed).
FrameServices& EngineFrameServices();
// Installs services (nullptr restores the defaults); the caller keeps ownership.
void SetEngineFrameServices(FrameServices* services);
