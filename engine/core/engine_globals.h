// The engine-wide objects, built in one fixed order at library load and destroyed in reverse.
#pragma once

#include "audio/audio_device.h"
#include "audio/sound_effect_manager.h"
#include "core/engine_core_state.h"
#include "core/engine_global.h"
#include "core/engine_log.h"
#include "path/walk_mesh_registry.h"

#include <mutex>
#include <random>
#include <string>

extern EngineGlobal<EngineCoreState> engine_core;
extern EngineGlobal<std::string> unit_script_folder;
// The path-map lock: guards the walk-mesh instances of every path map (placing, removing, picking).
extern EngineGlobal<std::recursive_mutex> path_mesh_registry_lock;
extern EngineGlobal<WalkMeshRegistries> walk_mesh_registries;
// The music lock: guards the music channels' queue, flags and volumes. Recursive, because the script
// music functions hold it around their calls into a manager that takes it itself.
extern EngineGlobal<std::recursive_mutex> music_lock;
extern EngineGlobal<AudioState> audio_state;
extern EngineGlobal<SoundEffectRegistry> sound_effect_registry;
extern EngineGlobal<std::mutex> script_error_lock;
// Engine-wide generator behind the script random functions; peers must draw the same sequence.
extern EngineGlobal<std::mt19937> script_random;

// Builds every engine global in order (rotating the logs in the working folder); called when the
// library loads, and by tests that need a whole engine. Tests of the raster back end build its state
// themselves (to make Direct3D fail, for example) and pass WithoutRaster.
enum class RasterGlobal { Build, WithoutRaster };
void LoadEngineGlobals(RasterGlobal rasterGlobal = RasterGlobal::Build);
// Destroys them in reverse order.
void UnloadEngineGlobals();
bool EngineGlobalsLoaded();
