// GFXTerrainSectionGrid: sizing and the spreading of water levels into sections without water.
#include "map/gfx_terrain_sections.h"

void GFXTerrainSectionGrid::Resize(uint32_t across, uint32_t down) {
    across_ = across;
    down_ = down;
    sections_.assign(size_t{across} * down, GFXTerrainSection());
}

void GFXTerrainSectionGrid::FillMissingSectionLevels() {
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t row = 0; row < down_; ++row)
            for (uint32_t column = 0; column < across_; ++column) {
                GFXTerrainSection& section = At(column, row);
                if (section.waterLevel != GFXTerrainSection::NoWaterLevel) continue;
                float sum = 0.0f;
                int32_t count = 0;
                for (uint32_t y = row ? row - 1 : 0; y <= row + 1 && y < down_; ++y)
                    for (uint32_t x = column ? column - 1 : 0; x <= column + 1 && x < across_; ++x) {
                        const float level = At(x, y).waterLevel;
                        if (level == GFXTerrainSection::NoWaterLevel) continue;
                        sum += level;
                        ++count;
                    }
                if (count == 0) continue;
                section.waterLevel = sum / static_cast<float>(count);
                // A pass that fills nothing ends the fill, also on a grid without any level; a mean that
                // happens to equal the marker fills nothing.
                if (section.waterLevel != GFXTerrainSection::NoWaterLevel) changed = true;
            }
    }
}
