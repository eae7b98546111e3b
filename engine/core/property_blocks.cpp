// The editor's property records read from and applied to objects, field by field.
#include "core/property_blocks.h"

#include "core/export_world.h"
#include "creatures/g_unit_creature.h"
#include "objects/g_light_object.h"
#include "objects/g_particle_object.h"
#include "objects/particle_emitter_fields.h"
#include "objects/particle_textures.h"
#include "raster/g_texture.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/string.h"
#include "units/g_unit_bi.h"
#include "units/g_unit_object.h"
#include "units/g_unit_object_template.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <span>

namespace {

// The text of the object's script name in the script state, or null without a string name.
const char* ScriptNameText(const GMapObjectBase& object) {
    const CLuaObjectRef& name = object.LuaName;
    if (name.IsEmpty() || !name.Value().IsString()) return nullptr;
    // The result is a pointer into text the script state holds, not a copy, so a caller must use
    // it before the object's name changes or goes away.
    return name.Global()->String(name.Value().payload)->Text();
}

// Compares the wanted text with the current name first, so the object's script name is set or
// cleared only on a real change. Null text clears the name: with "door" set, "door" again returns
// early, "gate" replaces it and null removes it.
void SetScriptNameText(LuaState& state, GMapObjectBase& object, const char* text) {
    const char* current = ScriptNameText(object);
    std::string wanted;
    const bool given = text != nullptr;
    // A name too long to be one is refused: the object keeps its name.
    if (given && !ReadExportText(text, ExportNameLimit, wanted)) return;
    if (!given && !current) return;
    if (given && current && wanted == current) return;
    if (!given) {
        object.SetScriptName(state, CLuaObjectRef());
        return;
    }
    // The count is taken before the push and restored afterwards, so the script stack leaves as it
    // came. The reference must be made in between, because -1 means the top value, which is the
    // new string only until the stack is cut back.
    const int top = state.FrameCount();
    state.PushString(wanted.c_str());
    const CLuaObjectRef name = state.MakeStringRef(-1);
    state.SetTopIndex(top);
    object.SetScriptName(state, name);
}

} // namespace

// Works for every map object, so unlike the other reads it has no kind to test and cannot give
// false.
bool ReadMapObjectBlock(GMapObjectBase& object, QuellmarMapObjectProperties& record) {
    record.x = object.x;
    record.y = object.y;
    record.walkLevel = object.MapLevel;
    record.hover = object.Hover;
    object.GetOrientation(record.spin, record.lean, record.leanDirection);
    // Null stands for an unnamed object, which is also what the apply takes as "clear the name",
    // so a record read and applied unchanged leaves the name alone.
    record.scriptName = ScriptNameText(object);
    return true;
}

void ApplyMapObjectBlock(LuaState& state, GMapObjectBase& object, const QuellmarMapObjectProperties& record) {
    // Position and level are taken together or not at all: a NaN x or a walkLevel of 2 keeps the
    // old location, while hover, orientation and name below are still applied.
    if (std::isfinite(record.x) && std::isfinite(record.y) &&
        (record.walkLevel == 0 || record.walkLevel == 1))
        object.SetLocation(record.x, record.y, record.walkLevel);
    object.Hover = record.hover;
    object.SetOrientation(record.spin, record.lean, record.leanDirection);
    SetScriptNameText(state, object, record.scriptName);
}

bool ReadUnitObjectBlock(GMapObjectBase& object, QuellmarUnitObjectProperties& record) {
    GUnitObject* unit = object.As<GUnitObject>();
    if (!unit) return false;
    const std::array<float, 3>& defaults = unit->UnitTemplate().DefaultScale;
    // Scale is recorded relative to the template's default, so 1 means the normal size: a default
    // of 2 and a current scale of 3 give 1.5.
    for (size_t i = 0; i < 3; ++i)
        record.scale[i] = unit->Scale[i] / defaults[i];
    record.transparency = unit->Transparency;
    return true;
}

bool ApplyUnitObjectBlock(GMapObjectBase& object, const QuellmarUnitObjectProperties& record) {
    GUnitObject* unit = object.As<GUnitObject>();
    if (!unit) return false;
    const std::array<float, 3>& defaults = unit->UnitTemplate().DefaultScale;
    // Turns the relative scale back into an absolute one, the reverse of the read: 1.5 with a
    // default of 2 gives 3.
    const std::array<float, 3> scale{defaults[0] * record.scale[0], defaults[1] * record.scale[1],
                                     defaults[2] * record.scale[2]};
    // SetScale runs only when at least one axis differs, by exact float comparison, so a rounding
    // difference from the divide and multiply counts as a change.
    if (scale != unit->Scale) unit->SetScale(scale[0], scale[1], scale[2]);
    unit->Transparency = record.transparency;
    return true;
}

