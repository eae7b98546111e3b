// A fresh engine state over a reset virtual sound card for each audio test, with WAV and OGG writers.
#pragma once

#include "audio/audio_device.h"
#include "core/engine_globals.h"
#include "dsound/dsound.h"
#include "dsound/dsound_virtual_device.h"
#include "support/log_lines.h"
#include "support/temp_folder.h"
#include "support/wav_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test {

inline HWND AudioTestWindow() {
    return reinterpret_cast<HWND>(uintptr_t{0x2000});
}

// Writes bytes under an engine path ("Sound/boom.wav"), making its folders.
inline void WriteResource(const std::string& path, const std::string& bytes) {
    const std::filesystem::path file(path);
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    WriteFile(file, bytes);
}

class AudioFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dsound::ResetVirtualDevice(22050, 22050 * 4);
        LoadEngineGlobals(RasterGlobal::WithoutRaster);
    }
    void TearDown() override {
        AudioTakeDown();
        UnloadEngineGlobals();
        dsound::ResetVirtualDevice();
    }
    // The audio device as engine set-up makes it: 6 voices per effect, the default listener settings.
    bool SetUpAudio(int32_t maxEffectPlays = 6) {
        return AudioSetUp(AudioTestWindow(), maxEffectPlays, 32.0f, 1600.0f, 6400.0f, 1.0f);
    }
    void SetFaults(void (*change)(dsound::VirtualDeviceFaults&)) {
        dsound::VirtualDeviceFaults faults;
        change(faults);
        dsound::SetVirtualDeviceFaults(faults);
    }

private:
    ScopedTempFolder folder_;
};

} // namespace test
