// The tags of the creature script classes that cross as (tag, pointer): weapons, weapon templates
// and creature templates. Zero while the class is not registered; such values are then pushed as nil.
#pragma once

#include <cstdint>

struct CreatureScriptClassTags {
    uint32_t weapon = 0;
    uint32_t weaponTemplate = 0;
    uint32_t creatureObjectTemplate = 0;
};

extern CreatureScriptClassTags CreatureScriptClasses;
