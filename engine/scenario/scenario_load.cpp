// Loading a stored scenario or saved game into a new GScenario: finding it by name, reading its maps
// and fog into its map list, running its script members, and the initialisation after the members.
#include "scenario/g_scenario.h"

#include "audio/scenario_music.h"
#include "audio/sound_effect_manager.h"
#include "base/engine_log.h"
#include "base/engine_settings.h"
#include "map/g_ai_map.h"
#include "map/g_ai_map_script.h"
#include "map/map_bin.h"
#include "objects/creation_switch.h"
#include "path/gpathmap.h"
#include "raster/raster_state.h"
#include "scenario/frame_scenario.h"
#include "scenario/scenario_archive.h"
#include "scenario/scenario_host.h"
#include "scenario/scenario_load_budget.h"
#include "scenario/scenario_loading.h"
#include "scenario/scenario_members.h"
#include "scenario/scenario_names.h"
#include "scenario/scenario_resume_state.h"
#include "scenario/scenario_save_file.h"
#include "scenario/scenario_script_files.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/exceptions.h"
#include "stx/host_path.h"
#include "stx/pack_manager.h"
#include "userdata/user_folder.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

namespace {

constexpr uint32_t MaxScenarioMaps = 1000;

std::atomic<bool> loadFinished{true};
bool creationDisabled = false;
std::chrono::milliseconds openFailurePause{3000};

void Log(const std::string& line) {
    RunLoggingSafely([&] { engine_log << line << std::endl; });
}

void ShowLoadingText(const std::string& text) {
    if (ScenarioHost* host = scenario_host.get()) host->ShowLoadingText(text);
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

void SetGlobal(LuaState& state, const char* name, LuaValue value) {
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), value);
}

int DisableCreation(LuaState*) {
    creationDisabled = true;
    return 0;
}

// The copy nothing reads back, replaced whole through a temporary file; a folder is not copied.
void CopyToRunningScenario(const std::string& path) {
    std::error_code failed;
    const std::string source = stx::host_path(path);
    if (!std::filesystem::is_regular_file(source, failed)) return;
    const std::string target = stx::host_path("RunningScenario.dat");
    const std::string temporary = target + ".tmp";
    if (std::filesystem::copy_file(source, temporary, std::filesystem::copy_options::overwrite_existing,
                                   failed))
        std::filesystem::rename(temporary, target, failed);
    if (failed) std::filesystem::remove(temporary, failed);
}

void SetResourceLoadingDeferred(bool deferred) {
    if (raster.exists()) {
        Raster().meshManager.SetDeferred(deferred);
        Raster().textureManager.SetDeferred(deferred);
        Raster().animationManager.SetDeferred(deferred);
    }
    if (sound_effect_registry.exists()) GSoundEffectManager::SetDeferred(deferred);
}

// Loading defers the resource managers while the object scripts ask for meshes, textures,
// animations and sounds, and loads them all at once afterwards; a load that ends early leaves them
// loading at once again, without loading what the scenario it gives up asked for.
class DeferredResourceLoading {
public:
    DeferredResourceLoading() { SetResourceLoadingDeferred(true); }
    ~DeferredResourceLoading() {
        if (!flushed_) SetResourceLoadingDeferred(false);
    }
    DeferredResourceLoading(const DeferredResourceLoading&) = delete;
    DeferredResourceLoading& operator=(const DeferredResourceLoading&) = delete;

    void Flush() {
        flushed_ = true;
        if (raster.exists()) {
            Raster().animationManager.Flush();
            Raster().meshManager.Flush();
            Raster().textureManager.Flush();
        }
        if (sound_effect_registry.exists()) GSoundEffectManager::Flush();
    }

private:
    bool flushed_ = false;
};

// The loader's switches for the object scripts, undone however the load ends.
class ObjectScriptMode {
public:
    ObjectScriptMode() : creation_(false) { SetScriptLoadInProgress(true); }
    ~ObjectScriptMode() { SetScriptLoadInProgress(false); }
    ObjectScriptMode(const ObjectScriptMode&) = delete;
    ObjectScriptMode& operator=(const ObjectScriptMode&) = delete;

private:
    ScopedCreationSwitch creation_;
};

