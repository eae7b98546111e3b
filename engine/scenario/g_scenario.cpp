// A scenario's construction and take-down, its IDs and its script globals.
#include "scenario/g_scenario.h"

#include "audio/music_manager.h"
#include "audio/scenario_music.h"
#include "base/engine_log.h"
#include "base/engine_random.h"
#include "base/engine_settings.h"
#include "base/script_file_read.h"
#include "bindings/script_binding_helpers.h"
#include "map/g_ai_map.h"
#include "objects/g_map_object_base.h"
#include "objects/g_template_registry.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "raster/texture_manager.h"
#include "scenario/frame_scenario.h"
#include "scenario/player_script.h"
#include "scenario/scenario_host.h"
#include "scenario/scenario_map_list.h"
#include "scenario/scenario_saving.h"
#include "script/error.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "stx/host_path.h"
#include "stx/number_cast.h"

#include <cstdio>
#include <fstream>

namespace {

// Builds the running game, takes it apart once, and hands out object IDs. The constructor runs the
// start script, then seeds the shared generator, opens the logs, creates the player slots and
// fills the script globals. TakeDown ends the step first and then releases things in a fixed
// order; the destructor calls it too, and a flag makes the second call do nothing. The script
// functions at the end look up the running scenario and overwrite its ID counters with a number
// given as four bytes.
const char* const PlayerNames[PlayerCount] = {"Gaia",     "Player01", "Player02", "Player03", "Player04",
                                              "Player05", "Player06", "Player07", "Player08"};

// A slot with no entry in the settings table gets a default-constructed colour, not an error.
SettingColor ColourOf(const PlayerColorTable& table, uint32_t slot) {
    const auto found = table.find(static_cast<int32_t>(slot));
    return found == table.end() ? SettingColor{} : found->second;
}

// Null means the log is off. An existing file is emptied, so each scenario starts its logs afresh.
// A file that can't be opened still gives a non-null stream in a failed state, so a writer has to
// test the stream as well as the pointer, as NextObjectID does.
std::shared_ptr<std::ofstream> OpenLog(bool wanted, const char* fileName) {
    if (!wanted) return nullptr;
    return std::make_shared<std::ofstream>(stx::host_path(fileName), std::ios::binary | std::ios::trunc);
}

// With empty false the global is overwritten with a default LuaValue, so this name no longer keeps
// the old table reachable.
void SetGlobalTable(LuaState& state, const char* globalName, bool empty) {
    const LuaValue key = LuaValue::String(state.global->NewStringFromText(globalName));
    state.Globals().Set(key, empty ? LuaValue::Table(state.global->NewTable().index) : LuaValue{});
}

// The pointer is taken by reference and nulled on every path, so a second call releases nothing.
// When the raster is already gone there is no manager to give the use back to, and the pointer is
// just dropped.
void ReleaseMiniMapTexture(GTexture*& texture) {
    if (texture && raster.exists()) {
        CTextureManager& textures = Raster().textureManager;
        std::lock_guard<std::recursive_mutex> guard(textures.Lock());
        textures.Release(texture);
    }
    texture = nullptr;
}

} // namespace

// Members are built in the order the header declares them, not the order written here.
// objectIndex_ must stay declared ahead of maps_, which is given a reference to it.
GScenario::GScenario(uint32_t localPlayerIndex, uint32_t seed, LuaState& mainState)
    : state_(mainState), triggers_(&mainState), objectIndex_(this), maps_(*this, objectIndex_, mainState),
      step_(*this, mainState), music_(std::make_unique<ScenarioMusic>(*music_lock)) {
    const QuellmarSetting& settings = *engine_settings;
    view_.fogOfWar = settings.fogOfWarEnabled;
    // Set before the start script runs below, so that script already runs under this limit.
    state_.executionTimeLimit = ScenarioStartTimeLimit;

    std::string startScript;
    std::string failure;
    const ScriptFileRead read =
        ReadScriptFile(ScenarioStartupScript, ScriptFileSource::DiskOrPack, startScript, failure);
    if (read == ScriptFileRead::Missing) {
        RunLoggingSafely([] {
            engine_log << "Couldn't open scenario start script \"" << ScenarioStartupScript << "\""
                       << std::endl;
        });
    } else if (read == ScriptFileRead::Refused) {
        // Only the failure text is reported; no script runs, and construction goes on as it does
        // for a missing file.
        LuaSendToErrorHook(failure);
    } else {
        // An error is reported like every script error; construction goes on.
        state_.DoString(startScript.c_str(), ScenarioStartupScript);
    }
    if (ScenarioHost* host = scenario_host.get()) host->RestartStepClock();
    // Seeding comes after the start script, so draws that script made from this generator cannot
    // shift the sequence the game gets from the seed.
    if (script_random.exists()) script_random->seed(seed);

    randomLog_ = OpenLog(settings.logScriptRandom, "random_log.txt");
    projectileLog_ = OpenLog(settings.logProjectiles, "projectile_log.txt");
    creationLog_ = OpenLog(settings.logMapObjectCreation, "map_object_creation_log.txt");

    for (uint32_t slot = 0; slot < PlayerCount; ++slot) {
        players_[slot] =
            std::make_shared<GPlayer>(this, PlayerNames[slot], ColourOf(settings.playerColors, slot),
                                      ColourOf(settings.playerMiniMapColors, slot), slot);
        if (slot == 0) players_[0]->relations.fill(GPlayerRelation::Neutral);
    }
    // An index past the last slot falls back to slot 1, not to Gaia in slot 0: with nine slots, 8
    // is kept and 9 becomes 1.
    localPlayer_ = players_[localPlayerIndex < PlayerCount ? localPlayerIndex : 1].get();

    state_.Globals().Set(LuaValue::String(state_.global->NewStringFromText("LocalPlayerIndex")),
                         LuaValue::Number(1));
    // Done after the start script, so whatever it stored under Objects or Saved is replaced by a
    // new table.
    SetGlobalTable(state_, "Objects", true);
    SetGlobalTable(state_, "Saved", true);
}

