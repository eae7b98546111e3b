// Where the raster life cycle calls into the modules built on the device (built-ins, particles,
// fonts, display set-up). Each module fills its entry at its own set-up; an empty entry is skipped.
#pragma once

struct RasterModuleHooks {
    // Display set-up's reaction to a new back-buffer size, called after every successful reset.
    void (*onResolutionChanged)() = nullptr;
    void (*createBuiltIns)() = nullptr;
    void (*releaseBuiltIns)() = nullptr;
    void (*createParticleBatch)() = nullptr;
    void (*releaseParticleBatch)() = nullptr;
    void (*clearFontCache)() = nullptr;
};

RasterModuleHooks& RasterHooks();

// Calls a hook when it is installed.
inline void RasterCallHook(void (*hook)()) {
    if (hook) hook();
}