bool ReadBIBlock(GMapObjectBase& object, QuellmarBIProperties& record) {
    const GUnitBI* bi = object.As<GUnitBI>();
    if (!bi) return false;
    // The casts narrow to the record's sizes: owner, hit points and cap survive only within -32768
    // to 32767, the defence rating only within -128 to 127.
    record.owner = static_cast<int16_t>(bi->Owner);
    record.hitPoints = static_cast<int16_t>(bi->HitPoints);
    record.view = bi->View;
    record.hitPointCap = static_cast<int16_t>(bi->HitPointCap);
    record.defenceRating = static_cast<int8_t>(bi->DefenceRating);
    // Raw bytes are copied and the record's array sets the length, so the unit's array must have
    // the same element type and at least as many elements. The same holds for the defence bonus
    // and for both copies in the apply.
    std::memcpy(record.damageAbsorbtion, bi->DamageAbsorbtion.data(), sizeof record.damageAbsorbtion);
    std::memcpy(record.defenceBonus, bi->DefenceBonus.data(), sizeof record.defenceBonus);
    return true;
}

bool ApplyBIBlock(GMapObjectBase& object, const QuellmarBIProperties& record) {
    GUnitBI* bi = object.As<GUnitBI>();
    if (!bi) return false;
    // The owner goes through SetPlayer instead of being written to the field; an invalid player
    // number keeps the present owner, and the remaining fields are still applied.
    if (ValidPlayer(record.owner)) bi->SetPlayer(record.owner);
    bi->HitPoints = record.hitPoints;
    bi->View = record.view;
    bi->HitPointCap = record.hitPointCap;
    bi->DefenceRating = record.defenceRating;
    std::memcpy(bi->DamageAbsorbtion.data(), record.damageAbsorbtion, sizeof record.damageAbsorbtion);
    std::memcpy(bi->DefenceBonus.data(), record.defenceBonus, sizeof record.defenceBonus);
    return true;
}

bool ReadCreatureBlock(GMapObjectBase& object, QuellmarCreatureProperties& record) {
    const GUnitCreature* creature = object.As<GUnitCreature>();
    if (!creature) return false;
    record.experience = static_cast<int16_t>(creature->Experience);
    record.level = static_cast<int8_t>(creature->Level);
    record.stance = static_cast<int8_t>(creature->Stance);
    // The apply ignores both unused fields; zeroing them gives the record defined contents.
    record.unused4 = 0;
    record.unused8 = 0;
    record.agility = static_cast<int8_t>(creature->Agility);
    record.fortitude = static_cast<int8_t>(creature->Fortitude);
    record.will = static_cast<int8_t>(creature->Will);
    record.initiative = static_cast<int8_t>(creature->Initiative);
    record.walkSpeed = creature->WalkSpeed;
    record.runSpeed = creature->RunSpeed;
    return true;
}

bool ApplyCreatureBlock(GMapObjectBase& object, const QuellmarCreatureProperties& record) {
    GUnitCreature* creature = object.As<GUnitCreature>();
    if (!creature) return false;
    creature->Experience = record.experience;
    creature->Level = record.level;
    // Stance is the one value here changed through a setter; the others are plain assignments.
    creature->SetStance(record.stance);
    creature->Agility = record.agility;
    creature->Fortitude = record.fortitude;
    creature->Will = record.will;
    creature->Initiative = record.initiative;
    creature->WalkSpeed = record.walkSpeed;
    creature->RunSpeed = record.runSpeed;
    return true;
}

namespace {

using R = QuellmarParticleEffectProperties;

// Where the record holds each row of the emitter field table, in the table's order (angles stay in
// radians); null for the rows the record lacks.
struct ParticleRecordSlot {
    // At most one of the two member pointers is set, and which one tells whether the row is a
    // single float or three.
    float R::*number = nullptr;
    float (R::*vector)[3] = nullptr;
};

constexpr ParticleRecordSlot Number(float R::*number) {
    return {number, nullptr};
}
constexpr ParticleRecordSlot Vector(float (R::*vector)[3]) {
    return {nullptr, vector};
}
// Both pointers stay null, so the walk over the table skips the row in both directions.
constexpr ParticleRecordSlot Absent() {
    return {};
}

// Rows are matched to the emitter field table by position alone, so a field added or moved there
// needs the same change here.
constexpr ParticleRecordSlot particleRecordSlots[] = {
    Number(&R::gravity),
    Number(&R::frequency),
    Number(&R::waveIntensity),
    Number(&R::coneAngleMax),
    Number(&R::coneAngleMin),
    Number(&R::colapseRate),
    Vector(&R::emiterScale),
    Vector(&R::color1),
    Vector(&R::color2),
    Number(&R::opacityInitial),
    Number(&R::opacityChange1),
    Number(&R::opacityEndChange1),
    Number(&R::opacityChange2),
    Number(&R::opacityBeginChange2),
    Number(&R::lightingEffect),
    Number(&R::sizeInitial),
    Number(&R::sizeChange1),
    Number(&R::sizeEndChange1),
    Number(&R::sizeChange2),
    Number(&R::sizeBeginChange2),
    Absent() /* RotateRandomly */,
    Absent() /* RotationSpeed */,
    Number(&R::speed),
    Number(&R::lifeSpan),
    Absent() /* IsCubic */,
};
// This catches a missing or extra row but not a wrong order: swapping gravity and frequency would
// still build, and each would be copied into the other.
static_assert(std::size(particleRecordSlots) == ParticleEmitterFieldCount,
              "one record slot per row of the emitter field table");

// Calls copy(setting floats, record floats, count) for each row the record holds.
template <class Settings, class Record, class Copy>
void ForEachParticleRecordSlot(Settings& settings, Record& record, Copy copy) {
    const std::span<const ParticleEmitterField> fields = ParticleEmitterFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        const ParticleEmitterField& field = fields[i];
        const ParticleRecordSlot& slot = particleRecordSlots[i];
        // Both sides must agree on the kind. A row that is a number in one table and a vector in
        // the other is passed over silently.
        if (slot.number && field.number) copy(&(settings.*field.number), &(record.*slot.number), 1);
        if (slot.vector && field.vector) copy((settings.*field.vector).data(), record.*slot.vector, 3);
    }
}

} // namespace