GScenario::~GScenario() {
    TakeDown();
}

// The order matters. The step is ended before anything is released, because its worker uses the
// game state while it runs. Selections and groups are emptied before the maps delete their
// objects, since their entries hold plain pointers to units and battalions.
void GScenario::TakeDown() {
    if (takenDown_) return;
    takenDown_ = true;
    EndStep();
    sounds_.Clear();
    ReleaseMiniMapTexture(minimapTexture_);
    SetGlobalTable(state_, "Objects", false);
    if (engine_settings.exists() && engine_settings->triggerScriptsEnabled) triggers_.Clear();
    for (const auto& player : players_) {
        player->ClearSelection();
        player->ClearNumberedGroups();
    }
    // Each map deletes its objects, which take themselves out of the index.
    maps_.Clear();
    // Templates count their objects per scenario; the next scenario starts from zero.
    if (GTemplateRegistry* registry = ActiveTemplateRegistry()) registry->ResetTemplates();
    RevokeScriptValues();
}

std::ostream* GScenario::ProjectileLog() {
    return projectileLog_.get();
}

bool GScenario::HidesInFog(const GAIMap& map, float x, float y) const {
    return view_.fogOfWar && !view_.cinematic && map.IsFogged(x, y);
}

void GScenario::CreateNew(const std::string& scenarioName, uint32_t width, uint32_t height) {
    source_.fileName = scenarioName;
    maps_.CreateFirst(scenarioName, width, height);
    if (engine_settings->triggerScriptsEnabled) triggers_.RunMapScript("");
    RunLoggingSafely([] { engine_log << "NewMapCreated" << std::endl; });
}

// The pointer refers to a member of the scenario: it is valid only as long as the scenario is, and
// later colour changes show up only after another call.
const std::array<SettingColor, PlayerCount>* GScenario::GatherPlayerColors() {
    for (uint32_t slot = 0; slot < PlayerCount; ++slot)
        playerColors_[slot] = players_[slot]->colour;
    return &playerColors_;
}

// An ID of 0 in the view means there is no cursor object, so an object whose own ID is 0 does not
// match.
bool GScenario::IsCursorObject(const GMapObjectBase& object) const {
    return view_.cursorObjectID != 0 && object.ID == view_.cursorObjectID;
}

void GScenario::Save(const std::string& path, bool savedGame) {
    SaveScenario(*this, source_.levelScript, savedGame, path);
}

void GScenario::RevokeScriptValues() {
    maps_.RevokeScriptValues();
    for (const auto& player : players_)
        if (player) RevokePlayerScriptValues(state_, *player);
}

std::ostream* GScenario::RandomLog() const {
    return randomLog_.get();
}

// The logged number is the one returned: with the counter at 41, the line starts with 41, the
// caller gets 41 and the next call gives 42. Each line is flushed, so the log is current even if
// the program stops abruptly.
uint32_t GScenario::NextObjectID(const std::string& text) {
    if (creationLog_ && *creationLog_)
        *creationLog_ << idCounters_.nextObject << ' ' << text << '\n' << std::flush;
    return idCounters_.nextObject++;
}

GScenario* RunningScenario() {
    if (!running_scenario.exists()) return nullptr;
    return dynamic_cast<GScenario*>(RunningFrameScenario().get());
}

namespace {

// b0 + b1 * 2^8 + b2 * 2^16 + b3 * 2^24 in 32-bit arithmetic, each number truncated toward zero
// (saturated, so NaN and huge numbers cannot reach an undefined cast).
uint32_t IdFromBytes(LuaState& state) {
    state.CheckArgCount(4, 4);
    uint32_t id = 0;
    for (int argument = 1; argument <= 4; ++argument) {
        const int64_t byte = stx::saturate_cast<int64_t>(LuaCheckNumber(state, argument - 1, argument));
        // The bytes are added, not masked: 1, 2, 0, 0 gives 1 + 2 * 256 = 513, and 256, 0, 0, 0
        // gives 256, the same as 0, 1, 0, 0. A first argument of -1 with three zeros wraps to
        // 4294967295.
        id += static_cast<uint32_t>(byte) << (8 * (argument - 1));
    }
    return id;
}

// The arguments are read before the scenario is looked up, so they are checked even when none is
// running; the number is then dropped. Returning 0 tells the script that there are no results.
int SetObjectIDCurrentIndex(LuaState* state) {
    const uint32_t id = IdFromBytes(*state);
    if (GScenario* scenario = RunningScenario()) scenario->IDCounters().nextObject = id;
    return 0;
}

int SetFormationIDCurrentIndex(LuaState* state) {
    const uint32_t id = IdFromBytes(*state);
    if (GScenario* scenario = RunningScenario()) scenario->IDCounters().nextFormation = id;
    return 0;
}

// Checks its four arguments like the two functions above, but changes no counter.
int SetBattalionIDCurrentIndex(LuaState* state) {
    IdFromBytes(*state);
    return 0;
}

} // namespace

void LuaSetUp_Scenario(LuaState& state) {
    RegisterMapListClass(state);
    state.RegisterGlobalFunction("SetObjectIDCurrentIndex", &SetObjectIDCurrentIndex);
    state.RegisterGlobalFunction("SetFormationIDCurrentIndex", &SetFormationIDCurrentIndex);
    state.RegisterGlobalFunction("SetBattalionIDCurrentIndex", &SetBattalionIDCurrentIndex);
}
