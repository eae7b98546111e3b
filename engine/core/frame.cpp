// Quellmar_StartFrame, Quellmar_Run and Quellmar_EndFrame.
#include "core/frame.h"

#include "base/engine_clock.h"
#include "base/engine_log.h"
#include "base/export_guard.h"
#include "core/engine_globals.h"
#include "core/frame_services.h"
#include "core/scenario_script_functions.h"
#include "interface/g_interface.h"
#include "online/online_user_state.h"
#include "quellmar_api.h"
#include "scenario/frame_scenario.h"
#include "stx/number_cast.h"
#include "stx/paths.h"
#include "userdata/user_folder.h"
#include "win32.h"

#include <algorithm>
#include <cstring>

namespace {

// The file a pending save writes, under the user folder: "Saves/" and a plain file name; empty when
// the name is not one (such a name is refused, never turned into a path).
std::string SaveTarget(const std::string& name, const FrameScenario& scenario) {
    if (!IsPlainSaveName(name)) return {};
    // A scenario file with the stem "Arena" saved as "<self>" gives "Saves/Arena.twksav". A name
    // that already ends in ".twksav" does not get the suffix twice.
    std::string target = name == "<self>" ? stx::path_stem(scenario.FileName()) : name;
    if (!target.ends_with(".twksav")) target += ".twksav";
    return "Saves/" + target;
}

// Presents by itself, because ChangeScenario goes on to load, and the present in Quellmar_EndFrame
// would come only after that.
void DrawEmptyFrame(const FrameServices& services) {
    services.device.BeginScene();
    services.device.Clear(0x00000000, 1.0f, 0);
    if (services.ui.DrawInterfaceSetting()) services.ui.DrawInterfaceGUI();
    services.device.EndScene();
    services.device.Present();
}

void ResetScenarioRequest(ScenarioRequest& request) {
    // An empty name is what marks "no request", so clearing it keeps the next frame from loading
    // the same scenario again.
    request.name.clear();
    request.loadingMusic.clear();
    request.localPlayerIndex = 1;
    request.randomSeed = 13;
}

void ChangeScenario(EngineCoreState& core, const FrameServices& services, const ScenarioRequest& request) {
    // The worker may still be running a step of the scenario that is destroyed below, so it has to
    // finish first.
    if (RunningFrameScenario()) RunningFrameScenario()->JoinStepThread();
    DrawEmptyFrame(services);
    if (RunningFrameScenario()) {
        // A match that is starting is the one this scenario is being loaded for, so its session
        // must survive the change.
        if (services.online.MatchState() != MatchStateStarting) services.online.EndMultiplayerGame();
        RunningFrameScenario().reset();
    }
    // The old scenario is gone before the registry is recreated, and the new one loads only
    // afterwards, against the fresh registry.
    services.game.RecreateTemplateRegistry();
    services.ui.ClearCinematicState();
    core.currentScenarioName = request.name;
    RunningFrameScenario() = services.game.LoadScenario(request.name, request.loadingMusic,
                                                        request.localPlayerIndex, request.randomSeed);
    // Loading can leave no scenario. The accumulator and match state then stay as they are, and
    // later frames draw the interface alone.
    if (RunningFrameScenario()) {
        core.stepAccumulator = 0;
        services.ui.OnFinishedLoadingScenario(RunningFrameScenario()->IsCinematic());
        if (services.online.MatchState() == MatchStateStarting) {
            services.online.SetMatchState(MatchStateInGame);
            services.online.ClearOutOfSync();
        }
    }
}

// Runs one due step with a scenario; returns false while waiting for peers.
void RunStep(EngineCoreState& core, const FrameServices& services) {
    // Needs a running scenario, which Quellmar_Run checks. The order is: end the previous step,
    // gather the players' input, swap the scene buffers, then start the next step on the worker.
    FrameScenario& scenario = *RunningFrameScenario();
    // While waiting for peers no new step was started, so there is none to end and nothing new to
    // sync.
    if (!scenario.waitingForPeers) {
        scenario.EndStep();
        services.ui.SyncInterfaceData(scenario.StepCount(), scenario.LocalPlayer(), scenario.IsCinematic());
    }
    if (services.online.MatchState() == MatchStateInGame) {
        if (!services.online.AdjustInputDelay(scenario.StepCount())) {
            // Holding back here skips both the input and the start of the step below. The
            // accumulator is not reduced, so the next Quellmar_Run finds the step due again and
            // retries.
            scenario.waitingForPeers = true;
        } else {
            if (services.online.CheckSync() && services.online.MakeOutOfSyncDumpSetting()) {
                scenario.WriteOutOfSyncDump();
                core.stepDue = false;
                SendMessageA(static_cast<HWND>(core.window), WM_DESTROY, 0, 0);
            }
            scenario.waitingForPeers = false;
            // Players count from 1 to 8 here, but the online layer takes indexes 0 to 7.
            for (int player = 1; player <= 8; ++player)
                services.online.TakeInputForTurn(player - 1, scenario);
        }
    }
    if (!scenario.waitingForPeers) scenario.ProcessInputEvents();
    services.device.UpdateRenderTargets();
    // The swap must precede the worker's start, so that the new step begins with the buffers
    // already exchanged. It also happens while waiting.
    scenario.SwapSceneBuffers();
    if (!scenario.waitingForPeers) {
        core.stepAccumulator -= StepLength;
        scenario.StartStepThread();
    }
}

void DrawFrame(EngineCoreState& core, const FrameServices& services) {
    // Clock units are 100 nanoseconds, ten million to the second: a frame time of 500,000 becomes
    // 0.05 seconds.
    const float frameSeconds = static_cast<float>(core.frameTime) / 10'000'000.0f;
    services.device.BeginScene();
    if (RunningFrameScenario()) {
        FrameScenario& scenario = *RunningFrameScenario();
        if (core.mapRenderingEnabled) {
            // The fraction tells how far the frame lies between two steps: half a step gathered
            // gives 0.5. While waiting for peers the accumulator stays full and the fraction is 1.
            const float fraction = std::clamp(
                static_cast<float>(core.stepAccumulator) / static_cast<float>(StepLength), 0.0f, 1.0f);
            scenario.UpdateStepFraction(fraction, core.frameTime);
            scenario.DrawScene();
        }
        services.online.UpdateNetwork();
        services.ui.UpdateInterfaceFrame(scenario.IsCinematic(), frameSeconds);
        if (services.ui.DrawInterfaceSetting()) services.ui.DrawGUIWithPlayerColors(scenario);
    } else {
        services.device.Clear(0x00000000, 1.0f, 0);
        services.online.UpdateNetwork();
        services.ui.UpdateInterfaceFrame(false, frameSeconds);
        if (services.ui.DrawInterfaceSetting()) services.ui.DrawInterfaceGUI();
    }
    services.device.EndScene();
    services.online.RunSteamCallbacks();
}

// Network, interface and Steam callbacks still run when nothing is drawn, so an inactive game
// keeps up with its match.
void SkipDrawing(EngineCoreState& core, const FrameServices& services) {
    services.online.UpdateNetwork();
    services.ui.UpdateInterfaceFrame(RunningFrameScenario() && RunningFrameScenario()->IsCinematic(),
                                     static_cast<float>(core.frameTime) / 10'000'000.0f);
    if (RunningFrameScenario()) RunningFrameScenario()->SilenceMusic();
    // Quellmar_EndFrame finds the flag cleared, skips the present for this frame and sets it
    // again.
    core.presentArmed = false;
    services.online.RunSteamCallbacks();
}

// An http or https address without blanks or control characters: one address, nothing a program
// could take for a second argument or an option.
bool IsWebAddress(const std::string& address) {
    if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0) return false;
    // Without the unsigned cast, bytes above 0x7f would be negative where char is signed, and
    // would count as control characters.
    return std::none_of(address.begin(), address.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; });
}

