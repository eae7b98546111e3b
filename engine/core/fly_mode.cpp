// The free-flying camera's one switch.
#include "core/fly_mode.h"

#include "core/engine_globals.h"
#include "map/g_ai_map.h"
#include "raster/raster_draw.h"
#include "raster/raster_state.h"
#include "scenario/g_scenario.h"

void SwitchFlyMode(GScenario& scenario, bool on) {
    // This is a reference, so the last line writes the engine's own flag. Until then it holds the
    // old state, which the branches compare with the wanted one; asking for the state already set
    // changes nothing on the camera.
    bool& flyMode = engine_core->flyMode;
    if (on && !flyMode) {
        scenario.View().flyingCamera = true;
        if (!scenario.IsCinematic()) {
            scenario.View().cinematic = true;
            if (GAIMap* map = scenario.Maps().Current()) map->BeginCinematic();
        }
        if (raster.exists() && Raster().device) RasterShowCursor(true);
    } else if (!on && flyMode) {
        scenario.View().flyingCamera = false;
        scenario.View().cinematic = false;
    }
    flyMode = on;
}
