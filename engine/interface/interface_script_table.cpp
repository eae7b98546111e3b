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

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

// Prepares the interface's script state and answers reads and writes on its Interface object.
// InitializeLua opens the state, registers the classes, publishes the global tables and registers
// the global functions. Members and global functions are gathered from several groups and put into
// the order of a name list before they are bound. The get and set handlers look keys up in one
// member table, shared by the whole process. The class tags are shared too: InitializeLua writes
// them, and the handlers and the self test read them to recognise the object, so registration has
// to come first.
InterfaceClassTags interface_class_tags;

namespace {

// Serves both the class registration and the error texts; the global variable's name is a separate
// literal in InitializeLua.
constexpr const char* ClassName = "Interface";

// The members of Interface in the order they are bound.
constexpr const char* MemberOrder[] = {
    "AddTimedEvent",
    "MoveViewInScreenSpace",
    "MoveViewByMouseCoords",
    "RotateView",
    "SetViewAngle",
    "SetViewPitch",
    "SetViewHover",
    "GetViewAngle",
    "GetViewPitch",
    "GetViewHover",
    "CenterViewOnPosition_Percent",
    "CenterViewOnPosition",
    "GetViewPosition",
    "GetMapSize",
    "GetMousePos",
    "IsMouseLeftDown",
    "IsMouseMiddleDown",
    "IsMouseRightDown",
    "SetCursorObjectType",
    "RemoveCursorObject",
    "SetCursorObjectLocation",
    "SetCursorObjectOrientation",
    "SetCursorObjectOrientationTowards",
    "SetCursorObjectScale",
    "SetCursorObjectInvalid",
    "GetCursorObjectInfo",
    "GetCursorObstructed",
    "GetScenarioToLoadArg",
    "GetCurrentScenarioName",
    "GetMiniMapBaseTexture",
    "FileExists",
    "SetGroundCircleProperties",
    "SetUnitHighLightNone",
    "SetUnitHighLightInRadius",
    "SetUnitHighLightAll",
    "GetScreenWidth",
    "GetScreenHeight",
    "SimulateKeyPress",
    "GetFPS",
    "GetTimeRunning",
    "BreakForDrawing",
    "GetAvailableTextureMemory",
    "ScenarioSignal",
    "OpenURL",
    "WorldToScreen",
    "ViewGroup",
    "EnableEdgeScrolling",
    "EnableMouseWheelZoom",
    "BoundKeyMoveCamera",
    "GetSelectionUnderMouse",
    "GetLocationUnderMouse",
    "ResetView",
    "DebugOutput",
    "Random",
    "DBExec",
};

// The global functions of the state in the order they are registered, the interface's own and the
// engine core's mixed.
constexpr const char* GlobalOrder[] = {
    "GetLastFrameTime",
    "ExitProgram",
    "EnableMapRendering",
    "SearchCircle",
    "SearchCircleSorted",
    "GetServerTime",
    "AddToServerTime",
    "ServerTimePast",
    "TillServerTimePast",
    "ServerTimeToDateTime",
    "GetLocalPlayer",
    "InMultiplayerGame",
    "AddToChatChannel",
    "RemoveFromChatChannel",
    "SendChat",
    "SendWhisper",
    "RequestClientList",
    "DoFile",
    "DeclareGlobal",
    "JoinBattleQueue",
    "LeaveBattleQueue",
    "GetPVPMatchInfo",
    "ApplySoundSettings",
    "CreateAlliance",
    "DeleteAlliance",
    "JoinAlliance",
    "LeaveAlliance",
    "RemoveFromAlliance",
    "RequestAllianceData",
    "RequestAllAllianceData",
    "RequestAllianceMembers",
    "RequestAllianceMembership",
    "SetAllianceLeader",
    "SetAllianceTreasurer",
    "SetAllianceRecruiter",
    "SetAllianceMotto",
    "SetAllianceColor",
    "SetAllianceSymbol",
    "SetAllianceMemberCap",
    "AllianceBankDeposit",
    "AllianceBankWithdraw",
    "RequestRankings",
    "SetTrade",
    "BuyTrade",
    "GetOwnTrade",
    "GetAllTrades",
    "ScenarioExists",
    "RestartScenario",
    "LoadScenario",
    "LoadPrevScenario",
    "SetScenarioLoadingOgg",
    "SaveGame",
    "PlayMusic",
    "LoadMusic",
    "LengthMusic",
    "UnloadMusic",
    "IsPlayingMusic",
    "PauseMusic",
    "SeekMusic",
    "GetMusicVolume",
    "SetMusicVolume",
    "SetMouseCursor",
};

// Named functions in the order the names give; the ones the order does not name follow in the order
// they came, so none is lost. A name without a function is left out.
template <typename Function, size_t N>
std::vector<Function> InOrder(const char* const (&order)[N], std::vector<Function> functions) {
    // With the order A, B, C and the functions C, D, A the result is A, C, D: B has no function,
    // and D is not named.
    std::vector<Function> ordered;
    for (const char* name : order) {
        // Compares the text, since equal names from different tables need not share a pointer.
        const auto found = std::find_if(functions.begin(), functions.end(),
                                        [&](const Function& f) { return std::strcmp(f.name, name) == 0; });
        if (found == functions.end()) continue;
        ordered.push_back(*found);
        // Removed after the copy, so the tail below holds only what was not placed. Erasing first
        // would leave `found` invalid for the copy.
        functions.erase(found);
    }
    // A second function of an already placed name also lands here, behind the first, and is
    // therefore bound later.
    ordered.insert(ordered.end(), functions.begin(), functions.end());
    return ordered;
}

// The member table, filled once for the engine run; a name registered again replaces its binding.
LuaInterfacePropertyManager<GInterface>& Members() {
    static LuaInterfacePropertyManager<GInterface> members;
    // The initialiser of a static local runs once, so later calls skip the filling and only return
    // the table.
    static const bool filled = [] {
        std::vector<InterfaceMember> all;
        // The order of the groups matters only for names missing from MemberOrder and for names
        // listed twice, where the later one is bound last.
        for (const auto group : {InterfaceUtilityMembers, InterfaceViewMembers, InterfaceCursorMembers,
                                 InterfacePickMembers, InterfaceDatabaseMembers}) {
            const std::span<const InterfaceMember> listed = group();
            all.insert(all.end(), listed.begin(), listed.end());
        }
        for (const InterfaceMember& member : InOrder(MemberOrder, std::move(all)))
            members.Add({member.name, member.function});
        return true;
    }();
    (void)filled;
    return members;
}

// The interface's own global functions and the engine core's, in the order of the script table.
void RegisterGlobalFunctions(LuaState& state, std::vector<LuaLibraryFunction> core) {
    for (const auto group : {InterfaceSearchFunctions, InterfaceGlobalFunctions}) {
        const std::span<const LuaLibraryFunction> own = group();
        // The interface's functions go behind the core's, so for a name in both the core's takes
        // the ordered place and the interface's is registered later.
        core.insert(core.end(), own.begin(), own.end());
    }
    for (const LuaLibraryFunction& function : InOrder(GlobalOrder, std::move(core)))
        state.RegisterGlobalFunction(function.name, function.function);
}

// The key as the member table looks it up; null for a key that is no string.
const LuaString* KeyString(LuaState& state) {
    // A handler receives the object at index 1 and the key at index 2.
    const LuaValue key = state.ValueAt(2);
    return key.IsString() ? state.global->String(key.payload) : nullptr;
}

// Writes straight into the globals table and pops nothing; callers that pushed the value leave its
// removal to their stack guard.
void SetGlobalValue(LuaState& state, const char* name, LuaValue value) {
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), value);
}