bool ReadParticleEffectBlock(GMapObjectBase& object, QuellmarParticleEffectProperties& record) {
    const GParticleObject* effect = object.As<GParticleObject>();
    if (!effect) return false;
    const ParticleEmitterSettings& s = effect->Settings;
    record.texture = nullptr;
    if (s.Texture) {
        const std::string& name = s.Texture->name;
        // Only the part after the last backslash is given: "folder\spark.tga" reads as
        // "spark.tga", and a name without a backslash leaves null. The pointer reaches into the
        // texture's own name, so it is good only while that texture lives.
        const size_t slash = name.rfind('\\');
        if (slash != std::string::npos) record.texture = name.c_str() + slash + 1;
    }
    record.particleCount = static_cast<int32_t>(s.ParticleCount);
    ForEachParticleRecordSlot(s, record, [](const float* setting, float* slot, size_t count) {
        std::copy(setting, setting + count, slot);
    });
    return true;
}

bool ApplyParticleEffectBlock(GMapObjectBase& object, const QuellmarParticleEffectProperties& record) {
    GParticleObject* effect = object.As<GParticleObject>();
    if (!effect) return false;
    ParticleEmitterSettings& s = effect->Settings;
    // A count below 0 is no count of particles: none are drawn.
    s.ParticleCount = static_cast<uint32_t>(std::max(record.particleCount, 0));
    // The same walk as in the read, with source and target exchanged. Settings without a slot,
    // such as RotationSpeed, keep the value the effect already has.
    ForEachParticleRecordSlot(s, record, [](float* setting, const float* slot, size_t count) {
        std::copy(slot, slot + count, setting);
    });
    // Both times return to zero on every successful apply, even when the record changes nothing
    // else.
    s.Time = {0.0f, 0.0f};
    std::string name;
    // The name stays inside the particle folder; one too long or leaving it keeps the texture.
    if (record.texture && ReadExportText(record.texture, ExportNameLimit, name))
        SetParticleTexture(name, s.Texture);
    return true;
}

bool ReadLightBlock(GMapObjectBase& object, QuellmarLightProperties& record) {
    const GLightObject* light = object.As<GLightObject>();
    if (!light) return false;
    // Dividing by the largest component makes the brightest channel 1: (0.6, 0.8, 0) reads as
    // (0.75, 1, 0). With no component above zero the record gets black, which avoids dividing by
    // zero.
    const float largest = std::max({light->Color[0], light->Color[1], light->Color[2]});
    for (size_t i = 0; i < 3; ++i)
        record.color[i] = largest > 0.0f ? light->Color[i] / largest : 0.0f;
    record.intensity = light->Intensity;
    return true;
}

bool ApplyLightBlock(GMapObjectBase& object, const QuellmarLightProperties& record) {
    GLightObject* light = object.As<GLightObject>();
    if (!light) return false;
    const float* c = record.color;
    // Here the colour is scaled to length 1, not to a largest channel of 1: (0.75, 1, 0) has
    // length 1.25 and becomes (0.6, 0.8, 0). A colour of length 1 therefore survives a read and
    // apply, while for others only the proportions do. Black has length 0 and is stored as it is.
    const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    for (size_t i = 0; i < 3; ++i)
        light->Color[i] = length > 0.0f ? c[i] / length : c[i];
    light->Intensity = record.intensity;
    return true;
}

void CopyPropertyBlocks(GMapObjectBase& source, GMapObjectBase& copy) {
    QuellmarUnitObjectProperties unit;
    if (ReadUnitObjectBlock(source, unit)) ApplyUnitObjectBlock(copy, unit);
    QuellmarBIProperties bi;
    if (ReadBIBlock(source, bi)) ApplyBIBlock(copy, bi);
    QuellmarCreatureProperties creature;
    if (ReadCreatureBlock(source, creature)) ApplyCreatureBlock(copy, creature);
    QuellmarParticleEffectProperties effect;
    // The record borrows the texture name from the source, which must keep its texture until the
    // apply is done. A source that gives no name leaves the copy's texture in place.
    if (ReadParticleEffectBlock(source, effect)) ApplyParticleEffectBlock(copy, effect);
    QuellmarLightProperties light;
    if (ReadLightBlock(source, light)) ApplyLightBlock(copy, light);
}
