// Reading an object's properties into the editor's fixed records and applying such records: plain
// data, each field copied or converted on its own, never turned into script.
#pragma once

#include "quellmar_api.h"

class GMapObjectBase;
class LuaState;

// Each read gives false and leaves the record untouched for an object of another kind; each apply
// gives false and changes nothing for one.
bool ReadMapObjectBlock(GMapObjectBase& object, QuellmarMapObjectProperties& record);
void ApplyMapObjectBlock(LuaState& state, GMapObjectBase& object, const QuellmarMapObjectProperties& record);
bool ReadUnitObjectBlock(GMapObjectBase& object, QuellmarUnitObjectProperties& record);
bool ApplyUnitObjectBlock(GMapObjectBase& object, const QuellmarUnitObjectProperties& record);
bool ReadBIBlock(GMapObjectBase& object, QuellmarBIProperties& record);
bool ApplyBIBlock(GMapObjectBase& object, const QuellmarBIProperties& record);
bool ReadCreatureBlock(GMapObjectBase& object, QuellmarCreatureProperties& record);
bool ApplyCreatureBlock(GMapObjectBase& object, const QuellmarCreatureProperties& record);
bool ReadParticleEffectBlock(GMapObjectBase& object, QuellmarParticleEffectProperties& record);
bool ApplyParticleEffectBlock(GMapObjectBase& object, const QuellmarParticleEffectProperties& record);
bool ReadLightBlock(GMapObjectBase& object, QuellmarLightProperties& record);
bool ApplyLightBlock(GMapObjectBase& object, const QuellmarLightProperties& record);

// Copies every block the source gives onto the copy (unit object, BI, creature, particle effect,
// light), each only when the source reads it; the map-object block is not copied.
void CopyPropertyBlocks(GMapObjectBase& source, GMapObjectBase& copy);
