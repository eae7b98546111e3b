// Quellmar_SetUp and Quellmar_TakeDown: the engine brought up and down in its fixed order.
#include "audio/audio_device.h"
#include "audio/audio_set_up.h"
#include "base/engine_log.h"
#include "base/engine_settings.h"
#include "base/export_guard.h"
#include "base/process_exit.h"
#include "base/script_file_read.h"
#include "core/display_set_up.h"
#include "core/engine_defaults.h"
#include "core/engine_globals.h"
#include "core/engine_script_api.h"
#include "core/frame.h"
#include "core/frame_scenario_host.h"
#include "core/frame_services.h"
#include "core/intro_video.h"
#include "core/raster_worker_loan.h"
#include "core/script_error_report.h"
#include "core/script_resource_sources.h"
#include "objects/particle_textures.h"
#include "quellmar_api.h"
#include "raknet/raknet_log.h"
#include "raster/animation_manager.h"
#include "raster/g_animation.h"
#include "raster/g_mesh.h"
#include "raster/g_texture.h"
#include "raster/mesh_manager.h"
#include "raster/raster_bindings.h"
#include "raster/raster_device.h"
#include "raster/raster_draw.h"
#include "raster/raster_modules.h"
#include "raster/raster_resource_bindings.h"
#include "raster/raster_state.h"
#include "render/gfx_scene_frame.h"
#include "scenario/frame_scenario.h"
#include "scenario/interface_data_file.h"
#include "script/error.h"
#include "script/state.h"
#include "steam/steam_api.h"
#include "stx/big_allocation.h"
#include "stx/exceptions.h"
#include "stx/host_path.h"
#include "stx/pack_manager.h"
#include "stx/sql.h"
#include "userdata/local_saved_data.h"
#include "userdata/user_folder.h"
#include "win32.h"
#include "win32_standin.h"

#include <bit>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// Brings the engine up from the user's folder and settings through scripts, raster, audio and
// interface to the first scenario, and takes it down again. The steps share engine_core, which
// owns or points to what they create, and many rely on an earlier one, so their order is part of
// the contract. Failures in set-up travel as exceptions to Quellmar_SetUp, which reports them and
// returns 0. Take-down tests for the parts that may not exist, as set-up can end half-way. Log
// sinks are installed first and removed last, so messages from the steps between reach the log.
constexpr const char* InterfaceScript = "Resource/Interface/GameMain.fus";
constexpr const char* StartScript = "Resource/Scripts/QuellmarStartup.fus";

// Counts the processors this process may run on, which can be fewer than the machine has: an
// affinity mask of binary 1011 gives 3. Just the low 32 bits are counted, so the result is at most
// 32.
uint32_t CountProcessors() {
    DWORD_PTR processMask = 0, systemMask = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask);
    return static_cast<uint32_t>(std::popcount(static_cast<uint32_t>(processMask & 0xFFFFFFFFu)));
}

// The local application-data folder and "\qv" (or "\qv_svn" on a development copy). A folder the
// platform cannot name (longer than its path limit) ends the start with a message rather than
// putting the user's data anywhere else.
std::string UserFolder() {
    char appData[260] = "";
    if (SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData) != 0) {
        MessageBoxA(nullptr,
                    "The local application-data folder is longer than the platform's path limit; "
                    "set QM_LOCAL_APPDATA to a shorter folder",
                    "Quellmar", MB_OK);
        EndProcess(1);
    }
    std::error_code ignored;
    // The relative path is looked up in the working directory. With the error_code overload a
    // failed lookup does not throw; it counts as no development copy.
    const bool development = std::filesystem::exists(stx::host_path(".svn"), ignored);
    return std::string(appData) + (development ? "\\qv_svn" : "\\qv");
}

// A log that cannot be written must not stop the start half-way: the engine says so once and goes
// on without one.
void EnsureLogWritable() {
    // Append mode creates the file when it does not exist and leaves earlier contents alone, so
    // the test itself costs no log lines.
    if (std::FILE* file = std::fopen(stx::host_path(engine_log.file_name()).c_str(), "a")) {
        std::fclose(file);
        return;
    }
    std::fprintf(stderr, "%s cannot be written; the engine runs without its log\n",
                 engine_log.file_name().c_str());
    engine_log.open("/dev/null");
}

void LogMessageBox(const char* caption, const char* text) {
    RunLoggingSafely([&] { engine_log << caption << ": " << text << std::endl; });
}