// The guard takes the table off the stack once the global refers to it.
void SetNewTableGlobal(LuaState& state, const char* name) {
    LuaStackGuard guard(state);
    state.PushNewTable();
    SetGlobalValue(state, name, state.ValueAt(-1));
}

void SetActionerTypeGlobal(LuaState& state) {
    LuaStackGuard guard(state);
    LuaTableBuilder builder;
    state.PushNewTable(builder);
    // The values are written out and do not follow the listing: OnOff stands fourth but is 1, so a
    // script reads ActionerType.OnOff as 1.
    const struct {
        const char* name;
        int32_t value;
    } types[] = {{"None", 0}, {"NeedPoint", 2}, {"NeedUnit", 3}, {"OnOff", 1}, {"SubMenu", 4}, {"Choice", 5}};
    for (const auto& type : types)
        LuaSetFieldInt(builder, type.name, type.value);
    SetGlobalValue(state, "ActionerType", state.ValueAt(-1));
}

} // namespace

// Expects a table at -1 and leaves it there, so several fields can be set in a row.
void InterfaceSetNumberField(LuaState& state, const char* name, float value) {
    state.ToTable(-1)->Set(LuaValue::String(state.global->NewStringFromText(name)), LuaValue::Number(value));
}

// The object counts as a stack value: a member with 2 arguments needs 3 values, while the error
// still speaks of 2. SelfTypeError must not return, because the pointer is dereferenced
// afterwards.
GInterface& InterfaceMemberSelf(LuaState& state, int count) {
    GInterface* ui = GInterface::FromValue(state, 1, interface_class_tags.interfaceObject);
    if (!ui) state.SelfTypeError(ClassName);
    state.CheckArgCount(count + 1, count);
    return *ui;
}

