// LuaSetUp_BI: the BI classes' registration and the BI template constructor.
#include "units/bi_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "objects/g_map_object_base.h"
#include "objects/map_object_script_world.h"
#include "objects/script_class_handlers.h"
#include "script/global_state.h"
#include "script/state.h"
#include "units/g_unit_bi_template.h"
#include "units/static_model_script.h"
#include "units/unit_script_classes.h"

#include <memory>

namespace {

constexpr const char* templateClassName = "BIObjectTemplate";
constexpr const char* objectClassName = "BIObject";

LuaInterfacePropertyManager<GUnitBITemplate> templateMembers;
LuaInterfacePropertyManager<GMapObjectBase> objectMembers;
bool IsBI(const GMapObjectBase& object) {
    return object.Is(GObjectKind::BI);
}
// Names no unit member has read the template's members, then the unit's custom properties, then nil.
const LuaMapObjectClass objectClass{objectClassName, "BI", &objectMembers, &templateMembers, IsBI, true};

const LuaEngineClass templateClass{templateClassName, &templateMembers, &UnitScriptClasses.biObjectTemplate};

// NewBIObjectTemplate, NewUnitBITemplate and NewUnitBareInteractiveTemplate (name).
int NewBIObjectTemplate(LuaState* state) {
    state->CheckArgCount(1, 1);
    const std::string name = LuaCheckStdString(*state, 0, 1);
    LuaCheckTemplateNameUnused(*state, name.c_str());
    return LuaAddScriptTemplate(*state, std::make_shared<GUnitBITemplate>(name));
}

} // namespace

void LuaSetUp_BI(LuaState& state) {
    // The bindings are shared by every state the engine opens; they are added once per process.
    if (templateMembers.Size() == 0) {
        templateMembers.InheritBindings(SMObjectTemplateMemberTable());
        AddBIObjectTemplateMembers(templateMembers);
        objectMembers.InheritBindings(SMObjectMemberTable());
        AddBIObjectMembers(objectMembers);
    }
    state.RegisterGlobalFunction("NewUnitBITemplate", &NewBIObjectTemplate);
    state.RegisterGlobalFunction("NewBIObjectTemplate", &NewBIObjectTemplate);
    state.RegisterGlobalFunction("NewUnitBareInteractiveTemplate", &NewBIObjectTemplate);
    LuaRegisterEngineClass<templateClass>(state);
    ScriptClassTags.biObject = LuaRegisterMapObjectClass<objectClass>(state);
    RegisterBIAccessorClasses(state);
}

LuaInterfacePropertyManagerBase& BIObjectTemplateMemberTable() {
    return templateMembers;
}

LuaInterfacePropertyManagerBase& BIObjectMemberTable() {
    return objectMembers;
}
