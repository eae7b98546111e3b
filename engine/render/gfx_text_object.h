// GFXTextObject: the render twin of a text label attached to an object, placed at the label's world
// position with a copy of its text.
#pragma once

#include "render/gfx_map_object_base.h"

#include <string>

class GFXTextObject : public GFXMapObjectBase {
public:
    GFXTextObject(uint32_t objectId, const GMapObjectBaseTemplate* objectTemplate, float viewDistance)
        : GFXMapObjectBase(GFXTwinKind::TextLabel, objectId, objectTemplate, viewDistance) {}

    GFXVec3 position{};
    std::string text;

protected:
    // A label is a point: it grows its list's box by its position only.
    void GrowBounds(GFXTwinList& list) const override { list.box.Grow(position); }
};