// Hands the address to the desktop's opener and minimises the game; anything else is dropped. A
// refused address and a missing opener are logged.
void OpenWebAddress(const EngineCoreState& core, const std::string& address) {
    if (!IsWebAddress(address)) {
        engine_log << "Refused to open \"" << EscapeLogText(address) << "\": not an http or https address"
                   << std::endl;
        return;
    }
    const HINSTANCE opened = ShellExecuteA(nullptr, "open", address.c_str(), "", nullptr, SW_SHOWNORMAL);
    // ShellExecuteA signals success with a value above 32; the returned handle is not a real one
    // and needs no closing.
    if (reinterpret_cast<intptr_t>(opened) <= 32) {
        engine_log << "Could not open \"" << address << "\": no program to open web addresses" << std::endl;
        return;
    }
    // The browser comes up on its own; the game makes way for it only when one is on its way.
    ShowWindow(static_cast<HWND>(core.window), SW_MINIMIZE);
}

} // namespace

void SavePendingGame() {
    EngineCoreState& core = *engine_core;
    std::vector<std::string> names;
    {
        // The lock covers only taking the names, not the slow writing, so others can queue saves
        // meanwhile. Those wait for the next frame.
        std::lock_guard<std::mutex> guard(core.scenarioRequestLock);
        if (core.pendingSaves.empty()) return;
        names.swap(core.pendingSaves);
    }
    // The names have already left the queue, so saves asked for without a scenario are dropped,
    // not kept for a later one.
    if (!RunningFrameScenario()) return;
    // The save must see the state between steps, not one the worker is still changing.
    RunningFrameScenario()->JoinStepThread();
    // A fresh user folder has no "Saves" yet; without it the first save could not be written.
    CreateDirectoryA((*user_folder + "\\Saves").c_str(), nullptr);
    for (const std::string& name : names) {
        const std::string target = SaveTarget(name, *RunningFrameScenario());
        if (target.empty()) {
            engine_log << "Refused to save \"" << EscapeLogText(name) << "\": not a plain file name"
                       << std::endl;
            continue;
        }
        engine_log << "Saving Scenario " << name << std::endl;
        RunningFrameScenario()->Save(*user_folder + "\\" + target, true);
    }
}

