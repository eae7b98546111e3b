// GParticleObject: construction with its texture use, cell list, the per-step ramp, twin and icon,
// and its dump and save lines.
#include "objects/g_particle_object.h"

#include "base/engine_settings.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "map/g_map_render_scenes.h"
#include "objects/cell_bounds_square.h"
#include "objects/g_object_id_index.h"
#include "objects/particle_emitter_fields.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "script/state.h"

#include <cmath>
#include <mutex>
#include <ostream>

// Runs a particle emitter on the map, from taking its texture use to writing its save lines.
// Construction copies the template's settings and swaps the borrowed texture pointer for a counted
// use; destruction gives that use back along with those of both twins. Each step Update advances
// the ramp first, then refreshes the records of one of two slots, chosen by the low bit of the
// scene index, and feeds them to the render scenes. Object, template and twins each hold their own
// texture use, and MoveTextureUse adjusts both counts under one hold of the manager's lock.
void MoveTextureUse(GTexture*& field, GTexture* texture) {
    if (field == texture) return;
    CTextureManager& manager = raster->textureManager;
    std::lock_guard<std::recursive_mutex> guard(manager.Lock());
    if (texture) manager.AddRef(texture);
    if (field) manager.Release(field);
    field = texture;
}

// Values are revoked by the vectors' addresses, so this has to run before the memory of the
// settings is freed.
void RevokeEmitterVectors(ParticleEmitterSettings& settings) {
    LuaRevokeEngineValue(&settings.EmiterScale);
    LuaRevokeEngineValue(&settings.Color1);
    LuaRevokeEngineValue(&settings.Color2);
}

void AdoptTemplateEmitter(const GParticleObjectTemplate& source, ParticleEmitterSettings& settings,
                          ParticleRamp& ramp) {
    // The settings were copied by value, so the pointer is the template's with no use behind it.
    // Unless it is cleared first, MoveTextureUse sees equal pointers and returns without counting,
    // and ReleaseEmitter later gives back a use that was never taken.
    settings.Texture = nullptr;
    MoveTextureUse(settings.Texture, source.Settings.Texture);
    ramp.TimeToTurnOff = source.TimeToTurnOff;
}

void ReleaseEmitter(ParticleEmitterSettings& settings,
                    std::array<std::unique_ptr<GParticleTwinRecord>, 2>& twins) {
    RevokeEmitterVectors(settings);
    MoveTextureUse(settings.Texture, nullptr);
    // Each twin took its own use in RefreshParticleTwin. A slot that was never shown has no twin.
    for (auto& twin : twins)
        if (twin) MoveTextureUse(twin->settings.Texture, nullptr);
}

void WriteEmitterMatrix(float (&rows)[3][4], const GVector3& f, const GVector3& u,
                        const std::array<float, 3>& position) {
    // Forward (1,0,0) with up (0,0,1) gives side (0,1,0). Only the side is normalised; forward and
    // up are written as passed, so their lengths go into the matrix as scale.
    GVector3 s{u[1] * f[2] - u[2] * f[1], u[2] * f[0] - u[0] * f[2], u[0] * f[1] - u[1] * f[0]};
    const float length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    // Parallel vectors have no side; the column stays 0 rather than NaN.
    for (float& c : s)
        c = length > 0.0f ? c / length : 0.0f;
    for (int row = 0; row < 3; ++row) {
        rows[row][0] = f[row];
        rows[row][1] = s[row];
        rows[row][2] = u[row];
        rows[row][3] = position[row];
    }
}

GParticleObjectTemplate::GParticleObjectTemplate(const std::string& name)
    : GMapObjectBaseTemplate(GObjectKind::ParticleEffect, name) {}

GParticleObjectTemplate::~GParticleObjectTemplate() {
    RevokeEmitterVectors(Settings);
    // The texture manager belongs to the raster state, so once that is gone there is no count to
    // give back to.
    if (raster.exists()) MoveTextureUse(Settings.Texture, nullptr);
}

void GParticleObjectTemplate::PushToScript(LuaState& state) {
    LuaPushEngineValue(state, ScriptClassTags.particleEffectObjectTemplate, this);
}

// The player argument is ignored: a cell keeps one list of particle effects, not one per player.
GMapObjectBase* GParticleObjectTemplate::CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location,
                                                      float hover, const GVector3& forward,
                                                      const GVector3& up, int32_t) {
    return new GParticleObject(map, *this, id, location, hover, forward, up);
}

