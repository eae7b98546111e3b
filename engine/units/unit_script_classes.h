// The tags of the unit script classes that cross as (tag, pointer): templates, their resource lists,
// actioners and child meshes. Zero while the class is not registered; such values are then pushed as nil.
#pragma once

#include <cstdint>

struct UnitScriptClassTags {
    uint32_t smObjectTemplate = 0;
    uint32_t biObjectTemplate = 0;
    uint32_t buildingObjectTemplate = 0;
    uint32_t actioner = 0;
    // A template's resource lists.
    uint32_t meshList = 0;
    uint32_t textureList = 0;
    uint32_t animationList = 0;
    // Child meshes (values carry a handle word).
    uint32_t childModeledObject = 0;
};

extern UnitScriptClassTags UnitScriptClasses;
