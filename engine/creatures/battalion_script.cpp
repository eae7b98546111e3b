// LuaSetUp_Battalion: the Battalion and BattalionTemplate classes, their handlers and the globals
// NewBattalionTemplate and ValidBattalion.
#include "creatures/battalion_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_world.h"
#include "creatures/creature_script.h"
#include "creatures/creature_script_classes.h"
#include "creatures/g_battalion.h"
#include "creatures/g_battalion_template.h"
#include "objects/custom_properties.h"
#include "objects/map_object_script_world.h"
#include "objects/script_class_handlers.h"
#include "script/global_state.h"
#include "script/state.h"

#include <memory>
#include <string>

namespace {

// Besides naming the class at registration, this goes into the member lookups, so even a template
// member read through a battalion is looked up under the name Battalion.
constexpr const char* battalionClassName = "Battalion";

// Serves two purposes: it is the member table of the BattalionTemplate class, and BattalionGet
// falls back on it for names a battalion lacks.
LuaInterfacePropertyManager<GUnitBITemplate> templateMembers;
LuaInterfacePropertyManager<GBattalion> battalionMembers;

// Script values hold an ID, not a pointer, so a value kept after its battalion is gone ends in a
// script error instead of a dangling reference. The dereference relies on RaiseError not
// returning.
GBattalion& ResolveBattalion(LuaState& state, uint32_t id) {
    GBattalion* battalion = EngineScriptWorld().FindBattalion(id);
    if (!battalion) state.RaiseError("Attempt to access Battalion that no longer exists");
    return *battalion;
}

// The member name when the key is a string; null otherwise (matches no member).
const LuaString* KeyString(LuaState& state) {
    const LuaValue key = state.ValueAt(2);
    return key.IsString() ? state.global->String(key.payload) : nullptr;
}

// The battalion's members, then the template's (read on its template), then its custom properties,
// then nil.
int BattalionGet(LuaState* state) {
    GBattalion& battalion = ResolveBattalion(*state, state->ValueAt(1).payload);
    if (const LuaString* key = KeyString(*state)) {
        // A result of 1 means a value was pushed; anything else passes the key on. MemberCap is
        // answered here, while MaxMemberCap is not a battalion member and is found on the template
        // below.
        if (battalionMembers.GetMember(*state, &battalion, *key, battalionClassName) == 1) return 1;
        GUnitBITemplate* battalionTemplate = battalion.Template;
        if (templateMembers.GetMember(*state, battalionTemplate, *key, battalionClassName) == 1) return 1;
    }
    // Keys that are not strings, such as 5, skip both member tables and come straight here.
    if (LuaGetCustomProperty(battalion.CustomProperties, *state) == 1) return 1;
    state->PushNil();
    return 1;
}

// Template members cannot be assigned through a battalion.
int BattalionSet(LuaState* state) {
    GBattalion& battalion = ResolveBattalion(*state, state->ValueAt(1).payload);
    const LuaString* key = KeyString(*state);
    // True means the assignment was handled. Other names go on to the custom properties, so a
    // script can store its own fields on a battalion.
    if (key && battalionMembers.SetMember(*state, &battalion, *key, battalionClassName)) return 0;
    if (LuaSetCustomProperty(battalion.CustomProperties, *state)) return 0;
    // The handler has no return after this call because it does not come back. A key that is not a
    // string is converted to text for the message.
    state->NoMemberError(battalionClassName, key ? key->Text() : state->ToString(2));
}

// A missing member reads nil, as on creature templates.
const LuaEngineClass templateClass{"BattalionTemplate", &templateMembers,
                                   &CreatureScriptClasses.battalionTemplate, true};

// The name is checked before the template is created, so a name already in use adds nothing.
int NewBattalionTemplate(LuaState* state) {
    state->CheckArgCount(1, 1);
    const std::string name = LuaCheckStdString(*state, 0, 1);
    LuaCheckTemplateNameUnused(*state, name.c_str());
    return LuaAddScriptTemplate(*state, std::make_shared<GBattalionTemplate>(name));
}

int ValidBattalion(LuaState* state) {
    state->CheckArgCount(1, 1);
    const LuaValue value = state->ValueAt(1);
    // The tag is tested first because only a Battalion value's payload is a battalion ID. Other
    // values give false instead of an error, which lets scripts test a value before using it.
    state->PushBoolean(IsScriptClassTag(value.tag, ScriptClassTags.battalion) &&
                       EngineScriptWorld().FindBattalion(value.payload) != nullptr);
    return 1;
}

} // namespace

void LuaSetUp_Battalion(LuaState& state) {
    // The bindings are shared by every state the engine opens; they are added once per process.
    if (templateMembers.Size() == 0) {
        // Inheriting first puts the creature template's members in place before the battalion's
        // own are added. It also makes the table non-empty, which is what stops a second call from
        // adding everything again.
        templateMembers.InheritBindings(CreatureObjectTemplateMemberTable());
        AddBattalionTemplateMembers(templateMembers);
        AddBattalionMembers(battalionMembers);
        AddBattalionMethods(battalionMembers);
    }
    LuaRegisterEngineClass<templateClass>(state);
    // Runs for each state, unlike the tables above. The tag kept here is what ValidBattalion and
    // the self checks compare against.
    ScriptClassTags.battalion = LuaRegisterClass(state, battalionClassName, &BattalionGet, &BattalionSet);
    state.RegisterGlobalFunction("NewBattalionTemplate", &NewBattalionTemplate);
    state.RegisterGlobalFunction("ValidBattalion", &ValidBattalion);
}

// For methods with optional arguments, such as TeleportToPosition, which check their argument
// count themselves. The tag is tested before the payload is used as an ID.
GBattalion& LuaCheckBattalionSelfOnly(LuaState& state) {
    const LuaValue self = state.ValueAt(1);
    if (!IsScriptClassTag(self.tag, ScriptClassTags.battalion)) state.SelfTypeError(battalionClassName);
    return ResolveBattalion(state, self.payload);
}

// Self is checked before the count, so a call on the wrong kind of value reports the type error
// first. The count excludes self, hence the extra one.
GBattalion& LuaCheckBattalionSelf(LuaState& state, int count) {
    GBattalion& battalion = LuaCheckBattalionSelfOnly(state);
    state.CheckArgCount(count + 1, count);
    return battalion;
}
