// GChildTextObject: a text label attached to a modeled map object, made from the built-in "Text-Text"
// template; never saved.
#pragma once

#include "objects/g_child_object_list.h"
#include "objects/g_twin_records.h"

#include <array>
#include <memory>
#include <string>

class GChildTextObject : public GChildMapObjectBase {
public:
    using GChildMapObjectBase::GChildMapObjectBase;
    // Retires the label's twins with the label.
    ~GChildTextObject() override;

    // Places the label at the parent twin's transform of its position; the map and fade are unused.
    void Update(uint32_t sceneIndex, GAIMap& map, bool fade, const GModeledTwinRecord& parentTwin) override;
    void ReleaseRender(uint32_t sceneIndex, float parentAnimationPosition) override;
    void PushToScript(LuaState& state) override;

    const GTextTwinRecord* Twin(uint32_t sceneIndex) const { return twins_[sceneIndex & 1].get(); }

    std::string Text;

private:
    std::array<std::unique_ptr<GTextTwinRecord>, 2> twins_;
};

// The ChildTextObject class's tag; 0 while it is not registered.
extern uint32_t ChildTextObjectTag;
// Registers ChildTextObject with its one member, Text.
void LuaSetUp_ChildText(LuaState& state);