// The player's settings, interface data and saved games live here: without it nothing the player
// changes could be kept, so set-up stops rather than run on and lose it all.
void MakeUserFolder(const std::string& folder) {
    // The result is ignored because the call also fails when the folder already exists, the usual
    // case; the is_directory test below decides instead.
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string host = stx::host_path(folder);
    std::error_code failed;
    if (std::filesystem::is_directory(host, failed)) return;
    if (std::filesystem::exists(host, failed))
        throw stx::critical_exception()
            << "the user folder \"" << host << "\" cannot be made: a file of that name is in the way";
    // A second attempt, made through the standard library so that a failure leaves its reason in
    // the error code for the message. It makes just the last folder of the path, so the parent
    // must exist.
    if (std::filesystem::create_directory(host, failed)) return;
    throw stx::critical_exception() << "the user folder \"" << host
                                    << "\" cannot be made: " << failed.message();
}

// The reason goes to the log and, for the player, to a message box.
void ReportSetUpFailure(const std::string& reason) noexcept {
    RunLoggingSafely([&] { engine_log << "Quellmar_SetUp failed: " << reason << std::endl; });
    // Already logged: the box is not logged again.
    win32::SetMessageBoxSink(nullptr);
    MessageBoxA(nullptr, ("Quellmar could not start: " + reason).c_str(), "Quellmar", MB_OK);
    // The sink goes back in place so that boxes shown after this one are logged again.
    win32::SetMessageBoxSink(&LogMessageBox);
}

// The peer library reports the datagrams it drops; it calls this on the thread that receives.
void LogNetworkLine(const char* line) {
    RunLoggingSafely([&] { engine_log << line << std::endl; });
}

void LogPackRefusal(const std::string& archive, const std::string& reason) {
    RunLoggingSafely([&] { engine_log << "Pack archive \"" << archive << "\": " << reason << std::endl; });
}

void SetUpCursor(EngineCoreState& core) {
    RasterState& raster = Raster();
    // The textured cursor needs a raster device and is used in full screen; in a window, or
    // without a device, the system arrow serves.
    if (raster.device && !raster.windowed) {
        core.cursorTexture = raster.textureManager.Get("Art/Interface/Cursor/PointerBasic");
        RasterSetCursorTexture(core.cursorTexture, 0, 0);
        RasterShowCursor(true);
    } else {
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    }
    engine_log << "Set Cursor" << std::endl;
}

void TakeRallyFlagResources(EngineCoreState& core) {
    const QuellmarSetting& settings = *engine_settings;
    RasterState& raster = Raster();
    RallyFlagResources& flag = core.rallyFlag;
    // These Get calls take uses that core.rallyFlag keeps until ReleaseRallyFlagResources gives
    // them back. The names are read here, before the templates and the start script run, so a
    // RallyFlag setting those assign is not picked up by this step.
    flag.mesh = raster.meshManager.Get(settings.rallyFlagMesh);
    flag.texture = raster.textureManager.Get(settings.rallyFlagTexture);
    flag.playerMask = raster.textureManager.Get(settings.rallyFlagPlayerMask);
    // The animation is optional: an empty name asks the manager for nothing and leaves the pointer
    // unset.
    if (!settings.rallyFlagAnimation.empty())
        flag.animation = raster.animationManager.Get(settings.rallyFlagAnimation);
    GFXSetRallyFlagResources(
        {nullptr, flag.mesh, flag.texture, flag.playerMask, flag.animation, settings.rallyFlagScale});
}

// Gives back one use under the manager's lock. The pointer is taken by reference and cleared, so a
// second call finds null and does not release the same use twice.
template <class Manager, class Resource> void GiveBack(Manager& manager, Resource*& resource) {
    if (!resource) return;
    std::lock_guard<std::recursive_mutex> guard(manager.Lock());
    manager.Release(resource);
    resource = nullptr;
}

void ReleaseRallyFlagResources(EngineCoreState& core) {
    // The renderer's copies of the pointers are cleared first, so it holds none to a resource
    // whose use is given back below.
    GFXSetRallyFlagResources({});
    if (!raster.exists()) return;
    RasterState& r = Raster();
    RallyFlagResources& flag = core.rallyFlag;
    GiveBack(r.meshManager, flag.mesh);
    GiveBack(r.textureManager, flag.texture);
    GiveBack(r.textureManager, flag.playerMask);
    GiveBack(r.animationManager, flag.animation);
}

void RunStartScript(LuaState& state) {
    std::string text;
    std::string failure;
    const ScriptFileRead read = ReadScriptFile(StartScript, ScriptFileSource::DiskOrPack, text, failure);
    if (read == ScriptFileRead::Missing)
        engine_log << "Couldn't open engine start script \"" << StartScript << "\"" << std::endl;
    // A damaged start script is a script error naming it; set-up goes on.
    if (read == ScriptFileRead::Refused) LuaSendToErrorHook(failure);
    if (read != ScriptFileRead::Read) return;
    LuaStackGuard guard(state);
    // LoadBuffer returns 0 on success, and just then is there a function to call. The path doubles
    // as the chunk's name, so script errors can name the file.
    if (state.LoadBuffer(text.data(), text.size(), StartScript) == 0) state.CallFunction(0);
}

