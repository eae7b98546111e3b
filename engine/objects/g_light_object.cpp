// GLightObject: construction, the per-step twins, cell lists and save lines.
#include "objects/g_light_object.h"

#include "base/engine_settings.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "map/g_map_render_scenes.h"
#include "objects/cell_bounds_square.h"
#include "script/state.h"

#include <cmath>
#include <ostream>

// Puts lights on the map and shows them through two records per scene copy: a sphere icon, shown
// while the drawHiddenUnits setting is on, and the light itself, shown while the object is
// enabled. Update refreshes or detaches both from the object's current fields, then feeds them to
// the map's render scenes. The setters leave the records alone, so the picture follows at the next
// Update of that scene copy.
GLightObjectTemplate::GLightObjectTemplate(const std::string& name)
    : GMapObjectBaseTemplate(GObjectKind::Light, name) {}

GLightObjectTemplate::~GLightObjectTemplate() {
    LuaRevokeEngineValue(&Color);
}

void GLightObjectTemplate::PushToScript(LuaState& state) {
    state.PushNil();
}

GMapObjectBase* GLightObjectTemplate::CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location,
                                                   float hover, const GVector3& forward, const GVector3& up,
                                                   int32_t) {
    return new GLightObject(map, *this, id, hover, forward, up, location.x, location.y);
}

// Colour, intensity and cap are copied, so later changes to the template leave existing lights as
// they are.
GLightObject::GLightObject(GAIMap& map, GLightObjectTemplate& objectTemplate, uint32_t id, float hover,
                           const GVector3& forward, const GVector3& up, float x, float y)
    : GMapObjectBase(GObjectKind::Light, map, objectTemplate, id, x, y, 0, hover, forward, up),
      Color(objectTemplate.Color), Intensity(objectTemplate.Intensity), Cap(objectTemplate.Cap) {
    Flags |= GMapObjectFlags::LightEnabled;
}

// The map is read without a null test, so it must outlive its lights; only its render scenes may
// be missing.
GLightObject::~GLightObject() {
    LuaRevokeEngineValue(&Color);
    if (Map->RenderScenes) Map->RenderScenes->RetireObjectTwins(ID);
}

void GLightObject::LinkToCell(GMapCell& cell) {
    cell.Link(cell.lights, *this);
}

void GLightObject::UnlinkFromCell(GMapCell& cell) {
    cell.Unlink(cell.lights, *this);
}

void GLightObject::MarkCellChanged(GMapCell& cell) {
    cell.Mark(cell.lights);
}

// The reach grows with Intensity: 2 passes 40 to the bounds. This is why SetIntensity has to mark
// the cell.
void GLightObject::AddToCellBounds(std::array<float, 4>& box) const {
    GrowBoundsBySquare(box, x, y, 20.0f * Intensity);
}

// Assigning Intensity directly would skip the mark and leave the cell unaware that its bounds
// changed. A light in no cell has nothing to mark.
void GLightObject::SetIntensity(float intensity) {
    Intensity = intensity;
    if (CurrentCell) MarkCellChanged(*CurrentCell);
}

void GLightObject::SetEnabled(bool enabled) {
    if (enabled)
        Flags |= GMapObjectFlags::LightEnabled;
    else
        Flags &= ~GMapObjectFlags::LightEnabled;
}

bool GLightObject::Update(uint32_t sceneIndex, GObjectStepPhase, uint32_t&) {
    const uint32_t slot = sceneIndex & 1;
    const float z = Elevation + Hover;
    if (engine_settings->drawHiddenUnits)
        UpdateIcon(slot, z);
    else if (icons_[slot])
        icons_[slot]->detached = true;
    if (Enabled())
        UpdateLight(slot, z);
    else if (lights_[slot])
        lights_[slot]->detached = true;
    // Feeding comes after both branches, so a record that was just detached is sent too and the
    // scenes learn to hide it. Slots never filled are skipped.
    if (GMapRenderScenes* scenes = Map->RenderScenes.get()) {
        if (icons_[slot]) scenes->FeedSphereIcon(slot, *icons_[slot]);
        if (lights_[slot]) scenes->FeedLight(slot, *lights_[slot]);
    }
    return false;
}

namespace {

// Makes the record on first use and attaches it again on later calls, which undoes an earlier
// hiding by Update.
template <class Twin> Twin& MakeTwin(std::unique_ptr<Twin>& twin, const GMapObjectBase& object) {
    if (!twin) {
        twin = NewTwinRecord<Twin>(object.ID, object.Template, object.Template->MaxDrawDistance);
    }
    twin->detached = false;
    return *twin;
}

float Length(const std::array<float, 3>& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

} // namespace

void GLightObject::UpdateIcon(uint32_t slot, float z) {
    GSphereIconRecord& icon = MakeTwin(icons_[slot], *this);
    icon.position = {x, y, z};
    icon.size = 6.0f;
    // A black light has no direction to normalise: its icon is black rather than NaN.
    const float length = Length(Color);
    // Scales the colour to length 0.5 whatever its strength: (3,4,0) has length 5 and factor 0.1,
    // giving (0.3,0.4,0).
    const float factor = length > 0.0f ? 0.5f / length : 0.0f;
    icon.colour = {Color[0] * factor, Color[1] * factor, Color[2] * factor, 1.0f};
}

void GLightObject::UpdateLight(uint32_t slot, float z) {
    GLightTwinRecord& light = MakeTwin(lights_[slot], *this);
    light.position = {x, y, z};
    light.cap = Cap;
    for (int k = 0; k < 3; ++k)
        light.colour[k] = Color[k] * Intensity * 1000.0f;
    float largest = light.colour[0];
    for (int k = 1; k < 3; ++k)
        if (light.colour[k] > largest) largest = light.colour[k];
    // The range is the distance at which the strongest channel divided by distance squared falls
    // to 0.1. Colour (1,0.5,0) at intensity 2 gives channels 2000, 1000 and 0, so the range is the
    // root of 20000, about 141.
    light.range = std::sqrt(largest / 0.1f);
    light.brightness = Length(light.colour);
}

void GLightObject::PushToScript(LuaState& state) {
    state.Push(LuaValue{ScriptClassTags.lightObject, ID});
}

// Moves the existing records of both scene copies but not the object, so the next Update that
// refreshes a record puts it back at x, y and Elevation + Hover.
void GLightObject::SetRenderPosition(float px, float py, float pz) {
    for (auto& icon : icons_)
        if (icon) icon->position = {px, py, pz};
    for (auto& light : lights_)
        if (light) light->position = {px, py, pz};
}

// The base lines go first; the two lines here then assign to the same O.
void GLightObject::SaveScript(std::ostream& out, bool withLinks) {
    GMapObjectBase::SaveScript(out, withLinks);
    out << "O.Color={" << Color[0] << "," << Color[1] << "," << Color[2] << "}\r\n";
    out << "O.Intensity=" << Intensity << "\r\n";
}
