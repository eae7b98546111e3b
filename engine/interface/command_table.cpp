// The twenty functions of Command. Each tests its object, its count and its argument types, then
// appends at most one input event to the pending commands.
#include "interface/command_table.h"

#include "bindings/script_binding_helpers.h"
#include "bindings/script_world.h"
#include "interface/g_interface.h"
#include "render/gfx_drawn_scene.h"
#include "render/gfx_pick.h"
#include "render/gfx_scene.h"
#include "scenario/g_scenario.h"
#include "script/global_state.h"
#include "script/string.h"
#include "script/table.h"

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Turns script calls on Command into input events. LuaCommandGet finds a member's C function by
// name; once called, that function gets the interface from Self, reads its arguments, and then
// queues an event through Append or hands the pending list to the drawn scene. SelectUnit and
// SelectFrustum also change the scene's own selection at once, while GetGameValue queues nothing
// and returns a value. RegisterCommandTable has to run first, because it sets the class tag that
// Self tests against.
constexpr const char* ClassName = "Command";
namespace Kind = GInputEventKind;

// The interface after the self test and the count test: `count` arguments after the object, or at
// least `count` when `atLeast`.
GInterface& Self(LuaState& state, int count, bool atLeast = false) {
    // The object itself is stack index 1, which is why the count tests below add one.
    // SelfTypeError must not return, as ui is dereferenced at the end.
    GInterface* ui = GInterface::FromValue(state, 1, interface_class_tags.command);
    if (!ui) state.SelfTypeError(ClassName);
    if (atLeast)
        state.CheckMinArgCount(count + 1, count);
    else
        state.CheckArgCount(count + 1, count);
    return *ui;
}

// Argument n after the object (n from 1).
float Number(LuaState& state, int n) {
    // These readers count from the first argument after the object, while direct calls on the
    // state use stack indices, one higher: Text(*state, 5) and state->IsNil(6) mean the same
    // argument.
    return LuaCheckNumber(state, n, n);
}
int32_t Integer(LuaState& state, int n) {
    return LuaCheckInteger(state, n, n);
}
bool Boolean(LuaState& state, int n) {
    return LuaCheckBoolean(state, n, n);
}
std::string Text(LuaState& state, int n) {
    return LuaCheckString(state, n, n);
}
GEventValue IntegerValue(int32_t value) {
    // Integers travel as floats, which are exact only up to 16777216 in size; 16777217 would
    // arrive as 16777216.
    return GEventValue::Number(static_cast<float>(value));
}

int Append(GInterface& ui, GInputEvent event) {
    // The 0 returned below is the number of script results, so a command can end by returning
    // Append directly.
    ui.pendingCommands.push_back(std::move(event));
    return 0;
}

// A command whose values are the name and each later argument converted.
int NamedWithValues(LuaState* state, uint32_t kind) {
    GInterface& ui = Self(*state, 1, true);
    GInputEvent event(kind);
    event.parameters.emplace_back(Text(*state, 1));
    // Index 1 is the object and index 2 the name already stored, so a frame of four values adds
    // two more parameters.
    for (int index = 3; index <= state->FrameCount(); ++index)
        event.parameters.push_back(GEventValue::FromScriptArgTyped(*state, index));
    return Append(ui, std::move(event));
}

// A command of one kind with no arguments.
template <uint32_t kind> int Plain(LuaState* state) {
    return Append(Self(*state, 0), GInputEvent(kind));
}

// A command of one kind with one integer argument.
template <uint32_t kind> int WithInteger(LuaState* state) {
    GInterface& ui = Self(*state, 1);
    GInputEvent event(kind);
    event.parameters.push_back(IntegerValue(Integer(*state, 1)));
    return Append(ui, std::move(event));
}

int EnableTrigger(LuaState* state) {
    return NamedWithValues(state, Kind::EnableTrigger);
}

int ResumeTrigger(LuaState* state) {
    return NamedWithValues(state, Kind::ResumeTrigger);
}

// A window pixel, truncated to whole pixels, in clip coordinates.
std::array<float, 2> ClipPoint(float x, float y) {
    return WindowPixelToClip(std::trunc(x), std::trunc(y));
}

// The commands that pick act on the drawn scene; with no scenario they do nothing.
int SelectUnit(LuaState* state) {
    GInterface& ui = Self(*state, 2);
    // The arguments are read before the scene is looked up, so a wrong type raises its error even
    // when no scenario is running.
    const std::string reference = Text(*state, 1);
    const bool add = Boolean(*state, 2);
    GFXScene* scene = ui.DrawnScene();
    GFXMapObjectBase* twin = scene ? scene->FindObjectByRef(reference) : nullptr;
    if (!twin || !(twin->flags & GFXTwinFlags::Selectable)) return 0;
    // Clearing waits until the object is found and is selectable, so a bad reference leaves the
    // current selection as it was.
    if (!add) scene->selectedObjects.clear();
    scene->AddToSelection(*twin);
    GInputEvent event(Kind::SelectUnits);
    // The first parameter is the reverse of the script's flag: true replaces the selection and
    // false adds to it. SelectFromSelection and SelectFrustum use the same order.
    event.parameters = {GEventValue(!add), GEventValue::ObjectID(twin->objectId)};
    return Append(ui, std::move(event));
}

