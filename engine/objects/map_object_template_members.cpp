// The 21 members every template class shares, readable through every object of the template too.
#include "bindings/script_class_tags.h"
#include "objects/g_map_object_base_template.h"
#include "objects/map_object_script_members.h"
#include "objects/script_member_binding.h"
#include "script/global_state.h"

#include <array>

namespace {

using Template = GMapObjectBaseTemplate;
using Binding = CLuaBind_Functions<Template>;

// A read-only boolean member answering one of the template's kind tests.
template <bool (*Test)(const Template&)> void PushKindTest(LuaState& state, Template& t) {
    state.PushBoolean(Test(t));
}
// Excludes BI explicitly, so a template that answers to both UnitObject and BI is not static.
bool IsStaticModel(const Template& t) {
    return t.Is(GObjectKind::UnitObject) && !t.Is(GObjectKind::BI);
}
// BI itself without its creature and building kinds. A creature template answers false here but
// true to AtLeastBareInteractive, which tests BI alone.
bool IsBareInteractive(const Template& t) {
    return t.Is(GObjectKind::BI) && !t.Is(GObjectKind::Creature) && !t.Is(GObjectKind::Building);
}
// Wraps a single kind as a plain function, the form PushKindTest needs for its template argument.
template <GObjectKind K> bool IsKind(const Template& t) {
    return t.Is(K);
}

// Serves both Name and TemplateName, which therefore give the same text.
void PushName(LuaState& state, Template& t) {
    state.PushStdString(t.Name);
}

Binding name{PushName, nullptr};
// Hands out the address of the template's own list, not a copy. An assignment through the list
// goes to SfxListSet and changes the template itself.
Binding sfx{
    [](LuaState& state, Template& t) { LuaPushEngineValue(state, ScriptClassTags.sfxList, &t.SoundEffects); },
    nullptr};
// The integer passes through a float on reading, so values beyond 16777216 can come back rounded.
Binding subType{[](LuaState& state, Template& t) { state.PushNumber(static_cast<float>(t.SubType)); },
                [](LuaState& state, Template& t) { t.SubType = AssignedInteger(state); }};
// The global table RenderProfile names the values 0 to 2 for scripts; the assigned integer is
// stored here without a range check.
Binding renderProfile{
    [](LuaState& state, Template& t) { state.PushNumber(static_cast<float>(t.RenderProfile)); },
    [](LuaState& state, Template& t) { t.RenderProfile = AssignedInteger(state); }};
Binding doNotShowInEditor{[](LuaState& state, Template& t) { state.PushBoolean(t.DoNotShowInEditor); },
                          [](LuaState& state, Template& t) { t.DoNotShowInEditor = AssignedFlag(state); }};
// There is no getter: scripts can set this value but not read it back. Slot 3 holds the assigned
// value, which is kept as a reference of whatever type it has.
Binding customProperties{nullptr,
                         [](LuaState& state, Template& t) { t.CustomProperties = state.MakeRef(3); }};
// The value is stored as given, without checking that it is a function, and reads back unchanged.
Binding onAssociateDestruction{
    [](LuaState& state, Template& t) { state.PushObject(t.OnAssociateDestruction); },
    [](LuaState& state, Template& t) { t.OnAssociateDestruction = state.MakeRef(3); }};
Binding searchCircleHackName{
    [](LuaState& state, Template& t) { state.PushStdString(t.SearchCircleHackName); },
    [](LuaState& state, Template& t) {
        // A number is stored as the language's own text of it.
        const bool text = state.IsString(3) || state.IsNumber(3);
        // Any value other than a string or number clears the text, so assigning nil removes the
        // name.
        t.SearchCircleHackName = text ? state.ToString(3) : "";
    }};
Binding maxDrawDistance{[](LuaState& state, Template& t) { state.PushNumber(t.MaxDrawDistance); },
                        [](LuaState& state, Template& t) { t.MaxDrawDistance = AssignedFloat(state); }};
Binding hasReflection{[](LuaState& state, Template& t) { state.PushBoolean(t.HasReflection); },
                      [](LuaState& state, Template& t) { t.HasReflection = AssignedFlag(state); }};
// This and the kind members below it have no setter: each read tests the template's kind afresh,
// so nothing is stored that could disagree with it.
Binding isStaticModel{PushKindTest<IsStaticModel>, nullptr};
Binding isBareInteractive{PushKindTest<IsBareInteractive>, nullptr};
Binding isBuilding{PushKindTest<IsKind<GObjectKind::Building>>, nullptr};
Binding isCreature{PushKindTest<IsKind<GObjectKind::Creature>>, nullptr};
Binding isLight{PushKindTest<IsKind<GObjectKind::Light>>, nullptr};
Binding isProjectile{PushKindTest<IsKind<GObjectKind::Projectile>>, nullptr};
Binding isParticleEffect{PushKindTest<IsKind<GObjectKind::ParticleEffect>>, nullptr};
Binding isMarker{PushKindTest<IsKind<GObjectKind::Marker>>, nullptr};
Binding isBattalion{PushKindTest<IsKind<GObjectKind::Battalion>>, nullptr};
// True for BI and the kinds built on it, so it covers creatures and buildings that
// IsBareInteractive leaves out.
Binding atLeastBareInteractive{PushKindTest<IsKind<GObjectKind::BI>>, nullptr};
Binding templateName{PushName, nullptr};

// The rows hold addresses of the bindings above. Those live at namespace scope, so the pointers
// stay valid for the tables that take them over, including the copies each kind makes.
const LuaClassEntry members[] = {
    {"Name", &name},
    {"Sfx", &sfx},
    {"SubType", &subType},
    {"RenderProfile", &renderProfile},
    {"DoNotShowInEditor", &doNotShowInEditor},
    {"CustomProperties", &customProperties},
    {"OnAssociateDestruction", &onAssociateDestruction},
    {"SearchCircleHackName", &searchCircleHackName},
    {"MaxDrawDistance", &maxDrawDistance},
    {"HasReflection", &hasReflection},
    {"IsStaticModel", &isStaticModel},
    {"IsBareInteractive", &isBareInteractive},
    {"IsBuilding", &isBuilding},
    {"IsCreature", &isCreature},
    {"IsLight", &isLight},
    {"IsProjectile", &isProjectile},
    {"IsParticleEffect", &isParticleEffect},
    {"IsMarker", &isMarker},
    {"IsBattalion", &isBattalion},
    {"AtLeastBareInteractive", &atLeastBareInteractive},
    {"TemplateName", &templateName},
};

} // namespace

// The shared table these rows go into is later copied by each kind's set-up, so a row added here
// reaches every template class that inherits from it.
void AddMapObjectTemplateMembers(LuaInterfacePropertyManagerBase& table) {
    table.Add(members);
}
