// The frame's seam: what the frame, set-up and take-down ask of the subsystems they drive.
//
// The frame (frame.cpp) reaches the scenario loader, the interface, the online client, the device and
// the resource managers only through FrameServices and the scenario only through FrameScenario, so
// that the frame and set-up tests can put doubles in place and watch the order of calls. The engine's
// own implementation loads scenarios and templates and drives the raster back end; the interface and
// online calls do nothing, as the engine has neither yet.
#pragma once

#include "base/engine_service.h"
#include "scenario/frame_scenario.h"

#include <cstdint>
#include <memory>
#include <string>

class EngineInterface;
class LuaState;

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

// Created with the engine globals.
extern EngineService<FrameServices> frame_services;
FrameServices& EngineFrameServices();