int SelectFromSelection(LuaState* state) {
    GInterface& ui = Self(*state, 2);
    const int32_t index = Integer(*state, 1);
    const bool add = Boolean(*state, 2);
    GInputEvent event(Kind::SelectFromSelection);
    event.parameters.emplace_back(!add);
    // The index is passed on without a range test here.
    event.parameters.push_back(IntegerValue(index));
    return Append(ui, std::move(event));
}

int SelectFrustum(LuaState* state) {
    GInterface& ui = Self(*state, 6);
    float corners[4];
    for (int n = 1; n <= 4; ++n)
        corners[n - 1] = Number(*state, n);
    // Index 6 is the fifth argument, the reference. Nil means no filter, and anything else has to
    // pass the string check.
    const bool byReference = !state->IsNil(6);
    const std::string reference = byReference ? Text(*state, 5) : std::string();
    const bool add = Boolean(*state, 6);
    GFXScene* scene = ui.DrawnScene();
    if (!scene) return 0;
    const GMapObjectBaseTemplate* filter = nullptr;
    if (byReference) {
        const GFXMapObjectBase* twin = scene->FindObjectByRef(reference);
        if (!twin || !(twin->flags & GFXTwinFlags::Selectable)) return 0;
        // The referenced object supplies only its template, which narrows the pick; it is not
        // itself added to the selection here.
        filter = twin->objectTemplate;
    }
    const auto [ax, ay] = ClipPoint(corners[0], corners[1]);
    const auto [bx, by] = ClipPoint(corners[2], corners[3]);
    std::vector<GFXPickRecord> picked;
    // A drawn scene means a running scenario.
    const auto player = static_cast<uint32_t>(ui.Scenario()->LocalPlayer());
    scene->SelectFrustum(player, ax, ay, bx, by, filter, picked);
    // An empty pick queues nothing and leaves the selection alone, even when the script did not
    // ask to add.
    if (picked.empty()) return 0;
    GInputEvent event(Kind::SelectUnits);
    event.parameters.emplace_back(!add);
    // Three picked objects with add set give the parameters false, id, id, id.
    for (const GFXPickRecord& record : picked) {
        event.parameters.push_back(GEventValue::ObjectID(record.objectId));
        scene->AddToSelection(*record.twin);
    }
    return Append(ui, std::move(event));
}

int Task(LuaState* state) {
    GInterface& ui = Self(*state, 5);
    float points[4];
    for (int n = 1; n <= 4; ++n)
        points[n - 1] = Number(*state, n);
    const bool flag = Boolean(*state, 5);
    GFXScene* scene = ui.DrawnScene();
    if (!scene) return 0;
    const auto [pressX, pressY] = ClipPoint(points[0], points[1]);
    const auto [releaseX, releaseY] = ClipPoint(points[2], points[3]);
    // The scene receives the pending list itself, so whatever the task produces is appended there
    // and not through Append.
    scene->CommandTask(flag, ui.pendingCommands, pressX, pressY, releaseX, releaseY);
    return 0;
}

int TaskToPercentOfMap(LuaState* state) {
    GInterface& ui = Self(*state, 3);
    const float fx = Number(*state, 1);
    const float fy = Number(*state, 2);
    const bool flag = Boolean(*state, 3);
    // The two fractions go to the scene as they are, without the pixel-to-clip conversion that
    // Task applies.
    if (GFXScene* scene = ui.DrawnScene()) scene->CommandTaskToPercentOfMap(flag, ui.pendingCommands, fx, fy);
    return 0;
}

int SelectInCircle(LuaState* state) {
    Self(*state, 5);
    for (int n = 1; n <= 3; ++n)
        Number(*state, n);
    Text(*state, 4);
    Boolean(*state, 5);
    return 0;
}

