// LuaSetUp_StaticModeled: the static-model classes' registration, the template constructor and the
// number constants.
#include "units/static_model_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "objects/g_map_object_base.h"
#include "objects/map_object_script_members.h"
#include "objects/map_object_script_world.h"
#include "objects/script_class_handlers.h"
#include "script/global_state.h"
#include "script/state.h"
#include "units/g_unit_object_template.h"
#include "units/unit_script_classes.h"

#include <array>
#include <memory>

namespace {

// The script-visible class names. Scripts and the class descriptors below depend on the exact
// spelling.
constexpr const char* templateClassName = "SMObjectTemplate";
constexpr const char* objectClassName = "SMObject";

// One table serves all script states. It stays empty until the first LuaSetUp_StaticModeled call
// fills it.
LuaInterfacePropertyManager<GMapObjectBase> objectMembers;
// The kind test for SMObject. Bindings such as Scale downcast to GUnitObject without checking, so
// this must accept only objects for which that cast holds.
bool IsUnitObject(const GMapObjectBase& object) {
    return object.Is(GObjectKind::UnitObject);
}
// Names that are no member read the unit's custom properties, nil when it has none of that name.
const LuaMapObjectClass objectClass{objectClassName, objectClassName, &objectMembers,
                                    nullptr,         IsUnitObject,    true};

LuaInterfacePropertyManager<GUnitObjectTemplate> templateMembers;
const LuaEngineClass templateClass{templateClassName, &templateMembers, &UnitScriptClasses.smObjectTemplate};

// NewSMObjectTemplate and NewUnitObjectTemplate (name).
int NewSMObjectTemplate(LuaState* state) {
    // The checks run from cheap to specific, argument count, then string, then unused name, and
    // all come before the template is built and handed over as a shared pointer.
    state->CheckArgCount(1, 1);
    const std::string name = LuaCheckStdString(*state, 0, 1);
    LuaCheckTemplateNameUnused(*state, name.c_str());
    return LuaAddScriptTemplate(*state, std::make_shared<GUnitObjectTemplate>(name));
}

// The key is created through the state's own string store, so the global is found by scripts
// running in that state.
void SetGlobal(LuaState& state, const char* name, LuaValue value) {
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), value);
}

} // namespace

void LuaSetUp_StaticModeled(LuaState& state) {
    // The bindings are shared by every state the engine opens; they are added once per process.
    if (templateMembers.Size() == 0) {
        // Each table takes the shared map-object members first and then its own. Both tables are
        // filled in this one block, because the size of templateMembers alone decides whether the
        // work is already done.
        templateMembers.InheritBindings(MapObjectTemplateMemberTable());
        AddSMObjectTemplateMembers(templateMembers);
        objectMembers.InheritBindings(MapObjectMemberTable());
        AddSMObjectProperties(objectMembers);
        AddSMObjectMethods(objectMembers);
    }
    // Two separate sets that reuse the values 0 to 2. LandOnly and NoInput are both 0, so a number
    // means something only together with the member it is assigned to.
    constexpr std::array<std::pair<const char*, float>, 6> constants = {{
        {"LandOnly", 0.0f},
        {"WaterOnly", 1.0f},
        {"BothLandWater", 2.0f},
        {"NoInput", 0.0f},
        {"InputUnit", 1.0f},
        {"InputPoint", 2.0f},
    }};
    for (const auto& [name, value] : constants)
        SetGlobal(state, name, LuaValue::Number(value));
    // Both names run the same constructor and so build the same kind of template.
    state.RegisterGlobalFunction("NewUnitObjectTemplate", &NewSMObjectTemplate);
    state.RegisterGlobalFunction("NewSMObjectTemplate", &NewSMObjectTemplate);
    LuaRegisterEngineClass<templateClass>(state);
    // The tag goes into the shared ScriptClassTags, where the SMObject methods compare it with the
    // tag of their self argument.
    ScriptClassTags.smObject = LuaRegisterMapObjectClass<objectClass>(state);
    RegisterUnitResourceLists(state);
}

// Gives out the live table, not a copy. A class that wants to inherit from it has to ask after
// LuaSetUp_StaticModeled has run, since before that the table holds no members.
LuaInterfacePropertyManagerBase& SMObjectMemberTable() {
    return objectMembers;
}

LuaInterfacePropertyManagerBase& SMObjectTemplateMemberTable() {
    return templateMembers;
}
