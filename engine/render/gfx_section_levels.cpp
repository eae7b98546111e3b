// The sections' water levels filled in from their neighbours.
#include "render/gfx_scene.h"

void GFXScene::FillMissingSectionLevels() {
    const auto across = static_cast<int32_t>(sectionsAcross), down = static_cast<int32_t>(sectionsDown);
    for (bool filled = true; filled;) {
        filled = false;
        for (int32_t y = 0; y < down; ++y)
            for (int32_t x = 0; x < across; ++x) {
                GFXSceneSection& section = sections_[static_cast<size_t>(y * across + x)];
                if (section.waterLevel != GFXNoWaterLevel) continue;
                float sum = 0.0f;
                int count = 0;
                for (int32_t ny = y - 1; ny <= y + 1; ++ny)
                    for (int32_t nx = x - 1; nx <= x + 1; ++nx) {
                        if ((nx == x && ny == y) || nx < 0 || ny < 0 || nx >= across || ny >= down) continue;
                        const float level = sections_[static_cast<size_t>(ny * across + nx)].waterLevel;
                        if (level == GFXNoWaterLevel) continue;
                        sum += level;
                        ++count;
                    }
                if (count == 0) continue;
                section.waterLevel = sum / static_cast<float>(count);
                // A pass that fills nothing ends the fill: a grid without any level would never end.
                filled = true;
            }
    }
}
