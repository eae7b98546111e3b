// Child particle emitters: made by particle templates, stepped and placed with their parent's twin,
// and their save line.
#include "objects/g_child_particle_object.h"

#include "bindings/script_binding_helpers.h"
#include "map/g_map_render_scenes.h"
#include "objects/g_particle_object.h"
#include "script/state.h"

#include <cmath>
#include <ostream>

// Runs particle emitters that hang on a modeled object, with one twin record for each of two scene
// copies. Update steps the on/off ramp, places the twin through the parent's matrix and feeds it
// to the render scenes; ReleaseRender steps the same ramp but marks the twin detached. Both
// advance the one shared ramp, so calling them together in a step would advance it twice. Twins
// hold texture uses of their own, apart from the child's.
uint32_t ChildParticleEffectTag = 0;

GChildMapObjectBase* GParticleObjectTemplate::CreateChild(GModeledObject& parent,
                                                          const GChildObjectArgs& args) {
    return new GChildParticleObject(parent, *this, args);
}

GChildParticleObject::GChildParticleObject(GModeledObject& parent, GParticleObjectTemplate& objectTemplate,
                                           const GChildObjectArgs& args)
    : GChildMapObjectBase(parent, args), Settings(objectTemplate.Settings) {
    AdoptTemplateEmitter(objectTemplate, Settings, Ramp);
}

GChildParticleObject::~GChildParticleObject() {
    // Texture uses are released while the twins still exist; twins_ itself is destroyed only after
    // this body.
    ReleaseEmitter(Settings, twins_);
    if (GMapRenderScenes* scenes = RenderScenes()) scenes->RetireObjectTwins(ID);
}

namespace {

// R x v of the matrix's 3 x 3 part, divided by its length (0 stays 0).
GVector3 TurnedUnit(const float (&m)[3][4], const GVector3& v) {
    // Dividing by the length takes the parent's scale out: with a matrix that doubles sizes,
    // (1,0,0) turns to (2,0,0) and comes back as (1,0,0). The translation column is left out
    // because these are directions.
    GVector3 out;
    for (int row = 0; row < 3; ++row)
        out[row] = m[row][0] * v[0] + m[row][1] * v[1] + m[row][2] * v[2];
    const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    for (float& c : out)
        c = length > 0.0f ? c / length : 0.0f;
    return out;
}

} // namespace

void GChildParticleObject::Update(uint32_t sceneIndex, GAIMap&, bool, const GModeledTwinRecord& parentTwin) {
    // A turn-off that completed leaves the child fully off; nothing removes it.
    StepParticleRamp(Settings, Ramp);
    std::unique_ptr<GParticleTwinRecord>& twin = twins_[sceneIndex & 1];
    // The draw distance is chosen only when the twin is made, so a later change of
    // UseParentDrawDistance does not reach an existing twin here.
    if (!twin) {
        const GMapObjectBaseTemplate* drawn =
            UseParentDrawDistance && parentTwin.objectTemplate ? parentTwin.objectTemplate : Template;
        twin = NewTwinRecord<GParticleTwinRecord>(parentTwin.objectId, parentTwin.objectTemplate,
                                                  drawn->MaxDrawDistance);
    }
    twin->detached = false;
    twin->moving = parentTwin.moving;
    twin->childPosition = Position;
    twin->childForward = Forward;
    twin->childUp = Upward;
    // Unlike the directions, the position takes the parent's scale and translation: with no turn
    // and a translation of (100,50,0), Position (0,0,10) lands at (100,50,10).
    const auto& m = parentTwin.matrix;
    std::array<float, 3> p;
    for (int row = 0; row < 3; ++row)
        p[row] = m[row][0] * Position[0] + m[row][1] * Position[1] + m[row][2] * Position[2] + m[row][3];
    WriteEmitterMatrix(twin->matrix, TurnedUnit(m, Forward), TurnedUnit(m, Upward), p);
    twin->childId = ID;
    // The copy carries the twin's own texture use.
    GTexture* held = twin->settings.Texture;
    twin->settings = Settings;
    // Copying Settings whole overwrote the texture pointer without touching its use count, so the
    // old pointer goes back first and MoveTextureUse then makes the change.
    twin->settings.Texture = held;
    MoveTextureUse(twin->settings.Texture, Settings.Texture);
    twin->noReflection = !Template->HasReflection;
    twin->child = true;
    if (GMapRenderScenes* scenes = RenderScenes()) scenes->FeedParticle(sceneIndex & 1, *twin);
}

void GChildParticleObject::ReleaseRender(uint32_t sceneIndex, float) {
    StepParticleRamp(Settings, Ramp);
    // A slot that was never updated has no twin, so there is nothing to hide and none is made.
    if (auto& twin = twins_[sceneIndex & 1]) {
        twin->detached = true;
        twin->moving = false;
        if (GMapRenderScenes* scenes = RenderScenes()) scenes->FeedParticle(sceneIndex & 1, *twin);
    }
}

void GChildParticleObject::PushToScript(LuaState& state) {
    LuaPushEngineValue(state, ChildParticleEffectTag, this);
}

void GChildParticleObject::SaveScript(std::ostream& out, bool) {
    WriteCreationLine(out, false);
}
