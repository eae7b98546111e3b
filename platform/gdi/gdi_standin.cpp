// The stand-in's own controls: the system font folder, the fallback family, the object count and
// whether FreeType is open.
#include "gdi/gdi_standin.h"

#include "gdi/gdi_fonts.h"
#include "gdi/gdi_objects.h"

void GdiSetSystemFontFolder(const char* folder) {
    std::lock_guard<std::mutex> guard(gdi::Lock());
    gdi::SetSystemFontFolder(folder ? folder : "");
}

void GdiSetFallbackFamily(const char* family) {
    std::lock_guard<std::mutex> guard(gdi::Lock());
    gdi::SetFallbackFamily(family ? family : "");
}

void GdiResetFonts() {
    std::lock_guard<std::mutex> guard(gdi::Lock());
    gdi::ResetFonts();
}

int GdiLiveObjectCount() {
    std::lock_guard<std::mutex> guard(gdi::Lock());
    return gdi::LiveObjectCount();
}

int GdiFreeTypeUses() {
    return gdi::LibraryUses();
}
