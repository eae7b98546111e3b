// The tags of the creature script classes whose values carry a handle word or a creature ID: weapons,
// weapon templates, creature templates and the weapon lists. Zero while the class is not registered;
// such values are then pushed as nil.
#pragma once

#include <cstdint>

struct CreatureScriptClassTags {
    uint32_t weapon = 0;
    uint32_t weaponTemplate = 0;
    uint32_t creatureObjectTemplate = 0;
    uint32_t battalionTemplate = 0;
    // A creature's weapons (the payload is the creature's ID) and a template's (its handle word).
    uint32_t weaponList = 0;
    uint32_t weaponTemplateList = 0;
};

extern CreatureScriptClassTags CreatureScriptClasses;
