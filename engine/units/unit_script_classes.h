// The tags of the unit script classes that cross as (tag, pointer): templates and actioners. Zero
// while the class is not registered; such values are then pushed as nil.
#pragma once

#include <cstdint>

struct UnitScriptClassTags {
    uint32_t smObjectTemplate = 0;
    uint32_t biObjectTemplate = 0;
    uint32_t actioner = 0;
};

extern UnitScriptClassTags UnitScriptClasses;
