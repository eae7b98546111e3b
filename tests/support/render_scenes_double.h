// A map's render scenes as a recorder: the twin records objects hand over, by scene slot, and the
// objects whose twins were retired.
#pragma once

#include "map/g_map_render_scenes.h"
#include "objects/g_twin_records.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace test {

class RenderScenesDouble : public GMapRenderScenes {
public:
    void FeedModeled(uint32_t sceneIndex, const GModeledTwinRecord& record) override {
        const uint32_t key = record.childId != 0 ? record.childId : record.objectId;
        modeled[{sceneIndex, key}] = record;
        ++feeds;
    }
    void FeedText(uint32_t sceneIndex, const GTextTwinRecord& record) override {
        text[{sceneIndex, record.childId}] = record;
    }
    void RetireObjectTwins(uint32_t objectId) override { retired.push_back(objectId); }

    // The last record of the object (or child) in that slot; null when none came.
    const GModeledTwinRecord* Last(uint32_t sceneIndex, uint32_t id) const {
        const auto found = modeled.find({sceneIndex, id});
        return found == modeled.end() ? nullptr : &found->second;
    }

    std::map<std::pair<uint32_t, uint32_t>, GModeledTwinRecord> modeled;
    std::map<std::pair<uint32_t, uint32_t>, GTextTwinRecord> text;
    std::vector<uint32_t> retired;
    uint32_t feeds = 0;
};

} // namespace test
