// An engine core whose game interface is started from a start script the test writes, on the render
// thread, as the engine starts it; taken down with the fonts and textures its controls used.
#pragma once

#include "core/engine_core_state.h"
#include "core/frame_services.h"
#include "frame_doubles.h"
#include "interface/g_interface.h"
#include "raster/raster_fonts.h"
#include "raster/raster_state.h"
#include "raster/render_thread.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace test {

class InterfaceScriptFixture : public EngineCoreFixture {
protected:
    void TearDown() override {
        // The font cache goes after the interface whose controls hold its font, and the font's atlas
        // with the textures, which this core's take-down leaves to the raster's.
        engine_core->gameInterface.reset();
        RasterClearFontCache();
        Raster().textureManager.DeleteAll();
        RasterClearRenderThread();
        EngineCoreFixture::TearDown();
    }

    // Writes "Resource/Interface/GameMain.fus" and starts the interface from it; null, with a failure
    // added, when it did not start or its script reported an error.
    GInterface* StartInterface(const std::string& script) {
        std::filesystem::create_directories("Resource/Interface");
        std::ofstream("Resource/Interface/GameMain.fus") << script;
        // The interface starts on the render thread, where fonts are built.
        RasterSetRenderThread();
        engine_core->gameInterface = FrameInterface().CreateInterface("Resource/Interface/GameMain.fus", "");
        auto* ui = dynamic_cast<GInterface*>(engine_core->gameInterface.get());
        if (!ui) ADD_FAILURE() << "no interface";
        if (!engine_core->scriptErrors.empty()) {
            ADD_FAILURE() << engine_core->scriptErrors.front();
            return nullptr;
        }
        return ui;
    }
};

} // namespace test
