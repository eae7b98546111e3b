// The tags under which the engine's script classes were registered in the main script state.
#pragma once

#include <cstdint>

// A class's tag is 8 plus its registry index; 0 means the class is not registered (yet), which no
// value can carry, since tags below 8 are the language's own types. Each class's set-up function
// records its tag here once; bindings only read them.
struct ScriptClassTagTable {
    // Value classes, registered by RegisterScriptGlobals.
    uint32_t dummy = 0;
    uint32_t customPropertyEmpty = 0;
    uint32_t point2D = 0;
    uint32_t point3D = 0;
    uint32_t point4D = 0;
    uint32_t location = 0;
    uint32_t mesh = 0;
    uint32_t texture = 0;
    uint32_t animation = 0;
    uint32_t soundEffect = 0;
    // The eight map-object classes, registered by the map-object, unit and creature set-ups.
    uint32_t smObject = 0;
    uint32_t biObject = 0;
    uint32_t buildingObject = 0;
    uint32_t creatureObject = 0;
    uint32_t lightObject = 0;
    uint32_t markerObject = 0;
    uint32_t projectileObject = 0;
    uint32_t particleEffectObject = 0;
    // Corpses: a map-object class that the argument readers of other objects refuse.
    uint32_t deadObject = 0;
    // Templates of lights, markers, particle effects and projectiles (values carry a handle word).
    uint32_t lightObjectTemplate = 0;
    uint32_t markerObjectTemplate = 0;
    uint32_t particleEffectObjectTemplate = 0;
    uint32_t projectileObjectTemplate = 0;
    // A template's sound list (values carry a handle word).
    uint32_t sfxList = 0;
    // Classes whose values carry an ID or a player.
    uint32_t battalion = 0;
    uint32_t player = 0;
    // Maps and their splatter palettes (values carry a handle word), and the scenario's map list.
    uint32_t map = 0;
    uint32_t splatterPalette = 0;
    uint32_t splatterPaletteEntry = 0;
    uint32_t mapList = 0;
};

extern ScriptClassTagTable ScriptClassTags;

// Whether a tag is that of a registered class (0, "not registered", never matches).
inline bool IsScriptClassTag(uint32_t tag, uint32_t classTag) {
    return classTag != 0 && tag == classTag;
}
// One of the eight map-object classes.
bool IsMapObjectClassTag(uint32_t tag);
// BIObject, BuildingObject or CreatureObject: the classes of units.
bool IsUnitClassTag(uint32_t tag);
