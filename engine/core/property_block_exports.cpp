// The property-block exports: pairs that read a group of an object's properties into the host's
// record and apply such a record, for an object the scenario holds and a record pointer given.
#include "base/export_guard.h"
#include "core/export_world.h"
#include "core/property_blocks.h"
#include "objects/g_map_object_base.h"
#include "quellmar_api.h"
#include "scenario/g_scenario.h"

namespace {

// Runs the block operation on the looked-up object; false for an unknown object or a null record.
template <class Record, class Operation>
int32_t WithObjectAndRecord(const char* exportName, void* handle, Record* record, Operation operation) {
    int32_t done = 0;
    GuardExport(exportName, [&] {
        // A null record skips the lookup, so the operation below can take both arguments by
        // reference.
        GMapObjectBase* object = record ? ExportObject(handle) : nullptr;
        // The operation has the last word: when it returns false for a known object, the host gets
        // 0 as well.
        if (object) done = operation(*object, *record) ? 1 : 0;
    });
    return done;
}

} // namespace

// The block function is passed as it is, since it takes the object and the record and its result
// converts to a success flag.
int32_t Quellmar_GetMapObjectBaseProp(void* object, QuellmarMapObjectProperties* record) {
    return WithObjectAndRecord("Quellmar_GetMapObjectBaseProp", object, record, ReadMapObjectBlock);
}

int32_t Quellmar_SetMapObjectBaseProp(void* object, const QuellmarMapObjectProperties* record) {
    return WithObjectAndRecord("Quellmar_SetMapObjectBaseProp", object, record,
                               [](GMapObjectBase& target, const QuellmarMapObjectProperties& values) {
                                   // The scenario can be dereferenced because the object was just
                                   // found in it.
                                   ApplyMapObjectBlock(RunningScenario()->MainState(), target, values);
                                   return true;
                               });
}

int32_t Quellmar_GetUnitObjectProp(void* object, QuellmarUnitObjectProperties* record) {
    return WithObjectAndRecord("Quellmar_GetUnitObjectProp", object, record, ReadUnitObjectBlock);
}

// The record is const in the setters, and the template takes that over, so the host's data cannot
// be written through it.
int32_t Quellmar_SetUnitObjectProp(void* object, const QuellmarUnitObjectProperties* record) {
    return WithObjectAndRecord("Quellmar_SetUnitObjectProp", object, record, ApplyUnitObjectBlock);
}

int32_t Quellmar_GetUnitBIProp(void* object, QuellmarBIProperties* record) {
    return WithObjectAndRecord("Quellmar_GetUnitBIProp", object, record, ReadBIBlock);
}

// The result is that of the block function, unlike in Quellmar_SetMapObjectBaseProp, where a known
// object always gives 1.
int32_t Quellmar_SetUnitBIProp(void* object, const QuellmarBIProperties* record) {
    return WithObjectAndRecord("Quellmar_SetUnitBIProp", object, record, ApplyBIBlock);
}

// There is no record to fill: the second argument is ignored and may be null. The result tells
// only whether the object is a building.
int32_t Quellmar_GetUnitBuildingProp(void* object, void*) {
    int32_t building = 0;
    GuardExport("Quellmar_GetUnitBuildingProp", [&] {
        const GMapObjectBase* found = ExportObject(object);
        building = found && found->Is(GObjectKind::Building) ? 1 : 0;
    });
    return building;
}

// Changes nothing on the object; it gives the same answer as the getter.
int32_t Quellmar_SetUnitBuildingProp(void* object, void* record) {
    return Quellmar_GetUnitBuildingProp(object, record);
}

int32_t Quellmar_GetUnitCreatureProp(void* object, QuellmarCreatureProperties* record) {
    return WithObjectAndRecord("Quellmar_GetUnitCreatureProp", object, record, ReadCreatureBlock);
}

// A result of 0 has three possible sources: an unknown object, a null record or the block function
// itself.
int32_t Quellmar_SetUnitCreatureProp(void* object, const QuellmarCreatureProperties* record) {
    return WithObjectAndRecord("Quellmar_SetUnitCreatureProp", object, record, ApplyCreatureBlock);
}

int32_t Quellmar_GetParticleEffectProp(void* object, QuellmarParticleEffectProperties* record) {
    return WithObjectAndRecord("Quellmar_GetParticleEffectProp", object, record, ReadParticleEffectBlock);
}

// The host fills the whole record before the call, as it is handed on without a look at its
// fields.
int32_t Quellmar_SetParticleEffectProp(void* object, const QuellmarParticleEffectProperties* record) {
    return WithObjectAndRecord("Quellmar_SetParticleEffectProp", object, record, ApplyParticleEffectBlock);
}

int32_t Quellmar_GetLightProp(void* object, QuellmarLightProperties* record) {
    return WithObjectAndRecord("Quellmar_GetLightProp", object, record, ReadLightBlock);
}

// Follows the same path as the other setters, so a light needs no lookup of its own.
int32_t Quellmar_SetLightProp(void* object, const QuellmarLightProperties* record) {
    return WithObjectAndRecord("Quellmar_SetLightProp", object, record, ApplyLightBlock);
}
