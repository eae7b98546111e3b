// Text labels: the twin placed each step, the text template's factory and the visibility test the
// renderer's text gathering asks.
#include "objects/g_child_text_object.h"

#include "bindings/script_binding_helpers.h"
#include "map/g_map_render_scenes.h"
#include "map/g_water_record.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_twin_flags.h"
#include "script/state.h"
#include "stx/number_cast.h"

#include <cmath>

// Places text labels in their parent's frame and decides whether a label is drawn. Update fills
// one of two twins with the text and position and feeds it to the render scenes; ReleaseRender
// feeds the same twin again marked as detached. TextTwinVisible later reads only the twin, never
// the label, so a change to the label shows after the next Update of that scene copy.
uint32_t ChildTextObjectTag = 0;

GChildMapObjectBase* GTextObjectTemplate::CreateChild(GModeledObject& parent, const GChildObjectArgs& args) {
    return new GChildTextObject(parent, args);
}

void GChildTextObject::Update(uint32_t sceneIndex, GAIMap&, bool, const GModeledTwinRecord& parentTwin) {
    std::unique_ptr<GTextTwinRecord>& twin = twins_[sceneIndex & 1];
    // The parent's ID, the template and the draw distance are set once, when the twin is made; the
    // fields below are refreshed on every call.
    if (!twin) {
        twin = std::make_unique<GTextTwinRecord>();
        twin->objectId = parentTwin.objectId;
        twin->objectTemplate = Template;
        twin->maxDrawDistance = parentTwin.objectTemplate ? parentTwin.objectTemplate->MaxDrawDistance : 0.0f;
    }
    // Detached is kept both as a flag bit and as a bool, and ReleaseRender sets both.
    // TextTwinVisible tests the bit, so clearing only the bool would leave the label hidden.
    twin->flags &= ~GTextTwinRecord::Detached;
    twin->detached = false;
    twin->text = Text;
    twin->moving = parentTwin.moving;
    twin->childPosition = Position;
    twin->childForward = Forward;
    twin->childUp = Upward;
    const auto& m = parentTwin.matrix;
    for (int row = 0; row < 3; ++row)
        twin->position[row] =
            m[row][0] * Position[0] + m[row][1] * Position[1] + m[row][2] * Position[2] + m[row][3];
    twin->flags |= GTwinFlags::NoReflection | GTwinFlags::Attachment;
    twin->childId = ID;
    if (GMapRenderScenes* scenes = RenderScenes()) scenes->FeedText(sceneIndex & 1, *twin);
}

GChildTextObject::~GChildTextObject() {
    if (GMapRenderScenes* scenes = RenderScenes()) scenes->RetireObjectTwins(ID);
}

void GChildTextObject::ReleaseRender(uint32_t sceneIndex, float) {
    if (auto& twin = twins_[sceneIndex & 1]) {
        twin->flags |= GTextTwinRecord::Detached;
        twin->detached = true;
        twin->moving = false;
        if (GMapRenderScenes* scenes = RenderScenes()) scenes->FeedText(sceneIndex & 1, *twin);
    }
}

void GChildTextObject::PushToScript(LuaState& state) {
    LuaPushEngineValue(state, ChildTextObjectTag, this);
}

// Both water results are cleared first, so they stay false for a label that is not visible. They
// also stay false when the label lies exactly at the surface height.
bool TextTwinVisible(const GTextTwinRecord& twin, const std::array<float, 3>& camera, bool inView,
                     const GWaterGridView& water, bool& aboveWater, bool& belowWater) {
    aboveWater = belowWater = false;
    const float dx = camera[0] - twin.position[0], dy = camera[1] - twin.position[1],
                dz = camera[2] - twin.position[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float limit = twin.objectTemplate ? twin.objectTemplate->MaxDrawDistance : 0.0f;
    if (distance > limit || !inView || (twin.flags & GTextTwinRecord::Detached)) return false;
    float height = static_cast<float>(GWaterRecord::NoWater);
    if (water.records) {
        // A negative index compares as a large unsigned one and takes the largest, as the grid does.
        uint32_t column = static_cast<uint32_t>(stx::saturate_cast<int32_t>(twin.position[0]) / 32);
        uint32_t row = static_cast<uint32_t>(stx::saturate_cast<int32_t>(twin.position[1]) / 32);
        // Division truncates toward zero, so x = -10 gives column 0, while x = -40 gives -1, which
        // wraps to 4294967295 and is cut to maxColumn.
        if (column > water.maxColumn) column = water.maxColumn;
        if (row > water.maxRow) row = water.maxRow;
        // Records lie row by row: with a rowLength of 10, a label at (70,40) has column 2 and row
        // 1 and reads record 12.
        height = static_cast<float>(water.records[row * water.rowLength + column].surface);
    }
    aboveWater = twin.position[2] > height;
    belowWater = height > twin.position[2];
    return true;
}
