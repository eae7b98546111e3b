// Shared start of the audio fuzz targets: a private working folder for the log, the engine globals and
// the audio device on the virtual sound card.
#pragma once

#include "audio/audio_device.h"
#include "core/engine_globals.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

inline bool SetUpAudioForFuzzing() {
    char pattern[] = "/tmp/qm-fuzz-audio-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder || chdir(folder) != 0) std::abort();
    LoadEngineGlobals(RasterGlobal::WithoutRaster);
    return AudioSetUp(reinterpret_cast<HWND>(uintptr_t{0x1000}), 2, 32.0f, 1600.0f, 6400.0f, 1.0f);
}