void LoadRequestedScenario(EngineCoreState& core, const FrameServices& services) {
    ScenarioRequest request;
    {
        std::lock_guard<std::mutex> guard(core.scenarioRequestLock);
        if (core.scenarioRequest.name.empty()) return;
        request = core.scenarioRequest;
        // Clearing the name marks the request as taken, so it is not loaded twice. The lock covers
        // the copy alone and is free during the long load, when another request may be posted.
        core.scenarioRequest.name.clear();
    }
    // The step thread of a scenario already running must have finished before that scenario is
    // replaced below.
    if (RunningFrameScenario()) RunningFrameScenario()->JoinStepThread();
    ShowLoadingText("Loading Scenario " + request.name);
    services.ui.ClearCinematicState();
    core.currentScenarioName = request.name;
    RunningFrameScenario() = services.game.LoadScenario(request.name, request.loadingMusic,
                                                        request.localPlayerIndex, request.randomSeed);
    // A load that gives no scenario leaves the pointer null, and the interface is then not told of
    // a finished load.
    if (RunningFrameScenario()) services.ui.OnFinishedLoadingScenario(RunningFrameScenario()->IsCinematic());
}

void ReleaseDeviceBindings() {
    if (!raster.exists() || !Raster().device) return;
    // A device keeps hold of the resources bound to it, so the four texture stages, the indices
    // and the stream are emptied before their owners are destroyed.
    for (DWORD stage = 0; stage < 4; ++stage)
        RasterSetTexture(stage, nullptr);
    RasterSetIndices(nullptr);
    RasterSetStreamSourceAndFreq(0, nullptr, 1);
    RasterClearVertexPipeline();
    RasterDisablePixelShader();
}

// Set-up's steps in their order; the export around it reports a step that cannot go on.
void SetUpEngine(int32_t buildMode, HWND window, int32_t windowed, const char* scenario, int32_t playIntro,
                 int32_t editorMode) {
    // Scripts, templates and maps load as megabytes of heap blocks: the heap grows in huge pages.
    stx::grow_heap_in_huge_pages();
    win32::SetMessageBoxSink(&LogMessageBox);
    RakNet::SetLogSink(&LogNetworkLine);
    CPackManager::SetRefusalSink(&LogPackRefusal);
    EnsureLogWritable();
    const bool steam = SteamAPI_Init();
    // A nonzero build mode ends the process here, before the user folder, the database or a script
    // state has been touched.
    if (buildMode != 0) {
        MessageBoxA(nullptr, "Quellmr Dll is not debug build and loading executable is", "Mode Check Error",
                    MB_OK);
        EndProcess(0);
    }
    EngineCoreState& core = *engine_core;
    const FrameServices services = EngineFrameServices();
    core.window = window;
    core.editorMode = editorMode != 0;
    core.processorCount = CountProcessors();
    *user_folder = UserFolder();
    // The folder must exist before the next steps, which read the saved data from it and open the
    // gameplay database in it.
    MakeUserFolder(*user_folder);
    LoadLocalSavedDataOrEndProcess(*user_folder);
    engine_log << "Quellmar Setting Up " << buildMode << "," << windowed << std::endl;
    engine_log << "Found " << core.processorCount << " Proccessors" << std::endl;
    if (!steam) engine_log << "Steam is not available; the game goes on without it" << std::endl;
    core.gameplayDatabase = std::make_shared<stx::sql>(*user_folder + "\\Gameplay.twkdb");

    engine_log << "Lua Opened" << std::endl;
    // Before the first state is built, so every state's errors reach the log and the list.
    InstallScriptErrorReport();
    // This comes before the main state is dereferenced below; take-down closes the same script API
    // once the interface data is saved.
    RegisterEngineScriptApi(core.editorMode);
    engine_log << "Lua Set Up" << std::endl;
    LuaState& mainState = **engine_main_state;
    CPackManager::Initialize();
    engine_log << "PackManager Initialized" << std::endl;
    // The defaults have to be in place before the audio, interface and rally flag steps further
    // down, which read their values from the settings.
    SetDefaultSettings(core.editorMode);
    engine_log << "Default Settings Initialized" << std::endl;
    local_saved_data::register_script_functions(mainState);

    RasterInstallModules();
    core.rasterWorkers = LendRasterWorkers();
    SetUpRaster(window, windowed != 0);
    // The mesh and animation managers belong to the raster, so they can be handed over just after
    // SetUpRaster.
    InstallScriptResourceSources(Raster().meshManager, Raster().animationManager);
    const QuellmarSetting& settings = *engine_settings;
    SetUpAudio(window, {settings.audioDistanceFactor, settings.audioMinDistance, settings.audioMaxDistance,
                        settings.audioRollOffFactor});
    if (playIntro != 0) {
        PlayIntroVideo("introvid");
        engine_log << "Video Done" << std::endl;
    }

    core.interfaceRequests = std::make_unique<GInterfaceRequests>();
    // The box gets a plain pointer while the core stays the owner. The queue exists before the
    // interface is created, so requests made during that step are not dropped.
    interface_request_box.Lend(core.interfaceRequests.get());
    // With drawInterface off the interface object is still created, but with an empty script name;
    // later steps can therefore use it without a special case.
    core.gameInterface =
        services.ui.CreateInterface(settings.drawInterface ? InterfaceScript : "", scenario ? scenario : "");
    engine_log << "Interface Created" << std::endl;
    ShowLoadingText("Loading Basics");
    engine_log << "Interface First Render" << std::endl;
    SetUpCursor(core);
    TakeRallyFlagResources(core);
    services.device.SetUpRendererModules();
    BuildParticleTextureList();
    ShowLoadingText("Loading Object Scripts");
    services.game.LoadTemplates();
    engine_log << "Quellmar SetUp Complete" << std::endl;

    ShowLoadingText("Loading QuellmarStartup.fus");
    RunStartScript(mainState);
    ShowLoadingText("Loading InterfaceData Hack");
    {
        LuaStackGuard guard(mainState);
        RestoreInterfaceData(mainState, *user_folder);
    }
    // From here the table is this run's own, so take-down may write it over the user's copy.
    core.interfaceDataRestored = true;
    services.ui.SyncInterfaceData(0, 0, false);
    // Loading comes last, when interface, templates and restored data are ready. A request that an
    // earlier step left in the core, such as one from the start script, is taken up here.
    LoadRequestedScenario(core, services);
}

} // namespace

