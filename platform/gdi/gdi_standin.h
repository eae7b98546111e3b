// Controls of the GDI stand-in that have no Windows counterpart: where system fonts come from, for tests.
#pragma once

#include "gdi/gdi.h"

// The folder whose *.ttf files are the system's fonts (default "/usr/share/fonts/truetype/dejavu");
// an empty string leaves the system without fonts. Applies to the next face lookup.
GDI_API void GdiSetSystemFontFolder(const char* folder);
// The family an unknown face name falls back to (default "DejaVu Sans"); when the family is missing
// too, the first registered face stands in.
GDI_API void GdiSetFallbackFamily(const char* family);
// Forgets the fonts added with AddFontResourceA and restores both settings above.
GDI_API void GdiResetFonts();
// Fonts, bitmaps and contexts created and not yet deleted (stock objects not counted).
GDI_API int GdiLiveObjectCount();
// The fonts and font lookups holding FreeType open; at 0 it is released.
GDI_API int GdiFreeTypeUses();
