// The raster state's font cache: each face and style is built once and kept until take-down.
#pragma once

#include <cstdint>
#include <string>

class GFont;

// The cached font of exactly that face (bytes, case included) and style, built on the first request.
// Building happens on the render thread only (bad_thread elsewhere). The raster state owns the result.
GFont* RasterGetFont(const std::string& face, int32_t height, int32_t weight, bool italic, bool underline,
                     bool strikeOut);
// Deletes every cached font (each gives up its atlas) and empties the cache.
void RasterClearFontCache();
