// The frame's seam: what the frame, set-up and take-down ask of the subsystems they drive.
//
// The frame (frame.cpp) reaches the game, the interface, the online client and the device only
// through these four roles and the scenario only through FrameScenario, so that the frame and set-up
// tests can put doubles in place and watch the order of calls. Each role is an engine service slot
// that the ordered list of engine globals fills with the engine's own implementation.
#pragma once

#include "base/engine_service.h"
#include "scenario/frame_scenario.h"
#include "scenario/g_input_event.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EngineInterface;

// Online match states the frame looks at.
constexpr int MatchStateStarting = 10;
constexpr int MatchStateInGame = 11;

// The game's side: scenarios, templates, script classes and the user's saved data.
class FrameGame {
public:
    virtual ~FrameGame() = default;
    // Loads the named scenario (name + ".twkscn" or ".twksav"); empty when not found.
    virtual std::shared_ptr<FrameScenario> LoadScenario(const std::string& name,
                                                        const std::string& loadingMusic, int32_t localPlayer,
                                                        uint32_t randomSeed);
    // The engine's template registry made anew with its templates loaded, between two scenarios.
    virtual void RecreateTemplateRegistry();
    // A new template registry with the templates loaded, replacing any previous one (set-up).
    virtual void LoadTemplates();
    virtual void DestroyTemplateRegistry();
    // Local saved data: saves when it changed since the last save.
    virtual void SaveLocalDataIfChanged();
};

// The game interface (GInterface) and its GUI.
class FrameInterface {
public:
    virtual ~FrameInterface() = default;
    // Draws the GUI with nine black player colours: the frames without a scenario.
    virtual void DrawInterfaceGUI();
    // Draws the GUI with the scenario's player colours.
    virtual void DrawGUIWithPlayerColors(FrameScenario&);
    // Empties the request box into the interface's events: chat lines, the dialog, the signals.
    virtual void SyncInterfaceData(uint32_t stepCount, int32_t localPlayer, bool cinematic);
    // Counts the interface's timed events down by the frame time (while the interface is drawn).
    virtual void UpdateInterfaceFrame(bool cinematic, float frameSeconds);
    virtual void OnFinishedLoadingScenario(bool cinematic);
    virtual void ClearCinematicState();
    // The game interface (GInterface) with its script (empty: none) and the scenario asked for on
    // the command line.
    virtual std::unique_ptr<EngineInterface> CreateInterface(const std::string& script,
                                                             const std::string& scenarioArgument);
    // The setting that switches the interface's drawing ("drawInterface").
    virtual bool DrawInterfaceSetting();
};

// The online client (EngineOnlineClient). The defaults stand for a client without a match: none
// exists, no peer is waited for.
class FrameOnline {
public:
    virtual ~FrameOnline() = default;
    virtual void Logout() {}
    // A match state below 0 means no match exists.
    virtual int MatchState() { return -1; }
    virtual void SetMatchState(int) {}
    virtual void ClearOutOfSync() {}
    virtual void EndMultiplayerGame() {}
    // True when every peer's commands for the step are in.
    virtual bool AdjustInputDelay(uint32_t /*stepCount*/) { return true; }
    // True when the match went out of sync.
    virtual bool CheckSync() { return false; }
    virtual void TakeInputForTurn(int /*peerSlot*/, FrameScenario&) {}
    // Hands the step's local commands and checksum to the match (while one is in game).
    virtual void SubmitLocalInput(FrameScenario&, std::vector<GInputEvent>& /*commands*/) {}
    virtual void UpdateNetwork() {}
    virtual void RunSteamCallbacks() {}
    virtual void ShutdownOnline() {}
    // The setting that asks for the out-of-sync dump.
    virtual bool MakeOutOfSyncDumpSetting() { return false; }
};

// The device and the resource managers: the raster back end.
class FrameDevice {
public:
    virtual ~FrameDevice() = default;
    virtual bool DeviceUsable();
    virtual void BeginScene();
    virtual void Clear(uint32_t color, float depth, uint32_t stencil);
    virtual void EndScene();
    virtual void Present();
    // Once per step, before the scene buffers swap: the scene renderer's targets follow their settings.
    virtual void UpdateRenderTargets();
    // Animations, meshes, textures, in that order.
    virtual void FlushResourceManagers();
    // The scene renderer's modules, once the device exists and before it goes.
    virtual void SetUpRendererModules();
    virtual void TakeDownRendererModules();
    // After the back buffer changed size: the scene renderer resizes its targets.
    virtual void OnResolutionChanged();
};

// The four roles, created with the engine globals.
extern EngineService<FrameGame> frame_game;
extern EngineService<FrameInterface> frame_interface;
extern EngineService<FrameOnline> frame_online;
extern EngineService<FrameDevice> frame_device;

// What the frame, set-up and take-down call, by role; the engine globals must exist.
struct FrameServices {
    FrameGame& game;
    FrameInterface& ui;
    FrameOnline& online;
    FrameDevice& device;
};
FrameServices EngineFrameServices();
