// The Actioner script class: its members and methods, its get and set handlers and ActionerType.
#include "units/actioner_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "objects/script_class_handlers.h"
#include "objects/script_member_binding.h"
#include "script/global_state.h"
#include "script/state.h"
#include "units/g_actioner_template.h"
#include "units/id_table.h"
#include "units/unit_script_classes.h"

#include <array>
#include <cstdio>
#include <string>

namespace {

// Gives scripts a class value that stands for an engine-side actioner. Each member pairs a getter
// that pushes one value with a setter that reads the assigned one from the stack, and all of them
// sit in one process-wide manager, which LuaSetUp_Actioner fills the first time and then registers
// in the state it is given. Methods test their self value against the class tag before resolving
// it to a GActionerTemplate. LuaPushActioner goes the other way and depends on the tag that
// registration sets.
constexpr const char* className = "Actioner";
// Set handlers find the object at stack position 1, the key at 2 and the assigned value here.
constexpr int assignedIndex = 3;

using Binding = CLuaBind_Functions<GActionerTemplate>;
// Empty until the first set-up; its size doubles as the mark that the entries are in.
LuaInterfacePropertyManager<GActionerTemplate> members;
// A member nobody has reads nil; assigning one is the no-member error.
const LuaEngineClass actionerClass{className, &members, &UnitScriptClasses.actioner, true};

// A string as it is; a number as its "%.5g" text; anything else the empty text.
std::string AssignedText(LuaState& state) {
    // Strings are tested first, so "007" is kept letter for letter and does not pass through the
    // number format.
    if (state.IsString(assignedIndex)) return state.ToString(assignedIndex);
    if (!state.IsNumber(assignedIndex)) return "";
    char text[32];
    // Five significant digits: 2.5 gives "2.5", while 123456 gives "1.2346e+05".
    std::snprintf(text, sizeof text, "%.5g", static_cast<double>(state.ToNumber(assignedIndex)));
    return text;
}

// Empty text counts as not set: Details assigned nil is stored as "" and reads back nil. Name does
// not go through here and reads back as an empty string.
void PushTextOrNil(LuaState& state, const std::string& text) {
    if (text.empty())
        state.PushNil();
    else
        state.PushStdString(text);
}

// Replaces the whole set. The old names go first, so assigning nil leaves it empty; a string gives
// one name, a table gives its string values whatever their keys.
void SetCursorTypes(LuaState& state, GActionerTemplate& a) {
    a.CursorType.clear();
    const LuaValue value = state.ValueAt(assignedIndex);
    if (value.IsString()) {
        a.CursorType.insert(state.ToString(assignedIndex));
        return;
    }
    if (!value.IsTable()) return;
    // The payload is the table's index in the global state, not a pointer, so the table has to be
    // looked up.
    const LuaTable& table = *state.global->Table(value.payload);
    LuaValue key, entry;
    while (table.Next(key, entry)) {
        if (!entry.IsString()) continue;
        const LuaString& text = *state.global->String(entry.payload);
        // Built from pointer and stored length, so a zero byte inside the name does not cut it
        // short.
        a.CursorType.insert(std::string(text.Text(), text.length));
    }
}

// SetIcon is handed the stack position rather than a converted value. There is no getter.
Binding icon{nullptr, [](LuaState& state, GActionerTemplate& a) { a.SetIcon(state, assignedIndex); }};
Binding name{[](LuaState& state, GActionerTemplate& a) { state.PushStdString(a.Name); },
             [](LuaState& state, GActionerTemplate& a) { a.Name = AssignedText(state); }};
Binding details{[](LuaState& state, GActionerTemplate& a) { PushTextOrNil(state, a.Details); },
                [](LuaState& state, GActionerTemplate& a) { a.Details = AssignedText(state); }};
Binding extendedDetails{
    [](LuaState& state, GActionerTemplate& a) { PushTextOrNil(state, a.ExtendedDetails); },
    [](LuaState& state, GActionerTemplate& a) { a.ExtendedDetails = AssignedText(state); }};
Binding cursorType{nullptr, SetCursorTypes};
// The number is not checked here against the entries of ActionerType.
Binding type{[](LuaState& state, GActionerTemplate& a) { state.PushNumber(static_cast<float>(a.Type)); },
             [](LuaState& state, GActionerTemplate& a) { a.Type = AssignedInteger(state); }};
// The conversion to a mask happens on assignment, so a script reads back the mask's handle and not
// the table it assigned.
Binding targetExclude{
    [](LuaState& state, GActionerTemplate& a) { state.PushHandle(a.TargetExcludeSubTypes); },
    [](LuaState& state, GActionerTemplate& a) {
        a.TargetExcludeSubTypes = LuaIDTableToMask(state, assignedIndex);
    }};
Binding targetInclude{
    [](LuaState& state, GActionerTemplate& a) { state.PushHandle(a.TargetIncludeSubTypes); },
    [](LuaState& state, GActionerTemplate& a) {
        a.TargetIncludeSubTypes = LuaIDTableToMask(state, assignedIndex);
    }};
Binding defaultShown{[](LuaState& state, GActionerTemplate& a) { state.PushBoolean(a.DefaultShown); },
                     [](LuaState& state, GActionerTemplate& a) { a.DefaultShown = AssignedFlag(state); }};
Binding defaultGreyed{[](LuaState& state, GActionerTemplate& a) { state.PushBoolean(a.DefaultGreyed); },
                      [](LuaState& state, GActionerTemplate& a) { a.DefaultGreyed = AssignedFlag(state); }};
Binding defaultReded{[](LuaState& state, GActionerTemplate& a) { state.PushBoolean(a.DefaultReded); },
                     [](LuaState& state, GActionerTemplate& a) { a.DefaultReded = AssignedFlag(state); }};
Binding stats{nullptr, [](LuaState& state, GActionerTemplate& a) {
                  a.Stats = LuaTableToStats(state, assignedIndex, "Stats");
              }};
// The stack slot holding the value is gone once the handler returns, so the actioner keeps a
// reference made by MakeRef; the getter pushes what it refers to.
Binding checkIsOn{[](LuaState& state, GActionerTemplate& a) { state.PushObject(a.CheckIsOn); },
                  [](LuaState& state, GActionerTemplate& a) { a.CheckIsOn = state.MakeRef(assignedIndex); }};
Binding func{[](LuaState& state, GActionerTemplate& a) { state.PushObject(a.Func); },
             [](LuaState& state, GActionerTemplate& a) { a.Func = state.MakeRef(assignedIndex); }};

// The self actioner and the one string argument of a method.
GActionerTemplate& CheckSelfAndName(LuaState& state, std::string& nameOut) {
    // This test has to come before the cast below, which does no check of its own.
    if (!IsScriptClassTag(state.ValueAt(1).tag, UnitScriptClasses.actioner)) state.SelfTypeError(className);
    auto& actioner = *static_cast<GActionerTemplate*>(LuaResolveEngineObject(state, 1, actionerClass));
    // Self counts in the first number but not in the second: two stack values, one argument. The
    // name is therefore at stack position 2.
    state.CheckArgCount(2, 1);
    nameOut = LuaCheckStdString(state, 1, 1);
    return actioner;
}

// Hands the result of the add back to the script, which can then set its members directly.
int AddSubActioner(LuaState* state) {
    std::string subName;
    GActionerTemplate& actioner = CheckSelfAndName(*state, subName);
    LuaPushActioner(*state, actioner.AddSubActioner(subName));
    return 1;
}

// Adds nothing: a name that is not found gives nil, so a script can test before calling
// AddSubActioner.
int GetSubActioner(LuaState* state) {
    std::string subName;
    GActionerTemplate& actioner = CheckSelfAndName(*state, subName);
    GActionerTemplate* found = actioner.FindSubActioner(subName);
    if (found)
        LuaPushActioner(*state, *found);
    else
        state->PushNil();
    return 1;
}

// The array is temporary, but the bindings and functions it points at last as long as the program,
// as the shared manager needs.
void AddMembers() {
    const LuaClassEntry table[] = {
        {"Icon", &icon},
        {"Name", &name},
        {"Details", &details},
        {"ExtendedDetails", &extendedDetails},
        {"CursorType", &cursorType},
        {"Type", &type},
        {"TargetExcludeSubTypes", &targetExclude},
        {"TargetIncludeSubTypes", &targetInclude},
        {"DefaultShown", &defaultShown},
        {"DefaultGreyed", &defaultGreyed},
        {"DefaultReded", &defaultReded},
        {"Stats", &stats},
        {"CheckIsOn", &checkIsOn},
        {"Func", &func},
        {"AddSubActioner", &AddSubActioner},
        {"GetSubActioner", &GetSubActioner},
    };
    members.Add(table);
}

LuaValue Text(LuaState& state, const char* text) {
    return LuaValue::String(state.global->NewStringFromText(text));
}

void SetActionerTypeTable(LuaState& state) {
    LuaTable& types = state.global->NewTable();
    constexpr std::array<std::pair<const char*, GActionerType>, 6> entries = {{
        {"None", GActionerType::None},
        {"OnOff", GActionerType::OnOff},
        {"NeedPoint", GActionerType::NeedPoint},
        {"NeedUnit", GActionerType::NeedUnit},
        {"SubMenu", GActionerType::SubMenu},
        {"Choice", GActionerType::Choice},
    }};
    for (const auto& [key, value] : entries)
        types.Set(Text(state, key), LuaValue::Number(static_cast<float>(value)));
    // Marked only once the loop has put the entries in.
    types.readOnly = 1;
    types.strict = 1;
    // Globals belong to one state, so this table is built again for each state, unlike the shared
    // bindings.
    state.Globals().Set(Text(state, "ActionerType"), LuaValue::Table(types.index));
}

} // namespace

void LuaSetUp_Actioner(LuaState& state) {
    // The bindings are shared by every state the engine opens; they are added once per process.
    if (members.Size() == 0) AddMembers();
    LuaRegisterEngineClass<actionerClass>(state);
    SetActionerTypeTable(state);
}

int LuaPushActioner(LuaState& state, GActionerTemplate& actioner) {
    if (UnitScriptClasses.actioner == 0) return state.PushNil();
    return LuaPushEngineValue(state, UnitScriptClasses.actioner, &actioner);
}

// Holds no entries before LuaSetUp_Actioner has run once, so a caller that wants them must come
// after it.
LuaInterfacePropertyManagerBase& ActionerMemberTable() {
    return members;
}
