// GSplatterPaletteEntry: the script side's texture name normalisation.
#include "map/g_splatter_palette.h"

#include "stx/strings.h"

#include <string_view>

// Lower-cases the name before the case-sensitive prefix tests, then swaps only a matching prefix:
// "Resource\Terrain\Grass" gives "art\textures\terrain\grass", and other names are only
// lower-cased.
std::string GSplatterPaletteEntry::NormalizeSplatterTextureName(const std::string& name) {
    std::string normal = stx::to_lower(name);
    constexpr std::string_view backslashForm = "resource\\terrain", slashForm = "resource/terrain";
    if (normal.starts_with(backslashForm)) normal.replace(0, backslashForm.size(), "art\\textures\\terrain");
    // Never matches after the replacement above, whose result starts with "art".
    if (normal.starts_with(slashForm)) normal.replace(0, slashForm.size(), "art/textures/terrain");
    return normal;
}
