// The BI template: unit creation, the actioner tree's look-ups, modifiers, regeneration and the icon
// texture uses of its units.
#include "units/g_unit_bi_template.h"

#include "bindings/script_binding_helpers.h"
#include "raster/g_texture.h"
#include "raster/raster_state.h"
#include "script/global_state.h"
#include "script/state.h"
#include "units/g_unit_bi.h"
#include "units/unit_script_classes.h"

#include <cmath>

// Holds what units of one template share and creates those units. Actioners is an ordered list of
// tree roots, and look-ups by name try the roots in turn, so an earlier root takes precedence over
// a later one. Modifiers are kept per player and run on a unit through ApplyObjectTypeModifiers.
// The regeneration accumulator is shared as well: the first unit to ask in a step advances it, and
// the others read the same amount.
GUnitBITemplate::GUnitBITemplate(const std::string& name, GObjectKind kind)
    : GUnitObjectTemplate(name, kind) {}

GUnitBITemplate::~GUnitBITemplate() {
    // The template's own handle (also its actioner and drop-off lists) goes with the base; its arrays
    // have handles of their own.
    if (!LuaEngineMainState || !LuaEngineMainState->global) return;
    LuaEngineHandles& handles = LuaEngineMainState->global->engineHandles;
    // Handles are revoked by address, so a value that a script kept cannot reach the array's
    // memory once the template is gone.
    handles.Revoke(&DamageAbsorbtion);
    handles.Revoke(&DamageResistance);
    handles.Revoke(&DefenceBonus);
}

void GUnitBITemplate::PushToScript(LuaState& state) {
    // Class number 0 means the script class is not registered, and the script then gets nil.
    if (UnitScriptClasses.biObjectTemplate == 0) {
        state.PushNil();
        return;
    }
    LuaPushEngineValue(state, UnitScriptClasses.biObjectTemplate, this);
}

GMapObjectBase* GUnitBITemplate::CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location,
                                              float hover, const GVector3& forward, const GVector3& up,
                                              int32_t player) {
    // Replaced before construction, so the unit never starts out under another owner.
    if (ForceGaia) player = 0;
    return new GUnitBI(GObjectKind::BI, map, *this, id, location, hover, forward, up, player);
}

// The regeneration step and accumulator are left as they are.
void GUnitBITemplate::ResetCounters() {
    for (auto& list : ObjectTypeModifiers)
        list.clear();
    InstanceCount = 0;
    PlayerInstanceCount.fill(0);
}

GActionerTemplate& GUnitBITemplate::AddActioner(const std::string& name) {
    Actioners.push_back(std::make_shared<GActionerTemplate>(name, NextActionerNumber));
    // The vector holds pointers, so this reference stays good when further roots are added.
    return *Actioners.back();
}

GActionerTemplate* GUnitBITemplate::GetActioner(const std::string& name) const {
    for (const auto& root : Actioners)
        if (root->Name == name) return root.get();
    return nullptr;
}

CLuaObjectRef GUnitBITemplate::FindActioner(const std::string& name) const {
    CLuaObjectRef func;
    for (const auto& root : Actioners)
        if (root->FindFunc(name, func)) break;
    return func;
}

int32_t GUnitBITemplate::FindActionerNumber(const std::string& name) const {
    for (const auto& root : Actioners)
        if (const int32_t number = root->FindNumber(name); number != -1) return number;
    return -1;
}

GTexture* GUnitBITemplate::FindActionerIcon(LuaState& state, const std::string& name,
                                            GMapObjectBase& unit) const {
    for (const auto& root : Actioners)
        if (GTexture* icon = root->FindIcon(state, name, unit)) return icon;
    return nullptr;
}

int32_t GUnitBITemplate::ActionerOnState(LuaState& state, const std::string& name,
                                         GMapObjectBase& unit) const {
    // A match that is off does not end the search: a later root with the same name can still give
    // 1.
    for (const auto& root : Actioners)
        if (const GActionerTemplate* found = root->FindInTree(name))
            if (const_cast<GActionerTemplate*>(found)->IsOn(state, unit)) return 1;
    return 0;
}

void GUnitBITemplate::SetDefaultActionerMasks(GActionerMasks& masks) const {
    for (const auto& root : Actioners)
        root->CollectDefaultMasks(masks);
}

void GUnitBITemplate::AddObjectTypeModifier(const std::string& name, uint32_t player,
                                            CLuaObjectRef function) {
    if (player >= UnitPlayerCount) return;
    // Names are not checked for duplicates, so adding one twice runs both entries.
    ObjectTypeModifiers[player].push_back({name, std::move(function)});
}

bool GUnitBITemplate::HasObjectTypeModifier(const std::string& name, uint32_t player) const {
    if (player >= UnitPlayerCount) return false;
    for (const ObjectTypeModifier& modifier : ObjectTypeModifiers[player])
        if (modifier.name == name) return true;
    return false;
}

void GUnitBITemplate::ApplyObjectTypeModifiers(LuaState& state, uint32_t player, GMapObjectBase& unit) {
    if (player >= UnitPlayerCount) return;
    // By index: a modifier may add modifiers to the list it runs from.
    std::vector<ObjectTypeModifier>& list = ObjectTypeModifiers[player];
    for (size_t k = 0; k < list.size(); ++k) {
        if (list[k].function.IsEmpty()) continue;
        LuaStackGuard guard(state);
        state.PushObject(list[k].function);
        unit.PushToScript(state);
        // The modifier may have emptied the list, for instance through ResetCounters, so k is
        // tested again before the entry is touched.
        if (state.CallFunction(1, 0) != 0 && k < list.size()) list[k].function.Reset();
    }
}

// The fraction is carried over and the whole part handed out once per step. A rate of 6 adds 1.5:
// the accumulator runs 1.5, 2.0, 1.5, 2.0, which gives 1, 2, 1, 2, or 6 points in four steps. A
// negative rate works the same way, as fmod keeps the sign.
int32_t GUnitBITemplate::TakeStepAmount(uint32_t step) {
    if (HitPointRegenRate == 0.0f) return 0;
    // RegenerationStep starts at 0, so a first call with step 0 adds nothing.
    if (step != RegenerationStep) {
        RegenerationStep = step;
        RegenerationAccumulator = std::fmod(RegenerationAccumulator, 1.0f) + HitPointRegenRate * 0.25f;
    }
    return stx::saturate_cast<int32_t>(RegenerationAccumulator);
}

void GUnitBITemplate::AddInstanceResources(GTakenResourceUses& taken) {
    GUnitObjectTemplate::AddInstanceResources(taken);
    CTextureManager& textures = Raster().textureManager;
    // The icons' uses go back with the lists' (recorded with them).
    const auto takeIcon = [&](GTexture* icon) {
        if (!icon) return;
        // The reference and its record must stay paired, since the record is what the use is given
        // back by.
        textures.AddRef(icon);
        taken.textures.push_back(icon);
    };
    takeIcon(Icon);
    for (const auto& root : Actioners)
        takeIcon(root->Icon);
    // A negative value means not set. Once filled in from a View of 0 or more it stays, and later
    // changes to View do not reach it.
    if (FogofWarView < 0.0f) FogofWarView = View;
}