int32_t Quellmar_SetUp(int32_t buildMode, HWND window, int32_t windowed, const char* scenario,
                       int32_t playIntro, int32_t editorMode) {
    // No exception may leave the exported function, as the caller learns of a failure from the
    // result 0 alone. What was already set up stays as it is until Quellmar_TakeDown.
    try {
        SetUpEngine(buildMode, window, windowed, scenario, playIntro, editorMode);
        return 1;
    } catch (const std::exception& failure) {
        ReportSetUpFailure(failure.what());
    } catch (...) {
        ReportSetUpFailure("an unknown failure");
    }
    return 0;
}

void Quellmar_TakeDown() {
    GuardExport("Quellmar_TakeDown", [] {
        EngineCoreState& core = *engine_core;
        const FrameServices services = EngineFrameServices();
        // The step thread is joined first, so that no simulation step runs while the things it
        // works on are taken apart.
        if (RunningFrameScenario()) RunningFrameScenario()->JoinStepThread();
        if (core.gameInterface) core.gameInterface->OnAppExit();
        // The scenario still exists at this point; it is destroyed a few steps further down.
        SavePendingGame();
        services.online.ShutdownOnline();
        ReleaseDeviceBindings();
        if (RunningFrameScenario()) {
            services.online.EndMultiplayerGame();
            RunningFrameScenario().reset();
        }
        core.gameInterface.reset();
        // The box holds the plain pointer lent in set-up, so it must give that up before the queue
        // is deleted.
        interface_request_box.Withdraw(core.interfaceRequests.get());
        core.interfaceRequests.reset();
        services.game.DestroyTemplateRegistry();
        ReleaseRallyFlagResources(core);
        services.device.TakeDownRendererModules();
        // The templates have given their uses back; the managers delete their resources next.
        RemoveScriptResourceSources();
        if (raster.exists() && Raster().device) RasterTakeDown();
        // The workers were lent before the raster was set up and so are returned after it is gone,
        // in the reverse order.
        ReturnRasterWorkers();
        core.rasterWorkers.reset();
        AudioTakeDown();
        core.cursorTexture = nullptr;
        // A set-up that ended before the restore holds no interface data: the user's copy stays.
        if (core.interfaceDataRestored && engine_main_state.exists() && *engine_main_state) {
            // Saving reads from the main state, so it has to happen before CloseEngineScriptApi.
            // The guard leaves the stack as it was found.
            LuaState& mainState = **engine_main_state;
            LuaStackGuard guard(mainState);
            SaveInterfaceData(mainState, *user_folder);
        }
        CPackManager::Clear();
        engine_log << "Pack Manager Destroyed" << std::endl;
        CloseEngineScriptApi();
        core.gameplayDatabase.reset();
        engine_log << "Lua Closed" << std::endl;
        if (engine_settings->shutDownSteamAtTakeDown) SteamAPI_Shutdown();
        core.window = nullptr;
        // The sinks are cleared last, since the steps above can still produce messages for the
        // log.
        RakNet::SetLogSink(nullptr);
        CPackManager::SetRefusalSink(nullptr);
        win32::SetMessageBoxSink(nullptr);
    });
}
