// The one ordered list of engine globals; a new global is added here, at its place in the order.
#include "core/engine_globals.h"

#include "audio/audio_device.h"
#include "audio/music_manager.h"
#include "audio/music_script_functions.h"
#include "audio/sound_effect_manager.h"
#include "base/engine_log.h"
#include "base/engine_random.h"
#include "base/engine_settings.h"
#include "base/interface_request_box.h"
#include "bindings/script_world.h"
#include "core/engine_online_client.h"
#include "core/engine_script_api.h"
#include "core/enumeration_lists.h"
#include "core/frame_scenario_host.h"
#include "core/frame_services.h"
#include "core/script_database.h"
#include "creatures/creature_hooks.h"
#include "creatures/creature_unit_services.h"
#include "gui/gui_manager.h"
#include "map/g_unit_services.h"
#include "map/map_scenario_link.h"
#include "objects/g_template_registry.h"
#include "online/online_user_state.h"
#include "path/path_map_lock.h"
#include "path/walk_mesh_registry.h"
#include "raster/mesh_bounds_cache.h"
#include "raster/raster_state.h"
#include "raster/resource_file_system.h"
#include "raster/script_resource_fields.h"
#include "render/gfx_ground_cursors.h"
#include "render/gfx_scene_renderer.h"
#include "scenario/frame_scenario.h"
#include "scenario/scenario_scene_renderer.h"
#include "scenario/scenario_script_world.h"
#include "script/state.h"
#include "units/g_unit_world.h"
#include "units/unit_fog_view.h"
#include "units/unit_services.h"
#include "userdata/local_saved_data.h"
#include "userdata/server_value_cache.h"
#include "userdata/user_folder.h"

#include <iterator>

constinit EngineGlobal<EngineCoreState> engine_core;
constinit EngineGlobal<std::mutex> script_error_lock;

namespace {

// One global's creation and destruction.
struct GlobalStep {
    void (*create)();
    void (*destroy)();
};

// A global built with its default constructor.
template <auto& global> constexpr GlobalStep Plain() {
    return {[] { global.create(); }, [] { global.destroy(); }};
}

// A service slot filled with the implementation the folder above provides.
template <auto& service, class Implementation> constexpr GlobalStep Provided() {
    return {[] { service.create(std::make_shared<Implementation>()); }, [] { service.destroy(); }};
}

constinit RasterGlobal rasterChoice = RasterGlobal::Build;

// Built from the first entry down, destroyed from the last entry up.
constexpr GlobalStep steps[] = {
    Plain<path_mesh_registry_lock>(),
    Plain<walk_mesh_registries>(),
    // The slot holds the engine's template registry from set-up to take-down; when take-down never
    // ran, the registry goes only here, once the scenario's objects are gone and before the path
    // maps' walk meshes.
    Plain<template_registry>(),
    Plain<engine_core>(),
    Plain<running_scenario>(),
    // The request box belongs to the core state: nothing may reach it once that is gone.
    Plain<interface_request_box>(),
    Plain<engine_main_state>(),
    Plain<engine_settings>(),
    Plain<script_queries>(),
    Plain<enumeration_lists>(),
    Plain<music_lock>(),
    Plain<audio_state>(),
    Plain<sound_effect_registry>(),
    Plain<script_error_lock>(),
    {[] { script_random.create(5489u); }, [] { script_random.destroy(); }},
    Plain<engine_log_store>(),
    // After the log, which their failures are written to.
    Plain<user_folder>(),
    // Changes made after the last frame reach the file when it goes.
    {[] { local_saved_data_store.create(); },
     [] {
         local_saved_data_store->shutdown();
         local_saved_data_store.destroy();
     }},
    Plain<server_values>(),
    Plain<online_user_state>(),
    Provided<online_user_requests, EngineOnlineRequests>(),
    {[] { resource_file_system.create(MakePackFileSystem()); }, [] { resource_file_system.destroy(); }},
    // Before the raster state, whose mesh manager reads and writes it.
    Plain<mesh_bounds_cache>(),
    // After the log: a missing Direct3D is reported through it.
    {[] {
         if (rasterChoice == RasterGlobal::Build) RasterConstruct();
     },
     [] { RasterDestruct(); }},
    // After the raster state, whose managers the engine's sources read: when take-down never ran,
    // they go before the managers.
    Plain<script_mesh_source>(),
    Plain<script_animation_source>(),
    // The services the subsystems above provide to those below. The empty ones are the running
    // scenario's: it puts its own in place for its lifetime.
    Provided<script_world, GEngineScriptWorld>(),
    Plain<map_scenario_link>(),
    Provided<music_channel_source, RunningScenarioMusic>(),
    Provided<unit_services, GUnitServicesForCreatures>(),
    Plain<unit_world>(),
    Provided<fog_view, GFogViewForUnits>(),
    Provided<creature_hooks, GCreatureHooksForUnits>(),
    Provided<scene_renderer, GFXSceneRenderer>(),
    // The running interface's GUI manager and ground cursors, which the interface puts in place.
    Plain<gui_manager>(),
    Plain<ground_cursors>(),
    Provided<scenario_host, FrameScenarioHost>(),
    Provided<frame_game, FrameGame>(),
    Provided<frame_interface, FrameInterface>(),
    Provided<frame_online, EngineOnlineClient>(),
    Provided<frame_device, FrameDevice>(),
    // A main state still open (take-down never ran) is closed first, while everything it may use exists.
    {[] {}, [] { CloseEngineScriptApi(); }},
    // A scenario still running (take-down never ran) ends before that: its end writes into the main
    // state and hands back the services above.
    {[] {},
     [] {
         if (!running_scenario.exists() || !*running_scenario) return;
         (*running_scenario)->JoinStepThread();
         (*running_scenario).reset();
     }},
};

constinit bool loaded = false;

} // namespace

void LoadEngineGlobals(RasterGlobal rasterGlobal) {
    if (loaded) return;
    rasterChoice = rasterGlobal;
    for (const GlobalStep& step : steps)
        step.create();
    loaded = true;
}

void UnloadEngineGlobals() {
    if (!loaded) return;
    loaded = false;
    for (auto step = std::rbegin(steps); step != std::rend(steps); ++step)
        step->destroy();
}

bool EngineGlobalsLoaded() {
    return loaded;
}