GParticleObject::GParticleObject(GAIMap& map, GParticleObjectTemplate& objectTemplate, uint32_t id,
                                 const GMapLocation& location, float hover, const GVector3& forward,
                                 const GVector3& up)
    : GMapObjectBase(GObjectKind::ParticleEffect, map, objectTemplate, id, location.x, location.y,
                     location.walkLevel, hover, forward, up),
      Settings(objectTemplate.Settings) {
    ++objectTemplate.InstanceCount;
    // Has to follow the copy in the initialiser list, which leaves Settings with an uncounted
    // texture pointer.
    AdoptTemplateEmitter(objectTemplate, Settings, Ramp);
}

GParticleObject::~GParticleObject() {
    ReleaseEmitter(Settings, particles_);
    // Without render scenes no twin was ever fed, so there is nothing to retire.
    if (Map->RenderScenes) Map->RenderScenes->RetireObjectTwins(ID);
    --Template->InstanceCount;
}

void GParticleObject::SetTexture(GTexture* texture) {
    MoveTextureUse(Settings.Texture, texture);
}

void GParticleObject::LinkToCell(GMapCell& cell) {
    cell.Link(cell.particleEffects, *this);
}

void GParticleObject::UnlinkFromCell(GMapCell& cell) {
    cell.Unlink(cell.particleEffects, *this);
}

void GParticleObject::MarkCellChanged(GMapCell& cell) {
    cell.Mark(cell.particleEffects);
}

void GParticleObject::AddToCellBounds(std::array<float, 4>& box) const {
    // An effect at (100, 50) grows the box to cover 84 to 116 in x and 34 to 66 in y.
    GrowBoundsBySquare(box, x, y, 16.0f);
}

void GParticleObject::PushToScript(LuaState& state) {
    // Passes the ID rather than a pointer, so the script value holds no address of the object.
    state.Push(LuaValue{ScriptClassTags.particleEffectObject, ID});
}

bool GParticleObject::Update(uint32_t sceneIndex, GObjectStepPhase, uint32_t&) {
    const uint32_t slot = sceneIndex & 1;
    // Returns before any twin is refreshed or fed; the destructor retires them when the effect is
    // removed.
    if (StepParticleRamp(Settings, Ramp)) return true;
    const GObjectIDIndex* index = Index();
    // Without an ID index the fog test is skipped and the emitter is shown. Hiding only flags a
    // twin that already exists and never makes one.
    if (ParticleTemplate().HideInFogofWar && index && index->HidesInFog(*Map, x, y)) {
        if (particles_[slot]) particles_[slot]->detached = true;
    } else {
        RefreshParticleTwin(slot);
    }
    // The icon takes no notice of fog, so it is refreshed in both cases.
    RefreshIcon(slot);
    if (GMapRenderScenes* scenes = Map->RenderScenes.get()) {
        // Detached records are fed too, so the change of the flag gets to the scene copy.
        if (particles_[slot]) scenes->FeedParticle(slot, *particles_[slot]);
        if (icons_[slot]) scenes->FeedSphereIcon(slot, *icons_[slot]);
    }
    return false;
}

void GParticleObject::RefreshParticleTwin(uint32_t slot) {
    std::unique_ptr<GParticleTwinRecord>& twin = particles_[slot];
    if (!twin) {
        twin = NewTwinRecord<GParticleTwinRecord>(ID, Template, Template->MaxDrawDistance);
    }
    twin->detached = false;
    // The copy carries the twin's own texture use.
    GTexture* held = twin->settings.Texture;
    twin->settings = Settings;
    // The assignment above overwrote the twin's counted pointer with the object's. With the old
    // one back, a change from texture A to B releases A and counts B; otherwise the pointers would
    // compare equal, A would stay counted and B would not be.
    twin->settings.Texture = held;
    MoveTextureUse(twin->settings.Texture, Settings.Texture);
    twin->noReflection = !Template->HasReflection;
    WriteEmitterMatrix(twin->matrix, Forward, Upward, {x, y, Elevation + Hover});
    // All bits set marks an emitter that stands in no cell.
    twin->fogSectionIndex = CurrentCell ? CurrentCell->fogSectionIndex : 0xffffffffu;
}