// With unit AI or the collision-map drawing on, the queued whole-map change is applied at once
// (footprints and walk meshes stamped); otherwise only the block bounds are made.
bool RefreshPathMapsAtLoad() {
    return engine_settings.exists() &&
           (engine_settings->unitAIEnabled || engine_settings->collisionMapLevelToDraw >= 0);
}

void SetMapGlobal(LuaState& state, const char* name, GAIMap* map) {
    LuaStackGuard guard(state);
    LuaPushMap(state, map);
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), state.ValueAt(-1));
}

} // namespace

bool ScenarioLoadFinished() {
    return loadFinished.load();
}

void SetScenarioOpenFailurePause(std::chrono::milliseconds pause) {
    openFailurePause = pause;
}

std::string FindScenarioPath(const std::string& scenarioName) {
    std::error_code ignored;
    if (scenarioName.find(".twkscn") != std::string::npos && IsContainedName(scenarioName) &&
        (std::filesystem::exists(stx::host_path(scenarioName), ignored) ||
         CPackManager::FolderExists(scenarioName)))
        return scenarioName;
    if (scenarioName.find(".twksav") != std::string::npos && IsSavedGameName(scenarioName) &&
        user_folder.exists()) {
        const std::string path = *user_folder + "\\" + scenarioName;
        if (std::filesystem::exists(stx::host_path(path), ignored)) return path;
        // A save stopped before its archive took the name leaves the previous one as the backup.
        const std::string backup = SaveBackupName(path);
        if (std::filesystem::is_regular_file(stx::host_path(backup), ignored)) return backup;
    }
    return "";
}

std::string ScenarioNameWithExtension(const std::string& scenarioName) {
    if (scenarioName.find(".twkscn") != std::string::npos ||
        scenarioName.find(".twksav") != std::string::npos)
        return scenarioName;
    for (const char* extension : {".twkscn", ".twksav"})
        if (!FindScenarioPath(scenarioName + extension).empty()) return scenarioName + extension;
    return scenarioName;
}

namespace {

// A load given up over its budget; the refusal is logged where it is raised.
struct LoadRefused {};

// One load of an archive into a fresh scenario; its steps in the order they run.
class ScenarioLoader {
public:
    ScenarioLoader(GScenario& scenario, GScenarioArchive& archive, ScenarioLoadBudget& budget)
        : scenario_(scenario), maps_(scenario.Maps()), state_(scenario.MainState()), archive_(archive),
          budget_(budget), name_(scenario.FileName()) {}

    // False when the archive has no readable first map or the load ran over its budget.
    bool Load(const std::string& path);

private:
    bool LoadSteps(const std::string& path);
    void LoadMaps();
    // Raises LoadRefused once the load's time is spent.
    void RequireTime(const std::string& running);
    // Runs one member; past the time budget, before or after, the load is given up.
    void RunMember(const std::string& text, const std::string& memberName);
    void LoadFog(GAIMap& map);
    void RunMapMembers(GAIMap& map);
    void InitializeAfterLoad(bool creationEnabled);