GInterface& StateInterface(LuaState& state) {
    // The cast is unchecked, so this may only be called for a state whose owner is a GInterface.
    return static_cast<GInterface&>(*state.global->owner);
}

int LuaInterfaceGet(LuaState* state) {
    void* object = GInterface::FromValue(*state, 1, interface_class_tags.interfaceObject);
    const LuaString* key = KeyString(*state);
    // The null test comes first because the key is dereferenced for the lookup; a negative result
    // means there is no such member.
    if (!key || Members().GetMember(*state, object, *key, ClassName) < 0)
        state->NoMemberError(ClassName, key ? key->Text() : "");
    return 1;
}

int LuaInterfaceSet(LuaState* state) {
    void* object = GInterface::FromValue(*state, 1, interface_class_tags.interfaceObject);
    const LuaString* key = KeyString(*state);
    // Raises the error when SetMember refuses the key, and also for a key that is no string, which
    // is then reported with an empty name.
    if (!key || !Members().SetMember(*state, object, *key, ClassName))
        state->NoMemberError(ClassName, key ? key->Text() : "");
    return 0;
}

// The order matters: the state is opened before anything is registered in it, and each class is
// registered before its tag is used to push a value.
void GInterface::InitializeLua() {
    random.seed(static_cast<uint32_t>(std::time(nullptr)));
    Open();
    hooks_->RegisterUserFunctions(*this);
    // Called for its effect alone: it fills the member table now instead of at the first script
    // access.
    Members();
    LuaUserTypeRegistry& types = global->UserTypes();
    LuaUserType& queryType = types.Register("DBQuery");
    queryType.get = &LuaInterfaceDBQueryGet;
    // A tag is the first class tag plus the registry index, so index 2 gives LuaTagFirstClass + 2.
    interface_class_tags.dbQuery = LuaTagFirstClass + queryType.index;
    LuaUserType& interfaceType = types.Register(ClassName);
    interfaceType.get = &LuaInterfaceGet;
    interfaceType.set = &LuaInterfaceSet;
    interface_class_tags.interfaceObject = LuaTagFirstClass + interfaceType.index;
    {
        LuaStackGuard guard(*this);
        // Needs the tag set just above, as FromValue later checks the object against the same tag.
        LuaPushEngineValue(*this, interface_class_tags.interfaceObject, static_cast<GInterface*>(this));
        SetGlobalValue(*this, "Interface", ValueAt(-1));
    }
    SetNewTableGlobal(*this, "CallBack");
    SetNewTableGlobal(*this, "__InterfaceData");
    SetActionerTypeGlobal(*this);
    hooks_->RegisterSettings(*this);
    // DeliverSignals passes this tag when it pushes a signal's arguments, so it has to be set
    // before signals are delivered.
    interface_class_tags.mapObject = LuaTagFirstClass + types.Register("MapObject").index;
    RegisterGlobalFunctions(*this, hooks_->GlobalFunctions());
}