void GParticleObject::RefreshIcon(uint32_t slot) {
    std::unique_ptr<GSphereIconRecord>& icon = icons_[slot];
    // The icon needs an age range that overlaps 0 to 1: an upper AgeMax of 0 hides it, as does a
    // lower AgeMin of 1. Negating the whole test makes a NaN age hide it as well.
    if (!(engine_settings->drawHiddenUnits && Settings.AgeMax[1] > 0.0f && Settings.AgeMin[0] < 1.0f)) {
        if (icon) icon->detached = true;
        return;
    }
    if (!icon) {
        icon = NewTwinRecord<GSphereIconRecord>(ID, Template, Template->MaxDrawDistance);
    }
    icon->detached = false;
    icon->position = {x, y, Elevation + Hover};
    icon->size = 12.0f;
    // The inverse of the mean of both colours: 1.0 and 0.5 average to 0.75 and give 0.25.
    for (int k = 0; k < 3; ++k)
        icon->colour[k] = 1.0f - (Settings.Color1[k] + Settings.Color2[k]) / 2.0f;
    icon->colour[3] = 1.0f;
}

// Writes both slots, as no scene index is passed. The object's own position is untouched, so the
// next refresh of a slot overwrites this one.
void GParticleObject::SetRenderPosition(float px, float py, float pz) {
    for (auto& icon : icons_)
        if (icon) icon->position = {px, py, pz};
    for (auto& twin : particles_) {
        if (!twin) continue;
        twin->matrix[0][3] = px;
        twin->matrix[1][3] = py;
        twin->matrix[2][3] = pz;
    }
}

void GParticleObject::DebugDump(std::ostream& out) {
    GMapObjectBase::DebugDump(out);
    out << "\tTurnOnOffMode=" << Ramp.TurnOnOffMode << "\r\n";
    out << "\tTimeToTurnOff=" << Ramp.TimeToTurnOff << "\r\n";
}

namespace {

// The texture's name after its last backslash.
std::string TextureFileName(const GTexture& texture) {
    const std::string& name = texture.name;
    // Only backslashes separate: "fx\smoke.dds" gives "smoke.dds", while a name with forward
    // slashes is kept whole.
    const size_t slash = name.find_last_of('\\');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// One differing component writes all three, since the script line assigns the whole vector.
void WriteVector(std::ostream& out, const char* name, const std::array<float, 3>& value,
                 const std::array<float, 3>& base) {
    if (value[0] != base[0] || value[1] != base[1] || value[2] != base[2])
        out << "O." << name << "={" << value[0] << "," << value[1] << "," << value[2] << "}\r\n";
}

const char* Word(bool value) {
    return value ? "true" : "false";
}

} // namespace

// Writes script lines for the values that differ from the template, so an unchanged value is taken
// from the template again on loading. The base's lines come first.
void GParticleObject::SaveKindScript(std::ostream& out, bool gameSave) {
    SaveScript(out, gameSave);
    const ParticleEmitterSettings& o = Settings;
    const ParticleEmitterSettings& t = ParticleTemplate().Settings;
    if (o.Texture && o.Texture != t.Texture) out << "O.Texture=\"" << TextureFileName(*o.Texture) << "\"\r\n";
    if (o.ParticleCount != t.ParticleCount) out << "O.ParticleCount=" << o.ParticleCount << "\r\n";
    // NaN never equals the template's value and is written.
    for (const ParticleEmitterField& field : ParticleEmitterFields()) {
        switch (field.kind) {
        case ParticleEmitterField::Number:
        case ParticleEmitterField::Angle:
            if (o.*field.number != t.*field.number)
                out << "O." << field.name << "=" << o.*field.number << "\r\n";
            break;
        case ParticleEmitterField::Vector:
            WriteVector(out, field.name, o.*field.vector, t.*field.vector);
            break;
        case ParticleEmitterField::Flag:
            if (o.*field.flag != t.*field.flag)
                out << "O." << field.name << "=" << Word(o.*field.flag) << "\r\n";
            break;
        }
    }
    // What follows is the progress of the running effect, which goes into game saves only.
    if (!gameSave) return;
    out << "O.Time={" << o.Time[0] << "," << o.Time[1] << "}\r\n";
    // Compared with zero, not with the template; if either value is set, the pair is written.
    if (o.AgeMin[0] != 0.0f || o.AgeMin[1] != 0.0f)
        out << "O:SetAgeMin(" << o.AgeMin[0] << "," << o.AgeMin[1] << ")\r\n";
    if (o.AgeMax[0] != 0.0f || o.AgeMax[1] != 0.0f)
        out << "O:SetAgeMax(" << o.AgeMax[0] << "," << o.AgeMax[1] << ")\r\n";
    // Turning on is the one mode left out, so a missing line has to mean that mode.
    if (Ramp.TurnOnOffMode != ParticleMode::TurningOn)
        out << "O.TurnOnOffMode=" << Ramp.TurnOnOffMode << "\r\n";
}
