// GInterface::InitializeLua: the interface state's classes, tables and member bindings.
#include "interface/interface_script_table.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "interface/g_interface.h"
#include "interface/interface_database.h"
#include "interface/interface_globals.h"
#include "interface/interface_members.h"
#include "interface/interface_search.h"
#include "script/global_state.h"
#include "script/string.h"
#include "script/table.h"

#include <ctime>
#include <deque>

InterfaceClassTags interface_class_tags;

namespace {

constexpr const char* ClassName = "Interface";

// The member table, filled once for the engine run; a name registered again replaces its binding.
LuaInterfacePropertyManager<GInterface>& Members() {
    static LuaInterfacePropertyManager<GInterface> members;
    static std::deque<CLuaBind_Method> bindings;
    static const bool filled = [] {
        for (const auto group : {InterfaceUtilityMembers, InterfaceViewMembers, InterfaceCursorMembers,
                                 InterfacePickMembers, InterfaceDatabaseMembers})
            for (const InterfaceMember& member : group()) {
                bindings.emplace_back(member.function);
                members.AddBinding(member.name, &bindings.back());
            }
        return true;
    }();
    (void)filled;
    return members;
}

// The key as the member table looks it up; null for a key that is no string.
const LuaString* KeyString(LuaState& state) {
    const LuaValue key = state.ValueAt(2);
    return key.IsString() ? state.global->String(key.payload) : nullptr;
}

void SetGlobalValue(LuaState& state, const char* name, LuaValue value) {
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), value);
}

void SetNewTableGlobal(LuaState& state, const char* name) {
    LuaStackGuard guard(state);
    state.PushNewTable();
    SetGlobalValue(state, name, state.ValueAt(-1));
}

void SetActionerTypeGlobal(LuaState& state) {
    LuaStackGuard guard(state);
    LuaTableBuilder builder;
    state.PushNewTable(builder);
    const struct {
        const char* name;
        int32_t value;
    } types[] = {{"None", 0}, {"NeedPoint", 2}, {"NeedUnit", 3}, {"OnOff", 1}, {"SubMenu", 4}, {"Choice", 5}};
    for (const auto& type : types)
        LuaSetFieldInt(builder, type.name, type.value);
    SetGlobalValue(state, "ActionerType", state.ValueAt(-1));
}

} // namespace

void InterfaceSetNumberField(LuaState& state, const char* name, float value) {
    state.ToTable(-1)->Set(LuaValue::String(state.global->NewStringFromText(name)), LuaValue::Number(value));
}

GInterface& InterfaceMemberSelf(LuaState& state, int count) {
    GInterface* ui = GInterface::FromValue(state, 1, interface_class_tags.interfaceObject);
    if (!ui) state.SelfTypeError(ClassName);
    state.CheckArgCount(count + 1, count);
    return *ui;
}

int LuaInterfaceGet(LuaState* state) {
    void* object = GInterface::FromValue(*state, 1, interface_class_tags.interfaceObject);
    const LuaString* key = KeyString(*state);
    if (!key || Members().GetMember(*state, object, *key, ClassName) < 0)
        state->NoMemberError(ClassName, key ? key->Text() : "");
    return 1;
}

int LuaInterfaceSet(LuaState* state) {
    void* object = GInterface::FromValue(*state, 1, interface_class_tags.interfaceObject);
    const LuaString* key = KeyString(*state);
    if (!key || !Members().SetMember(*state, object, *key, ClassName))
        state->NoMemberError(ClassName, key ? key->Text() : "");
    return 0;
}

void GInterface::InitializeLua() {
    random.seed(static_cast<uint32_t>(std::time(nullptr)));
    Open();
    Members();
    LuaUserTypeRegistry& types = global->UserTypes();
    LuaUserType& queryType = types.Register("DBQuery");
    queryType.get = &LuaInterfaceDBQueryGet;
    interface_class_tags.dbQuery = LuaTagFirstClass + queryType.index;
    LuaUserType& interfaceType = types.Register(ClassName);
    interfaceType.get = &LuaInterfaceGet;
    interfaceType.set = &LuaInterfaceSet;
    interface_class_tags.interfaceObject = LuaTagFirstClass + interfaceType.index;
    {
        LuaStackGuard guard(*this);
        LuaPushEngineValue(*this, interface_class_tags.interfaceObject, static_cast<GInterface*>(this));
        SetGlobalValue(*this, "Interface", ValueAt(-1));
    }
    SetNewTableGlobal(*this, "CallBack");
    SetNewTableGlobal(*this, "__InterfaceData");
    SetActionerTypeGlobal(*this);
    hooks_->RegisterSettings(*this);
    interface_class_tags.mapObject = LuaTagFirstClass + types.Register("MapObject").index;
    hooks_->RegisterGlobals(*this);
    RegisterInterfaceGlobals(*this);
    RegisterInterfaceSearch(*this);
}
