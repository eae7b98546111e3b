// Quellmar_EnableMapCircleCursor .. Quellmar_DisableMapRectCursor: the editor's ground cursors, which
// the interface keeps under its cursor lock.
#include "base/export_guard.h"
#include "core/engine_core_state.h"
#include "core/engine_globals.h"
#include "interface/g_interface.h"
#include "quellmar_api.h"

namespace {

// Passes the editor's cursor calls on to the game interface. Each export hands its name and a
// small body to this helper, which runs the body under the export guard and only when the engine
// core exists and its interface is a GInterface. Otherwise the call does nothing and the host is
// not told.
template <class Body> void WithInterface(const char* exportName, Body&& body) {
    GuardExport(exportName, [&] {
        if (!engine_core.exists()) return;
        // The cast gives null both for an absent interface and for one of another type.
        if (auto* ui = dynamic_cast<GInterface*>(engine_core->gameInterface.get())) body(*ui);
    });
}

} // namespace

// Any nonzero flag counts as true.
void Quellmar_EnableMapCircleCursor(float x, float y, float radius, int32_t flag) {
    WithInterface("Quellmar_EnableMapCircleCursor",
                  [&](GInterface& ui) { ui.EnableMapCircleCursor(x, y, radius, flag != 0); });
}

void Quellmar_DisableMapCircleCursor() {
    WithInterface("Quellmar_DisableMapCircleCursor", [](GInterface& ui) { ui.DisableMapCircleCursor(); });
}

void Quellmar_EnableMapRectCursor(float a, float b, float c, float d, int32_t flag) {
    WithInterface("Quellmar_EnableMapRectCursor",
                  [&](GInterface& ui) { ui.EnableMapRectCursor(a, b, c, d, flag != 0); });
}

void Quellmar_DisableMapRectCursor() {
    WithInterface("Quellmar_DisableMapRectCursor", [](GInterface& ui) { ui.DisableMapRectCursor(); });
}
