// The recorded script class tags and the tests on groups of them.
#include "bindings/script_class_tags.h"

#include <initializer_list>

// Group tests compare a tag with entries of one constant-initialised table, so classes not
// registered yet match nothing.
constinit ScriptClassTagTable ScriptClassTags;

bool IsMapObjectClassTag(uint32_t tag) {
    const ScriptClassTagTable& t = ScriptClassTags;
    // Corpses are left out: deadObject is a map-object class but belongs to neither group test.
    for (uint32_t classTag : {t.smObject, t.biObject, t.buildingObject, t.creatureObject, t.lightObject,
                              t.markerObject, t.projectileObject, t.particleEffectObject})
        if (IsScriptClassTag(tag, classTag)) return true;
    return false;
}

bool IsUnitClassTag(uint32_t tag) {
    const ScriptClassTagTable& t = ScriptClassTags;
    return IsScriptClassTag(tag, t.biObject) || IsScriptClassTag(tag, t.buildingObject) ||
           IsScriptClassTag(tag, t.creatureObject);
}
