// The font cache of the raster state.
#include "raster/raster_fonts.h"

#include "raster/g_font.h"
#include "raster/raster_state.h"
#include "raster/render_thread.h"

#include <memory>

GFont* RasterGetFont(const std::string& face, int32_t height, int32_t weight, bool italic, bool underline,
                     bool strikeOut) {
    RasterState& r = Raster();
    for (GFont* font : r.fontCache)
        if (font->faceName == face && font->requestedHeight == height && font->weight == weight &&
            (font->italic != 0) == italic && (font->underline != 0) == underline &&
            (font->strikeOut != 0) == strikeOut)
            return font;
    // Building makes and fills a texture: render thread only, found ones may be handed out anywhere.
    RasterCheckRenderThread();
    r.fontCache.reserve(r.fontCache.size() + 1);
    auto font = std::make_unique<GFont>();
    font->Build(r, face, height, weight, italic, underline, strikeOut);
    r.fontCache.push_back(font.get());
    return font.release();
}

void RasterClearFontCache() {
    RasterState& r = Raster();
    for (GFont* font : r.fontCache)
        delete font;
    r.fontCache.clear();
}
