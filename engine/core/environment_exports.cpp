// The environment exports: the current map's global light, its splatter palette (name, texture and
// stretch of each of the 16 layers), and its sky and HDR property blocks.
#include "base/export_guard.h"
#include "core/export_world.h"
#include "map/g_ai_map.h"
#include "quellmar_api.h"
#include "scenario/scenario_names.h"

namespace {

// The palette entry of a layer the host names; null past the 16 layers or without a map.
GSplatterPaletteEntry* PaletteEntry(uint32_t layer) {
    // Fetching the map also joins the step worker, so callers read and write the entry between
    // steps. The layer is unsigned: a host's -1 arrives as a huge number and fails the bound test.
    GAIMap* map = ExportCurrentMap();
    return map && layer < map->SplatterPalette.size() ? &map->SplatterPalette[layer] : nullptr;
}

// An empty handle gives null, the same word that SetTextureWord takes as "no texture". A block
// that is read and written back unchanged therefore keeps its textures as they are.
const char* TextureName(const GTextureHandle& texture) {
    return texture ? texture.Name().c_str() : nullptr;
}

// A texture word of a block: null lets the texture go; a name of the resource tree takes that
// texture (the same one keeps its count); a name that is too long or leaves the tree changes nothing.
void SetTextureWord(GTextureHandle& texture, const char* word) {
    // The name is copied out of the host's text before the handle changes, because a host may pass
    // back the very pointer that TextureName gave it.
    std::string name;
    if (!word) {
        texture.Reset();
        return;
    }
    // The order counts: the read fills the name that the second test looks at. Both come before
    // the handle is touched, so a refusal leaves the old texture in place.
    if (!ReadExportText(word, ExportNameLimit, name) || !IsContainedName(name)) return;
    if (texture && texture.Name() == name) return;
    texture.Take(name);
}

} // namespace

// The values go to the current map as given, with no clamping, and all nine are replaced together.
// Without a map the call does nothing.
void Quellmar_SetGlobalLight(float ambientRed, float ambientGreen, float ambientBlue, float sunRed,
                             float sunGreen, float sunBlue, float sunAngle, float sunPitch,
                             float shadowIntensity) {
    GuardExport("Quellmar_SetGlobalLight", [&] {
        GAIMap* map = ExportCurrentMap();
        if (!map) return;
        map->Ambient = {ambientRed, ambientGreen, ambientBlue};
        map->SunColor = {sunRed, sunGreen, sunBlue};
        map->SunAngle = sunAngle;
        map->SunPitch = sunPitch;
        map->ShadowIntensity = shadowIntensity;
    });
}

// A null pointer skips that value, so a host may ask for just some of them. The two colour
// pointers need room for three floats each. Without a map nothing is written, and the host's
// variables keep what they held.
void Quellmar_GetGlobalLight(float* ambient, float* sunColour, float* sunAngle, float* sunPitch,
                             float* shadowIntensity) {
    GuardExport("Quellmar_GetGlobalLight", [&] {
        const GAIMap* map = ExportCurrentMap();
        if (!map) return;
        for (size_t i = 0; i < 3; ++i) {
            if (ambient) ambient[i] = map->Ambient[i];
            if (sunColour) sunColour[i] = map->SunColor[i];
        }
        if (sunAngle) *sunAngle = map->SunAngle;
        if (sunPitch) *sunPitch = map->SunPitch;
        if (shadowIntensity) *shadowIntensity = map->ShadowIntensity;
    });
}

float Quellmar_GetSplatterStretchFactor(uint32_t layer) {
    // Zero is the answer for a missing layer or map, so the host cannot tell it from a stored
    // stretch of 0.
    float stretch = 0.0f;
    GuardExport("Quellmar_GetSplatterStretchFactor", [&] {
        if (const GSplatterPaletteEntry* entry = PaletteEntry(layer)) stretch = entry->Stretch;
    });
    return stretch;
}

void Quellmar_SetSplatterStretchFactor(uint32_t layer, float stretch) {
    GuardExport("Quellmar_SetSplatterStretchFactor", [&] {
        if (GSplatterPaletteEntry* entry = PaletteEntry(layer)) entry->Stretch = stretch;
    });
}

const char* Quellmar_GetSplatterName(uint32_t layer) {
    const char* name = nullptr;
    GuardExport("Quellmar_GetSplatterName", [&] {
        // The text belongs to the palette entry: renaming the layer or replacing the map ends the
        // pointer's life. A layer without a name gives an empty text, while null means there is no
        // such layer.
        if (const GSplatterPaletteEntry* entry = PaletteEntry(layer)) name = entry->Name.c_str();
    });
    return name;
}

void Quellmar_SetSplatterName(uint32_t layer, const char* name) {
    GuardExport("Quellmar_SetSplatterName", [&] {
        GSplatterPaletteEntry* entry = PaletteEntry(layer);
        std::string text;
        // A null or overlong name keeps the old one, but an empty text is accepted and clears it.
        if (entry && ReadExportText(name, ExportNameLimit, text)) entry->Name = std::move(text);
    });
}

const char* Quellmar_GetSplatterPath(uint32_t layer) {
    const char* path = nullptr;
    GuardExport("Quellmar_GetSplatterPath", [&] {
        // Null has two meanings here: the layer does not exist, or it exists and has no texture.
        if (const GSplatterPaletteEntry* entry = PaletteEntry(layer)) path = TextureName(entry->Texture);
    });
    return path;
}

