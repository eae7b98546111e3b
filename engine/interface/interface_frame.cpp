// The interface's timed events, its GUI's drawing, its loading frame and simulated key presses.
#include "interface/g_interface.h"

#include "raster/raster_device.h"
#include "raster/raster_draw.h"
#include "raster/raster_state.h"
#include "stx/math_vector.h"

void GInterface::UpdateTimedEvents(float frameSeconds) {
    // A list, so records that a call appends keep the walk's place valid and are reached in it.
    for (auto event = timedEvents.begin(); event != timedEvents.end();) {
        event->timeLeft -= frameSeconds;
        if (event->timeLeft > 0.0f) {
            ++event;
            continue;
        }
        {
            LuaStackGuard guard(*this);
            Push(event->function.Value());
            Push(event->data.Value());
            // A failure is reported by the script engine; the event goes all the same.
            CallFunctionNamed("GUITimedEvent", 1, 0);
        }
        event = timedEvents.erase(event);
    }
}

namespace {
std::array<float, 3> Floats(const SettingColor& colour) {
    return {colour.red, colour.green, colour.blue};
}
} // namespace

void GInterface::DrawGUI(const InterfacePlayerColours& playerColours) {
    if (!gui || !raster.exists() || !Raster().device) return;
    for (size_t player = 0; player < playerColours.size(); ++player)
        guiColours_[player] = Floats(playerColours[player]);
    const bool settings = engine_settings.exists();
    gui->Render(guiColours_,
                settings ? Floats(engine_settings->portraitAmbientColor) : std::array<float, 3>{},
                settings ? Floats(engine_settings->portraitSunColor) : std::array<float, 3>{});
}

void GInterface::DrawLoadingFrame() {
    if (!raster.exists() || !Raster().device) return;
    RasterClear(0, stx::math::vector4<float>{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f);
    RasterBeginScene();
    DrawGUI(InterfacePlayerColours{});
    RasterEndScene();
    RasterPresent();
}

void GInterface::SimulateKeyPress(const std::string& keyName) {
    RaiseKeyEvent("OnKeyPressed", static_cast<uint32_t>(hooks_->KeyCode(keyName)));
}