void Quellmar_StartFrame() {
    GuardExport("Quellmar_StartFrame", [] {
        EngineCoreState& core = *engine_core;
        const FrameServices services = EngineFrameServices();
        // The exchange reads and clears the flag in one atomic step, so one request causes one
        // logout.
        if (online_user_state->logoutRequested.exchange(false)) services.online.Logout();
        // Saving comes before the scenario change, so a save queued along with a change still
        // writes the old scenario.
        SavePendingGame();

        ScenarioRequest request;
        {
            std::lock_guard<std::mutex> guard(core.scenarioRequestLock);
            // A running scenario is replaced only right after a frame in which a step was due.
            if (!core.scenarioRequest.name.empty() && (!RunningFrameScenario() || core.stepDue)) {
                // The request is copied out and reset under the lock; the long load then runs
                // without holding it.
                request = core.scenarioRequest;
                ResetScenarioRequest(core.scenarioRequest);
            }
        }
        if (!request.name.empty()) ChangeScenario(core, services, request);

        core.randomMapName.clear();
        // Taken last, so that saving and loading do not count towards the frame's elapsed time.
        core.frameStartTime = EngineClock();
    });
}

void Quellmar_Run() {
    GuardExport("Quellmar_Run", [] {
        EngineCoreState& core = *engine_core;
        const FrameServices services = EngineFrameServices();
        core.stepDue = false;
        // At most one step runs per call. Quellmar_EndFrame caps the accumulator at one step, so
        // no backlog builds up.
        if (core.stepAccumulator >= StepLength) {
            core.stepDue = true;
            if (RunningFrameScenario()) {
                RunStep(core, services);
            } else {
                services.ui.SyncInterfaceData(0, 0, false);
                // Time is spent without a scenario as well, which keeps the interface syncing at
                // the step rate instead of every frame.
                core.stepAccumulator -= StepLength;
            }
        }
        if (core.appActive && services.device.DeviceUsable())
            DrawFrame(core, services);
        else
            SkipDrawing(core, services);
    });
}

void Quellmar_EndFrame() {
    GuardExport("Quellmar_EndFrame", [] {
        EngineCoreState& core = *engine_core;
        const FrameServices services = EngineFrameServices();
        if (core.presentArmed) {
            if (core.appActive) services.device.Present();
        } else {
            // The frame after an undrawn one is not presented either.
            core.presentArmed = true;
        }
        services.device.FlushResourceManagers();
        services.game.SaveLocalDataIfChanged();

        // Zero means no frame start has been recorded, and measuring from it would give a huge
        // elapsed time.
        if (core.frameStartTime == 0) {
            core.frameTime = 0;
        } else {
            core.lastClockTime = EngineClock();
            // A wall clock set backwards must not stall the game for the length of the jump.
            const int64_t elapsed = std::max<int64_t>(0, core.lastClockTime - core.frameStartTime);
            // Normal speed skips the float conversion, which would round large values. At speed 2,
            // an elapsed 100,000 counts as 200,000; the saturating cast covers products beyond the
            // integer range.
            core.frameTime = core.gameSpeed == 1.0f
                                 ? elapsed
                                 : stx::saturate_cast<int64_t>(static_cast<float>(elapsed) * core.gameSpeed);
            if (core.frameTime > StepLength) core.frameTime = StepLength;
        }
        core.stepAccumulator += core.frameTime;
        // With 0.4 of a step left over and a frame of 0.9, the sum of 1.3 is cut to 1. After a
        // long frame the game runs slower instead of catching up.
        if (core.stepAccumulator > StepLength) core.stepAccumulator = StepLength;

        if (!core.pendingWebAddress.empty()) {
            OpenWebAddress(core, core.pendingWebAddress);
            // Cleared whether the address was opened, refused or failed, so each one is tried
            // once.
            core.pendingWebAddress.clear();
        }
    });
}