    GScenario& scenario_;
    ScenarioMaps& maps_;
    LuaState& state_;
    GScenarioArchive& archive_;
    ScenarioLoadBudget& budget_;
    const std::string& name_;
};

bool ScenarioLoader::Load(const std::string& path) {
    try {
        return LoadSteps(path);
    } catch (const LoadRefused&) {
        return false;
    }
}

void ScenarioLoader::RequireTime(const std::string& running) {
    if (!budget_.TimeLeft(running)) throw LoadRefused{};
}

void ScenarioLoader::RunMember(const std::string& text, const std::string& memberName) {
    RequireTime(memberName);
    RunMemberScript(state_, text, memberName);
    RequireTime(memberName);
}

bool ScenarioLoader::LoadSteps(const std::string& path) {
    ShowLoadingText("Copying Scenario to RunningScenario");
    CopyToRunningScenario(path);
    LoadMaps();
    if (maps_.Count() == 0) {
        Log("Scenario " + Quoted(path) + " has no readable " + Quoted(MapBinMemberName(0)));
        return false;
    }

    Log("Scenario Maps Loaded");
    maps_.SetCurrent(maps_.At(0));
    SetMapGlobal(state_, "Map1", maps_.At(0));
    SetMapGlobal(state_, "Map2", maps_.Count() > 1 ? maps_.At(1) : nullptr);
    maps_.PublishMapList();

    // Members are scripts from outside: an #include in them may only reach the resource tree.
    ScopedContainedIncludes includes(state_);
    std::optional<DeferredResourceLoading> resources;
    {
        ShowLoadingText("Loading Scenario " + path + " Running ScenarioProperties.txt");
        ObjectScriptMode objectScripts;
        creationDisabled = false;
        std::string text;
        if (archive_.ReadMember(ScenarioPropertiesMember, text)) {
            RequireTime(ScenarioPropertiesMember);
            state_.RegisterGlobalFunction("DisableCreation", &DisableCreation);
            RunMemberScript(state_, text, ScenarioPropertiesMember);
            Log("Scenario Subfile Loaded " + Quoted(ScenarioPropertiesMember));
            SetGlobal(state_, "DisableCreation", LuaValue{});
            RequireTime(ScenarioPropertiesMember);
        }

        ShowLoadingText("Loading Scenario " + path + " Running MapObject*.txt");
        resources.emplace();
        // By index, holding each map: a member script may add maps to the list.
        for (size_t i = 0; i < maps_.Count(); ++i) {
            const std::shared_ptr<GAIMap> map = maps_.List()[i];
            RunMapMembers(*map);
        }
    }
    resources->Flush();

    ShowLoadingText("Loading Scenario " + path + " Running Battalions.txt");
    std::string text;
    if (archive_.ReadMember(BattalionsMember, text)) {
        RunMember(text, BattalionsMember);
        Log("Scenario Subfile Loaded " + Quoted(BattalionsMember));
    }

    ShowLoadingText("Loading Scenario " + path + " Running LevelScript.txt");
    std::string levelScript;
    if (!archive_.ReadMember(LevelScriptMember, levelScript))
        Log("Scenario Load Error Couldn't open MapScript.txt");
    scenario_.Source().levelScript = std::move(levelScript);
    if (engine_settings->triggerScriptsEnabled) {
        RequireTime(LevelScriptMember);
        scenario_.Triggers().RunMapScript(scenario_.Source().levelScript);
        RequireTime(LevelScriptMember);
    }
    Log("Scenario Trigger Script Loaded");

    InitializeAfterLoad(!creationDisabled);
    // Last, so that nothing the load ran draws from the restored generators.
    if (archive_.ReadMember(ResumeStateMember, text) && !RestoreResumeState(scenario_, text))
        Log("Scenario member " + Quoted(ResumeStateMember) + " refused: it does not parse");
    return true;
}

void ScenarioLoader::LoadMaps() {
    for (uint32_t i = 0; i < MaxScenarioMaps; ++i) {
        ShowLoadingText("Loading Scenario " + name_ + " Map " + std::to_string(i));
        const std::string memberName = MapBinMemberName(i);
        std::shared_ptr<stx::abstract_reader> member = archive_.OpenMember(memberName);
        if (!member) return;
        RequireTime(memberName);
        GAIMap* map = nullptr;
        try {
            // The header alone first: the map's cost is known, and refused, before any of it is made.
            const MapBinHeader header = ReadMapBinHeader(*member, memberName);
            if (!budget_.ReserveMap(memberName, header.width, header.height)) throw LoadRefused{};
            // One member of an archive is open at a time.
            member.reset();
            member = archive_.OpenMember(memberName);
            if (!member) return;
            map = &maps_.AddLoaded(GAIMap::CreateFromStream(maps_.MakeMapContext(), i, std::move(member)));
        } catch (const stx::critical_exception& fault) {
            Log("Scenario " + Quoted(name_) + ": " + fault.what());
            return;
        } catch (const stx::abstract_reader::past_end_exception&) {
            Log("Scenario " + Quoted(name_) + ": " + Quoted(memberName) + " ends early");
            return;
        }
        if (!archive_.IsFolder()) LoadFog(*map);
        Log("MapBin " + std::to_string(i) + " Loaded");
    }
}

void ScenarioLoader::LoadFog(GAIMap& map) {
    const auto& sections = map.FogSections();
    for (uint32_t j = 0; j < sections.size(); ++j) {
        const std::string memberName = FogMemberName(map.Index(), j);
        if (!archive_.HasMember(memberName)) continue;
        ShowLoadingText("Loading Scenario " + name_ + " Map " + std::to_string(map.Index()) + " Fog of War");
        std::shared_ptr<stx::abstract_reader> member = archive_.OpenMember(memberName);
        std::string fault = "cannot be read";
        try {
            if (member && sections[j]->ReadFromStream(*member, fault)) continue;
        } catch (const stx::critical_exception& failure) {
            fault = failure.what();
        } catch (const stx::abstract_reader::past_end_exception&) {
            fault = "ends early";
        }
        Log("Scenario fog member " + Quoted(memberName) + " refused: " + fault);
    }
}

void ScenarioLoader::RunMapMembers(GAIMap& map) {
    const uint32_t i = map.Index();
    SetMapGlobal(state_, "CurMap", &map);
    std::string text;
    const std::string whole = MapObjectMemberName(i);
    if (archive_.ReadMember(whole, text)) {
        RunMember(text, whole);
        Log("Scenario Subfile Loaded " + Quoted(whole));
        return;
    }
    const std::string properties = MapPropertiesMemberName(i);
    if (archive_.ReadMember(properties, text)) {
        RunMember(text, properties);
        Log("Scenario Subfile Loaded " + Quoted(properties));
    } else {
        Log("Scenario Subfile Not Found " + Quoted(properties));
    }
    for (uint32_t y = 0; y < map.CellsDown(); ++y)
        for (uint32_t x = 0; x < map.CellsAcross(); ++x) {
            const std::string cell = MapObjectCellMemberName(i, x, y);
            if (archive_.ReadMember(cell, text))
                RunMember(text, cell);
            else
                Log("Scenario Subfile Not Found " + Quoted(cell));
        }
}

void ScenarioLoader::InitializeAfterLoad(bool creationEnabled) {
    ShowLoadingText("Loading Scenario " + name_ + " Calculating Bounds");
    for (const auto& map : maps_.List())
        for (uint32_t cell = 0; cell < map->Cells().size(); ++cell)
            map->CellByIndex(cell).UpdateBounds();

    ShowLoadingText("Loading Scenario " + name_ + " Doing Creation Follow Up");
    SetGlobal(state_, "ScenarioInitializing", LuaValue::Boolean(true));
    for (size_t i = 0; i < maps_.Count(); ++i) {
        const std::shared_ptr<GAIMap> map = maps_.List()[i];
        map->ObjectQueues().RunPendingCreations(*map, creationEnabled, !creationEnabled);
    }
    RequireTime("creation follow-up");
    Log("Scenario AI Bounding Infomation generated");

    for (const auto& map : maps_.List()) {
        ShowLoadingText("Loading Scenario " + name_ + " Map " + std::to_string(map->Index()) +
                        " Doing Path Map Generation");
        gpathmap& pathMap = *map->PathMap();
        pathMap.update_area(GPathMapChange(0.0f, 0.0f, map->WorldWidth(), map->WorldHeight()));
        if (RefreshPathMapsAtLoad())
            map->UpdatePathMap(false);
        else
            pathMap.update_block_bounds(0, 0, pathMap.width(), pathMap.height());
        map->RefreshAllCells();
    }
    Log("Scenario PathMaps Generated");
    Log("Scenario Loaded");
    scenario_.SwapSceneBuffers();
}

} // namespace

bool LoadScenario(GScenario& scenario, const std::string& path, const std::string& loadingMusic) {
    scenario.Source().fileName = path;
    GScenarioArchive archive(path);
    if (!archive.IsOpen()) {
        ShowLoadingText("Couldn't Open Scenario " + path);
        std::this_thread::sleep_for(openFailurePause);
        Log("Couldn't OpenFile Scenario" + Quoted(path));
        return false;
    }
    loadFinished = false;
    // However the load ends, the flag is set again and the pump thread is joined before returning.
    struct FinishLoad {
        GScenario& scenario;
        ~FinishLoad() {
            loadFinished = true;
            scenario.Music().EndLoading();
        }
    } finishLoad{scenario};
    scenario.Music().BeginLoading(loadingMusic);
    ScenarioLoadBudget budget(path, *scenario.MainState().global);
    return ScenarioLoader(scenario, archive, budget).Load(path);
}