void Quellmar_SetSplatterPath(uint32_t layer, const char* path) {
    GuardExport("Quellmar_SetSplatterPath", [&] {
        GSplatterPaletteEntry* entry = PaletteEntry(layer);
        if (!entry) return;
        // An empty path lets the texture go just as null does. SetTextureWord does that for null
        // alone, so the empty text has to be caught before it gets there.
        if (!path || !*path)
            entry->Texture.Reset();
        else
            SetTextureWord(entry->Texture, path);
    });
}

// Returns 1 once the whole block is filled. With 0, for a missing map or block, nothing has been
// written and the block's contents mean nothing. The texture words point at engine-held names,
// which the host must not free.
int32_t Quellmar_GetSkyProperties(QuellmarSkyProperties* block) {
    int32_t filled = 0;
    GuardExport("Quellmar_GetSkyProperties", [&] {
        const GAIMap* map = ExportCurrentMap();
        if (!map || !block) return;
        const GSkySettings& sky = map->Sky;
        block->timeOfDay = sky.SkyTimeofDay;
        block->colorTexture = TextureName(sky.SkyColorTexture);
        for (size_t i = 0; i < 3; ++i)
            block->nightStarColor[i] = sky.SkyNightStarColor[i];
        // The star colour has four components in the map but the loop above copies three, so the
        // fourth travels in the first further value. Quellmar_SetSkyProperties unpacks it from the
        // same place, and the two must change together.
        block->furtherValues[0] = sky.SkyNightStarColor[3];
        block->furtherValues[1] = sky.furtherValue;
        for (size_t i = 0; i < 3; ++i) {
            block->satelliteTexture[i] = TextureName(sky.SkySatelliteTexture[i]);
            block->satellitePitch[i] = sky.SkySatellitePitch[i];
            block->satelliteAngle[i] = sky.SkySatelliteAngle[i];
        }
        block->cloudTexture = TextureName(sky.SkyCloudTexture);
        block->cloudStretch = sky.SkyCloudStretch;
        block->cloudOpacity = sky.SkyCloudOpacity;
        block->cloudCutOff = sky.SkyCloudCutOff;
        block->cloudDirection = sky.SkyCloudDirection;
        block->cloudSpeed = sky.SkyCloudSpeed;
        filled = 1;
    });
    return filled;
}

// Every field of the block is applied, so a host that wants to change one value reads the block
// first, alters it and writes it back. A texture word left null drops that texture.
void Quellmar_SetSkyProperties(const QuellmarSkyProperties* block) {
    GuardExport("Quellmar_SetSkyProperties", [&] {
        GAIMap* map = ExportCurrentMap();
        if (!map || !block) return;
        GSkySettings& sky = map->Sky;
        sky.SkyTimeofDay = block->timeOfDay;
        SetTextureWord(sky.SkyColorTexture, block->colorTexture);
        for (size_t i = 0; i < 3; ++i)
            sky.SkyNightStarColor[i] = block->nightStarColor[i];
        sky.SkyNightStarColor[3] = block->furtherValues[0];
        sky.furtherValue = block->furtherValues[1];
        for (size_t i = 0; i < 3; ++i) {
            // A refused texture name keeps the old texture, yet the pitch and angle beside it are
            // still taken: the block is applied field by field, not as a whole or not at all.
            SetTextureWord(sky.SkySatelliteTexture[i], block->satelliteTexture[i]);
            sky.SkySatellitePitch[i] = block->satellitePitch[i];
            sky.SkySatelliteAngle[i] = block->satelliteAngle[i];
        }
        SetTextureWord(sky.SkyCloudTexture, block->cloudTexture);
        sky.SkyCloudStretch = block->cloudStretch;
        sky.SkyCloudOpacity = block->cloudOpacity;
        sky.SkyCloudCutOff = block->cloudCutOff;
        sky.SkyCloudDirection = block->cloudDirection;
        sky.SkyCloudSpeed = block->cloudSpeed;
    });
}

// Works as the sky getter does: 1 after a complete fill, 0 with the block untouched when there is
// no map or no block.
int32_t Quellmar_GetHDRProperties(QuellmarHDRProperties* block) {
    int32_t filled = 0;
    GuardExport("Quellmar_GetHDRProperties", [&] {
        const GAIMap* map = ExportCurrentMap();
        if (!map || !block) return;
        block->enableToneMapping = map->HDREnableToneMaping ? 1 : 0;
        block->minExposure = map->HDRMinExposure;
        block->middleGray = map->HDRMiddleGray;
        block->brightCorrection = map->HDRBrightCorrection;
        block->bloomScale = map->HDRBloomScale;
        block->brightPassThreshold = map->HDRBrightPassThreshold;
        filled = 1;
    });
    return filled;
}

void Quellmar_SetHDRProperties(const QuellmarHDRProperties* block) {
    GuardExport("Quellmar_SetHDRProperties", [&] {
        GAIMap* map = ExportCurrentMap();
        if (!map || !block) return;
        // Any nonzero value switches tone mapping on, and the getter reports it as 1: a 5 written
        // here reads back as 1.
        map->HDREnableToneMaping = block->enableToneMapping != 0;
        map->HDRMinExposure = block->minExposure;
        map->HDRMiddleGray = block->middleGray;
        map->HDRBrightCorrection = block->brightCorrection;
        map->HDRBloomScale = block->bloomScale;
        map->HDRBrightPassThreshold = block->brightPassThreshold;
    });
}
