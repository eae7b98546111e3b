// The one ordered list of engine globals; a new global is added here, at its place in the order.
#include "core/engine_globals.h"

#include "core/engine_script_api.h"
#include "core/engine_settings.h"
#include "core/enumeration_lists.h"
#include "core/interface_request_box.h"
#include "core/key_names.h"
#include "core/script_database.h"
#include "objects/engine_template_registry.h"
#include "online/local_saved_data.h"
#include "online/online_user_state.h"
#include "online/server_value_cache.h"
#include "raster/mesh_bounds_cache.h"
#include "raster/raster_state.h"
#include "script/state.h"

constinit EngineGlobal<EngineCoreState> engine_core;
constinit EngineGlobal<QuellmarSetting> engine_settings;
constinit EngineGlobal<ScriptQueryTable> script_queries;
constinit EngineGlobal<EnumerationLists> enumeration_lists;
constinit EngineGlobal<std::deque<GMapObjectBase*>> objects_in_rect;
constinit EngineGlobal<KeyNameTable> key_name_table;
constinit EngineGlobal<std::string> unit_script_folder;
constinit EngineGlobal<std::recursive_mutex> path_mesh_registry_lock;
constinit EngineGlobal<WalkMeshRegistries> walk_mesh_registries;
constinit EngineGlobal<std::recursive_mutex> music_lock;
constinit EngineGlobal<AudioState> audio_state;
constinit EngineGlobal<SoundEffectRegistry> sound_effect_registry;
constinit EngineGlobal<std::mutex> script_error_lock;
constinit EngineGlobal<std::mt19937> script_random;
constinit EngineGlobal<local_saved_data> local_saved_data_store;
constinit EngineGlobal<server_value_cache> server_values;
constinit EngineGlobal<OnlineUserState> online_user_state;

namespace {
constinit EngineGlobal<lout> logStorage;
} // namespace

constinit lout& engine_log = logStorage.get();

namespace {
constinit bool loaded = false;
}

void LoadEngineGlobals(RasterGlobal rasterGlobal) {
    if (loaded) return;
    unit_script_folder.create("Resource\\Unit\\");
    path_mesh_registry_lock.create();
    walk_mesh_registries.create();
    engine_core.create();
    engine_main_state.create();
    engine_settings.create();
    script_queries.create();
    enumeration_lists.create();
    objects_in_rect.create();
    music_lock.create();
    audio_state.create();
    sound_effect_registry.create();
    script_error_lock.create();
    script_random.create(5489u);
    logStorage.create();
    // After the log, which their failures are written to.
    local_saved_data_store.create();
    server_values.create();
    online_user_state.create();
    key_name_table.create(BuildKeyNameTable());
    // Before the raster state, whose mesh manager reads and writes it.
    mesh_bounds_cache.create();
    // After the log: a missing Direct3D is reported through it.
    if (rasterGlobal == RasterGlobal::Build) RasterConstruct();
    loaded = true;
}

void UnloadEngineGlobals() {
    if (!loaded) return;
    loaded = false;
    // A main state still open (take-down never ran) is closed while everything it may use exists.
    CloseEngineScriptApi();
    RasterDestruct();
    mesh_bounds_cache.destroy();
    key_name_table.destroy();
    online_user_state.destroy();
    server_values.destroy();
    // Changes made after the last frame reach the file here.
    local_saved_data_store->shutdown();
    local_saved_data_store.destroy();
    logStorage.destroy();
    script_random.destroy();
    script_error_lock.destroy();
    sound_effect_registry.destroy();
    audio_state.destroy();
    music_lock.destroy();
    objects_in_rect.destroy();
    enumeration_lists.destroy();
    script_queries.destroy();
    engine_settings.destroy();
    engine_main_state.destroy();
    // The request box belongs to the core state: nothing may reach it once that is gone.
    SetInterfaceRequestBox(nullptr);
    engine_core.destroy();
    // Take-down destroys it; when take-down never ran, only now that the scenario's objects are gone.
    DestroyEngineTemplateRegistry();
    walk_mesh_registries.destroy();
    path_mesh_registry_lock.destroy();
    unit_script_folder.destroy();
}

bool EngineGlobalsLoaded() {
    return loaded;
}