int Actioner(LuaState* state) {
    GInterface& ui = Self(*state, 2, true);
    GInputEvent event(Kind::Actioner);
    event.parameters.emplace_back(Text(*state, 1));
    // Stack index 3 is argument 2, the number the error reports. The values after the table start
    // at index 4 and become positional parameters, while the table's entries become named ones.
    if (!state->IsTable(3)) state->ArgTypeError(2, 2, "Table");
    for (int index = 4; index <= state->FrameCount(); ++index)
        event.parameters.push_back(GEventValue::FromScriptArgTyped(*state, index));
    const LuaTable& table = *state->ToTable(3);
    LuaValue key, value;
    while (table.Next(key, value)) {
        // Keys that are neither strings nor numbers are skipped without an error.
        if (!key.IsString() && !key.IsNumber()) continue;
        LuaStackGuard guard(*state);
        // The name is read from a pushed copy, so the local key that Next continues from stays
        // untouched. The guard covers one round, which keeps a large table from piling values on
        // the stack.
        state->Push(key);
        const std::string name = state->ToString(-1);
        state->Push(value);
        // The number key 1 and the string key "1" share the name "1", so the one visited later
        // wins.
        event.named[name] = GEventValue::FromScriptArgTyped(*state, -1);
    }
    return Append(ui, std::move(event));
}

int RemoveGestation(LuaState* state) {
    GInterface& ui = Self(*state, 1);
    GInputEvent event(Kind::RemoveGestation);
    event.parameters.emplace_back(Text(*state, 1));
    return Append(ui, std::move(event));
}

int SetGameValue(LuaState* state) {
    GInterface& ui = Self(*state, 2);
    GInputEvent event(Kind::SetGameValue);
    event.parameters.emplace_back(Text(*state, 1));
    event.parameters.push_back(GEventValue::FromScriptArgTyped(*state, 3));
    return Append(ui, std::move(event));
}

int GetGameValue(LuaState* state) {
    // Called only for its checks, since the value comes from the script state's globals and not
    // from the interface object.
    Self(*state, 1);
    const std::string key = Text(*state, 1);
    const LuaValue data =
        state->Globals().Get(LuaValue::String(state->global->NewStringFromText("__InterfaceData")));
    // Without a table in that global the script gets nil, not an error. The 1 after the comma is
    // the result count.
    if (!data.IsTable()) return state->PushNil(), 1;
    const LuaValue value = state->global->Table(data.payload)
                               ->Get(LuaValue::String(state->global->NewStringFromText(key.c_str())));
    return state->Push(value), 1;
}

struct Member {
    const char* name;
    LuaCFunction function;
};

// A C function receives only the state, so commands that differ just in event kind get theirs as a
// template argument. Names are compared exactly, including letter case.
constexpr Member Members[] = {
    {"EnableTrigger", &EnableTrigger},
    {"ResumeTrigger", &ResumeTrigger},
    {"ClearSelection", &Plain<Kind::ClearSelection>},
    {"SelectUnit", &SelectUnit},
    {"SelectFromSelection", &SelectFromSelection},
    {"SelectFrustum", &SelectFrustum},
    {"Task", &Task},
    {"TaskToPercentOfMap", &TaskToPercentOfMap},
    {"SelectInCircle", &SelectInCircle},
    {"Actioner", &Actioner},
    {"RemoveGestation", &RemoveGestation},
    {"GroupSelection", &WithInteger<Kind::GroupSelection>},
    {"SelectGroup", &WithInteger<Kind::SelectGroup>},
    {"SetStance", &WithInteger<Kind::SetStance>},
    {"Pause", &Plain<Kind::Pause>},
    {"Unpause", &Plain<Kind::Unpause>},
    {"SetGameValue", &SetGameValue},
    {"GetGameValue", &GetGameValue},
    {"ReorderSelection", &WithInteger<Kind::ReorderSelection>},
    {"UnselectUnit", &WithInteger<Kind::UnselectUnit>},
};

} // namespace

int LuaCommandGet(LuaState* state) {
    // A string as it is, a number as its text, anything else the empty text.
    std::string key;
    if (state->IsString(2) || state->IsNumber(2)) {
        // The key is converted on a pushed copy, which leaves the caller's value at index 2 as it
        // was.
        LuaStackGuard guard(*state);
        state->PushValue(2);
        key = state->ToString(-1);
    }
    for (const Member& member : Members)
        if (key == member.name) return state->PushCFunction(member.function), 1;
    // Reached for the empty key too, as no member has an empty name. This call must not return,
    // because the function has no result to give after it.
    state->NoMemberError(ClassName, key.c_str());
}

void RegisterCommandTable(GInterface& ui) {
    LuaUserType& type = ui.global->UserTypes().Register(ClassName);
    type.get = &LuaCommandGet;
    // The tag has to be set before the value is pushed, because the value carries it and FromValue
    // looks for the same tag.
    interface_class_tags.command = LuaTagFirstClass + type.index;
    LuaStackGuard guard(ui);
    // FromValue casts the stored pointer straight back to GInterface*, so exactly that type must
    // go in; a pointer to a base class could hold a different address.
    LuaPushEngineValue(ui, interface_class_tags.command, static_cast<GInterface*>(&ui));
    ui.Globals().Set(LuaValue::String(ui.global->NewStringFromText(ClassName)), ui.ValueAt(-1));
}
