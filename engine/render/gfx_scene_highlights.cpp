// The scene's timed highlights and its sinking offsets.
#include "render/gfx_map_object_base.h"
#include "render/gfx_scene.h"

void GFXScene::UpdateHighlights(float seconds) {
    for (auto entry = highlights.begin(); entry != highlights.end();) {
        entry->second.timer -= seconds;
        entry = entry->second.timer <= -1.0f ? highlights.erase(entry) : std::next(entry);
    }
}

GFXHighlight& GFXScene::GetHighlight(uint32_t objectId) {
    return highlights[objectId];
}

void GFXScene::SetHighlight(const GFXMapObjectBase& twin, const std::array<float, 4>& colour, float timer) {
    GFXHighlight& highlight = highlights[twin.objectId];
    highlight.colour = colour;
    highlight.timer = timer;
}

void GFXScene::CopyHighlights(const GFXScene& source) {
    highlights = source.highlights;
}

void GFXScene::RebuildSinkOffsets(const std::map<uint32_t, GFXSinkRecord>& records) {
    sinkOffsets.scale = 0.0f;
    sinkOffsets.perStep.clear();
    // A record over no steps has nothing to spread: it stays level rather than dividing by zero.
    for (const auto& [objectId, record] : records)
        sinkOffsets.perStep[objectId] =
            record.steps ? record.amount / static_cast<float>(record.steps) : 0.0f;
}
