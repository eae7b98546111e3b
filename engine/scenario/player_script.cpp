// The Player script class: the global Player list, the class's members and the PlayerResourceList
// class behind Player.Resource.
#include "scenario/player_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "bindings/script_world.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_template_registry.h"
#include "objects/script_class_handlers.h"
#include "scenario/g_player.h"
#include "scenario/g_scenario.h"
#include "scenario/scenario_script_surface.h"
#include "script/global_state.h"
#include "script/state.h"
#include "stx/number_cast.h"
#include "units/g_unit_bi.h"
#include "units/g_unit_bi_template.h"

#include <string>
#include <utility>

namespace {

constexpr const char* playerClassName = "Player";
constexpr const char* playerListClassName = "PlayerList";
constexpr const char* resourceListClassName = "PlayerResourceList";
// Set handlers see the assigned value at this stack index.
constexpr int assignedIndex = 3;

// Both tags are 0 until LuaSetUp_Player registers the classes.
uint32_t playerListTag = 0;
uint32_t resourceListTag = 0;

LuaInterfacePropertyManager<GPlayer> playerMembers;

// The class refers to its tag by address, so it can be constant although the tag is assigned
// later, at set-up.
const LuaEngineClass playerClass{playerClassName, &playerMembers, &ScriptClassTags.player};
// The resource list has no named members; the LuaPlayerResourceList functions handle its keys
// instead.
const LuaEngineClass resourceListClass{resourceListClassName, nullptr, &resourceListTag};

LuaValue Text(LuaState& state, const char* text) {
    return LuaValue::String(state.global->NewStringFromText(text));
}

int32_t AssignedInteger(LuaState& state) {
    // A value that is not a number counts as 0, and one beyond the range is clamped: assigning
    // 1e12 gives 2147483647.
    return state.IsNumber(assignedIndex) ? stx::saturate_cast<int32_t>(state.ToNumber(assignedIndex)) : 0;
}

// The self argument of a method, after the exact argument count (self included) was checked.
GPlayer& CheckSelf(LuaState& state, int argumentCount) {
    // The type is checked before the count, so a method called without its self argument reports
    // the wrong self rather than a wrong number of arguments. argumentCount leaves self out:
    // HasPopRoom passes 2 for a call that puts three values on the stack.
    if (!IsScriptClassTag(state.ValueAt(1).tag, ScriptClassTags.player)) state.SelfTypeError(playerClassName);
    GPlayer& player = *static_cast<GPlayer*>(LuaResolveEngineObject(state, 1, playerClass));
    state.CheckArgCount(argumentCount + 1, argumentCount);
    return player;
}

// The resource slot a key names (1 to 16), or -1.
int ResourceSlot(LuaState& state) {
    // Keys count from 1 and slots from 0: key 1 gives slot 0, key 16 gives slot 15, and key 2.7 is
    // cut to 2 and gives slot 1. A key that is not a number becomes 0, which is out of range and
    // gives -1.
    const int64_t r = state.IsNumber(2) ? stx::saturate_cast<int64_t>(state.ToNumber(2)) : 0;
    return r >= 1 && r <= static_cast<int64_t>(PlayerResourceCount) ? static_cast<int>(r - 1) : -1;
}

class PlayerResource : public CLuaBind_Value<GPlayer> {
public:
    void GetValue(LuaState& state, GPlayer& player, const char*, const char*) override {
        // There is no separate list object. The player's own pointer is pushed under the resource
        // list's tag, and that tag makes scripts reach the list handlers instead of the Player
        // members.
        LuaPushEngineValue(state, resourceListTag, &player);
    }
};

class PlayerPopulation : public CLuaBind_Value<GPlayer> {
public:
    void GetValue(LuaState& state, GPlayer& player, const char*, const char*) override {
        state.PushNumber(static_cast<float>(player.population));
    }
};

class PlayerPopulationCap : public CLuaBind_Value<GPlayer> {
public:
    void GetValue(LuaState& state, GPlayer& player, const char*, const char*) override {
        state.PushNumber(static_cast<float>(player.populationCap));
    }
    void SetValue(LuaState& state, GPlayer& player, const char*, const char*) override {
        // A cap below the current population is accepted; HasPopRoom then finds a negative amount
        // of room.
        player.populationCap = AssignedInteger(state);
    }
};

// Read as a view into the player (changing a component changes the colour), written as a copy.
class PlayerColour : public CLuaBind_Value<GPlayer> {
public:
    using Field = SettingColor& (*)(GPlayer&);
    // The accessor picks the colour, so one class serves both Color and MiniMapColor.
    explicit PlayerColour(Field field) : field_(field) {}
    void GetValue(LuaState& state, GPlayer& player, const char*, const char*) override {
        // The script value is tied to the address of red, inside the player.
        // RevokePlayerScriptValues has to revoke that same address when the player goes.
        LuaPushPoint3D(state, &field_(player).red);
    }
    void SetValue(LuaState& state, GPlayer& player, const char*, const char*) override {
        // All three components are read into a local array before the field is written, so
        // assigning a player's colour to itself works.
        const std::array<float, 3> colour = LuaToPoint3D(state, assignedIndex);
        field_(player) = SettingColor{colour[0], colour[1], colour[2]};
    }

private:
    Field field_;
};

class PlayerShowOnMiniMap : public CLuaBind_Value<GPlayer> {
public:
    void GetValue(LuaState& state, GPlayer& player, const char*, const char*) override {
        state.PushBoolean(player.showOnMinimap);
    }
    void SetValue(LuaState& state, GPlayer& player, const char*, const char*) override {
        player.showOnMinimap = state.ToBoolean(assignedIndex);
    }
};

class PlayerCiv : public CLuaBind_Value<GPlayer> {
public:
    void GetValue(LuaState& state, GPlayer& player, const char*, const char*) override {
        // The civilisation is a reference to a script value, and an empty one reads as nil.
        if (player.civilisation.IsEmpty()) {
            state.PushNil();
            return;
        }
        state.Push(player.civilisation.Value());
    }
    void SetValue(LuaState& state, GPlayer& player, const char*, const char*) override {
        // Assigning nil releases the reference instead of storing a reference to nil, which keeps
        // the IsEmpty test in GetValue meaningful.
        if (state.ValueAt(assignedIndex).IsNil())
            player.civilisation.Reset();
        else
            player.civilisation = state.MakeRef(assignedIndex);
    }
};

// A script may renumber a player, but the index picks slots of nine-element tables throughout the
// player and template code, so values outside 0 to 8 are refused and the index stays as it was.
class PlayerIndex : public CLuaBind_Value<GPlayer> {
public:
    void GetValue(LuaState& state, GPlayer& player, const char*, const char*) override {
        state.PushNumber(static_cast<float>(player.index));
    }
    void SetValue(LuaState& state, GPlayer& player, const char*, const char*) override {
        const int32_t index = AssignedInteger(state);
        // The range is tested on the signed value: converted first, -1 would turn into a huge
        // unsigned index.
        if (index >= 0 && index < static_cast<int32_t>(PlayerCount))
            player.index = static_cast<uint32_t>(index);
    }
};

int HasPopRoom(LuaState* state) {
    GPlayer& player = CheckSelf(*state, 2);
    const std::string name = LuaCheckString(*state, 1, 1);
    // The count is checked but takes no part: room is judged for one unit of the template.
    LuaCheckNumber(*state, 2, 2);
    // With no active registry the name counts as not found, so scripts get the same error as for
    // an unknown template.
    GTemplateRegistry* registry = ActiveTemplateRegistry();
    GMapObjectBaseTemplate* found = registry ? registry->FindTemplate(name) : nullptr;
    if (!found) state->RaiseError("Map Object Template not found \"" + name + "\"");
    if (!found->Is(GObjectKind::BI)) state->RaiseError("Map Object Template not valid type \"" + name + "\"");
    const GUnitBITemplate* unitTemplate = found->As<GUnitBITemplate>();
    const int64_t popValue = unitTemplate ? unitTemplate->PopValue : 0;
    // The subtraction is done in 64 bits, so extreme caps cannot overflow. With cap 50 and
    // population 48, a template worth 2 fits exactly and gives true, while one worth 3 gives
    // false.
    state->PushBoolean(int64_t{player.populationCap} - player.population >= popValue);
    return 1;
}

// The BI template of that name for the modifier methods; raises when there is none.
GUnitBITemplate& CheckModifierTemplate(LuaState& state, const std::string& name) {
    GTemplateRegistry* registry = ActiveTemplateRegistry();
    GMapObjectBaseTemplate* found = registry ? registry->FindTemplate(name) : nullptr;
    // An unknown name and a template that is not a BI end in the same error, because both leave
    // this pointer null.
    GUnitBITemplate* unitTemplate = found ? found->As<GUnitBITemplate>() : nullptr;
    if (!unitTemplate)
        state.RaiseError("Map Object Template not found or not valid for this function\"" + name + "\"");
    return *unitTemplate;
}

int TypePopulation(LuaState* state) {
    GPlayer& player = CheckSelf(*state, 1);
    const std::string name = LuaCheckString(*state, 1, 1);
    GTemplateRegistry* registry = ActiveTemplateRegistry();
    GMapObjectBaseTemplate* found = registry ? registry->FindTemplate(name) : nullptr;
    // An unknown name gives nil rather than an error. BI templates keep a count per player; other
    // templates have a single count, which is reported for player 0, while the other players get
    // 0.
    if (!found)
        state->PushNil();
    else if (const GUnitBITemplate* unitTemplate = found->As<GUnitBITemplate>())
        state->PushNumber(static_cast<float>(unitTemplate->PlayerInstanceCount[player.index % PlayerCount]));
    else
        state->PushNumber(player.index == 0 ? static_cast<float>(found->InstanceCount) : 0.0f);
    return 1;
}

int AddObjectTypeModifier(LuaState* state) {
    GPlayer& player = CheckSelf(*state, 3);
    const std::string name = LuaCheckString(*state, 1, 1);
    const std::string modifier = LuaCheckString(*state, 2, 2);
    CLuaObjectRef function = state->GetFunctionRef(3, 3);
    // The arguments and the template are checked before anything is stored, so a call that raises
    // leaves no half-added modifier.
    GUnitBITemplate& unitTemplate = CheckModifierTemplate(*state, name);
    unitTemplate.AddObjectTypeModifier(modifier, player.index, function);
    // Adding the modifier to the template is not enough for objects that already exist, so the
    // function is also run over the player's present objects of that template. Without a scenario
    // there are no maps to walk.
    if (player.scenario)
        player.scenario->Maps().ForEachPlayerObjectOfTemplate(*state, function, player.index, &unitTemplate);
    return 0;
}

int HasObjectTypeModifier(LuaState* state) {
    GPlayer& player = CheckSelf(*state, 2);
    const std::string name = LuaCheckString(*state, 1, 1);
    const std::string modifier = LuaCheckString(*state, 2, 2);
    // The answer is for this player's index alone; the same modifier added for another player does
    // not count.
    state->PushBoolean(CheckModifierTemplate(*state, name).HasObjectTypeModifier(modifier, player.index));
    return 1;
}

int SetStance(LuaState* state) {
    GPlayer& player = CheckSelf(*state, 2);
    const int32_t other = LuaCheckInteger(*state, 1, 1);
    const int32_t stance = LuaCheckInteger(*state, 2, 2);
    // Only the slots that exist can take a relation; the rest changes nothing.
    if (other < 0 || other >= static_cast<int32_t>(PlayerCount)) return 0;
    // Values other than the three relations are ignored without an error. Only this player's view
    // of the other is set; the other player's relation back needs a call of its own.
    if (stance == GPlayerRelation::Enemy || stance == GPlayerRelation::Neutral ||
        stance == GPlayerRelation::Ally)
        player.relations[static_cast<size_t>(other)] = stance;
    return 0;
}

int SetObjective(LuaState* state) {
    GPlayer& player = CheckSelf(*state, 2);
    const int32_t id = LuaCheckInteger(*state, 1, 1);
    // An ID already in use has its text replaced, so scripts can update an objective without
    // removing it first.
    player.objectives[id] = LuaCheckStdString(*state, 2, 2);
    player.objectivesChanged = true;
    return 0;
}

int RemoveObjective(LuaState* state) {
    GPlayer& player = CheckSelf(*state, 1);
    // The changed flag is raised only when an objective was really removed; an unknown ID causes
    // no refresh.
    if (player.objectives.erase(LuaCheckInteger(*state, 1, 1)) != 0) player.objectivesChanged = true;
    return 0;
}

int ClearObjectives(LuaState* state) {
    GPlayer& player = CheckSelf(*state, 0);
    player.objectives.clear();
    player.objectivesChanged = true;
    return 0;
}

int IsLocal(LuaState* state) {
    GPlayer& player = CheckSelf(*state, 0);
    // False also when the player belongs to no scenario, since there is then no local player to
    // compare with.
    state->PushBoolean(player.scenario && player.scenario->LocalGPlayer() == &player);
    return 1;
}

int ShareView(LuaState* state) {
    GPlayer& player = CheckSelf(*state, 2);
    const int32_t other = LuaCheckInteger(*state, 1, 1);
    const bool share = LuaCheckBoolean(*state, 2, 2);
    // An index outside the player slots is ignored. Sharing goes one way: the other player's own
    // table is not touched.
    if (other >= 0 && other < static_cast<int32_t>(PlayerCount))
        player.shareView[static_cast<size_t>(other)] = share;
    return 0;
}

// The ID a unit or battalion argument names: the object ID of a unit, the battalion ID of a battalion
// (both are the value's payload); 0 for one that is gone.
uint32_t UnitOrBattalionID(LuaState& state) {
    const LuaUnitOrBattalion target = LuaCheckUnitOrBattalion(state);
    return target.unit || target.battalion ? state.ValueAt(2).payload : 0;
}

int JustSelected(LuaState* state) {
    GPlayer& player = CheckSelf(*state, 1);
    const uint32_t id = UnitOrBattalionID(*state);
    // Answered once: the interface re-adds the ID at the next selection.
    state->PushBoolean(id != 0 && player.justSelectedIds.erase(id) != 0);
    return 1;
}

int IsSelected(LuaState* state) {
    GPlayer& player = CheckSelf(*state, 1);
    const LuaUnitOrBattalion target = LuaCheckUnitOrBattalion(*state);
    // A unit or battalion that is gone leaves both pointers null; the test keeps an empty entry
    // from being looked up in the selection.
    const bool named = target.unit || target.battalion;
    state->PushBoolean(named && player.selection.Contains(GSelectionEntry(target.unit, target.battalion)));
    return 1;
}

// Calls the function with each entry of the registry in ascending ID order. A callback may add or
// remove entries (its own included): the walk goes on from the first ID above the one just visited,
// and the modified flag is cleared. A failing callback (reported by the protected call) ends the walk.
template <class Entry>
void EnumerateRegistry(LuaState& state, const char* name, stx::sorted_id_map<Entry*>& registry,
                       bool& modified, void (*push)(LuaState&, uint32_t, Entry&)) {
    // The function is held by a reference, so it outlives changes the callbacks make to the stack.
    const CLuaObjectRef function = state.GetFunctionRef(1, 1);
    for (auto entry = registry.begin(); entry != registry.end();) {
        // Copied before the call, because the callback may remove this entry and make the iterator
        // invalid.
        const uint32_t id = entry->id;
        LuaStackGuard guard(state);
        state.Push(function.Value());
        push(state, id, *entry->value);
        if (state.CallFunctionNamed(name, 1, 0) != 0) return;
        modified = false;
        // The search starts afresh from the ID. If the registry holds 3, 5 and 8, and the callback
        // for 5 removes 5 and adds 4 and 6, the walk goes on with 6 and 8; 4 is below the last ID
        // and is not visited.
        entry = registry.upper_bound(id);
    }
}

// The unused ID keeps the signature equal to PushBattalion's, so EnumerateRegistry can take either
// function.
void PushUnit(LuaState& state, uint32_t, GUnitBI& unit) {
    unit.PushToScript(state);
}

void PushBattalion(LuaState& state, uint32_t id, GBattalion&) {
    // A battalion is passed to scripts as a tag and its ID, not as a handle to the object.
    // UnitOrBattalionID reads that ID back from the payload.
    state.Push(LuaValue{ScriptClassTags.battalion, id});
}

int EnumBI(LuaState* state) {
    GPlayer& player = CheckSelf(*state, 1);
    // Covers only the registry of other BIs; buildings, creatures and battalions have registries
    // and functions of their own.
    EnumerateRegistry(*state, "EnumBI", player.otherBIs, player.otherBIsModified, &PushUnit);
    return 0;
}

int EnumBuilding(LuaState* state) {
    GPlayer& player = CheckSelf(*state, 1);
    EnumerateRegistry(*state, "EnumBuilding", player.buildings, player.buildingsModified, &PushUnit);
    return 0;
}

int EnumCreature(LuaState* state) {
    GPlayer& player = CheckSelf(*state, 1);
    EnumerateRegistry(*state, "EnumCreature", player.creatures, player.creaturesModified, &PushUnit);
    return 0;
}

int EnumBattalion(LuaState* state) {
    GPlayer& player = CheckSelf(*state, 1);
    EnumerateRegistry(*state, "EnumBattalion", player.battalions, player.battalionsModified, &PushBattalion);
    return 0;
}

void AddMembers() {
    // The bindings are static because the member entries hold their addresses, which have to stay
    // valid long after this function has returned.
    static PlayerResource resource;
    static PlayerPopulation population;
    static PlayerPopulationCap populationCap;
    // The lambda captures nothing, so it converts to the plain function pointer that PlayerColour
    // stores.
    static PlayerColour colour([](GPlayer& p) -> SettingColor& { return p.colour; });
    static PlayerColour miniMapColour([](GPlayer& p) -> SettingColor& { return p.minimapColour; });
    static PlayerShowOnMiniMap showOnMiniMap;
    static PlayerCiv civ;
    static PlayerIndex index;
    const LuaClassEntry members[] = {
        {"Resource", &resource},
        {"Population", &population},
        {"PopulationCap", &populationCap},
        {"Color", &colour},
        {"MiniMapColor", &miniMapColour},
        {"ShowOnMiniMap", &showOnMiniMap},
        {"Civ", &civ},
        {"Index", &index},
        {"HasPopRoom", &HasPopRoom},
        {"SetStance", &SetStance},
        {"TypePopulation", &TypePopulation},
        {"SetObjective", &SetObjective},
        {"RemoveObjective", &RemoveObjective},
        {"ClearObjectives", &ClearObjectives},
        {"AddObjectTypeModifier", &AddObjectTypeModifier},
        {"HasObjectTypeModifier", &HasObjectTypeModifier},
        {"IsLocal", &IsLocal},
        {"EnumBI", &EnumBI},
        {"EnumBuilding", &EnumBuilding},
        {"EnumCreature", &EnumCreature},
        {"EnumBattalion", &EnumBattalion},
        {"JustSelected", &JustSelected},
        {"IsSelected", &IsSelected},
        {"ShareView", &ShareView},
    };
    playerMembers.Add(members);
}

// Returns the tag that marks values of the new class: the first class tag plus the index the
// registration was given. Callers keep it, because pushing and recognising such values depends on
// it. A class without an equality handler passes none.
uint32_t RegisterClass(LuaState& state, const char* name, LuaCFunction get, LuaCFunction set,
                       LuaCFunction equal = nullptr) {
    LuaUserType& type = state.global->UserTypes().Register(name);
    type.get = get;
    type.set = set;
    type.equal = equal;
    return LuaTagFirstClass + type.index;
}

// The table is filled first and locked afterwards. The numbers come from GPlayerRelation, so a
// script can hand Diplomacy.Ally straight to SetStance.
void SetDiplomacy(LuaState& state) {
    LuaTable& diplomacy = state.global->NewTable();
    diplomacy.Set(Text(state, "Enemy"), LuaValue::Number(static_cast<float>(GPlayerRelation::Enemy)));
    diplomacy.Set(Text(state, "Neutral"), LuaValue::Number(static_cast<float>(GPlayerRelation::Neutral)));
    diplomacy.Set(Text(state, "Ally"), LuaValue::Number(static_cast<float>(GPlayerRelation::Ally)));
    // Scripts read the relation names; a misspelt one or an assignment is an error, not a silent nil.
    diplomacy.readOnly = 1;
    diplomacy.strict = 1;
    state.Globals().Set(Text(state, "Diplomacy"), LuaValue::Table(diplomacy.index));
}

// The local player's group n (0 to 29 after truncation) through the list's average; no result
// without a scenario or for another n. An empty group gives 0.
int GroupAverage(LuaState* state, float (GSelectionList::*average)() const) {
    state->CheckArgCount(1, 1);
    const float n = LuaCheckNumber(*state, 0, 1);
    // The scenario is checked before the surface is asked for the local player, and a null player
    // ends the call below without a result.
    GPlayer* player =
        EngineScriptWorld().ScenarioLoaded() ? EngineScenarioScriptSurface().LocalPlayer() : nullptr;
    // The lower bound is -1, exclusive, because truncation takes -0.5 to group 0; 29.9 gives group
    // 29 and 30 is refused. NaN fails both comparisons, and the negation then refuses it too.
    if (!player || !(n > -1.0f && n < static_cast<float>(NumberedGroupCount))) return 0;
    state->PushNumber((player->numberedGroups[stx::saturate_cast<uint32_t>(n)].*average)());
    return 1;
}

int GetGroupHealth(LuaState* state) {
    return GroupAverage(state, &GSelectionList::AverageHealth);
}

int GetGroupFatigue(LuaState* state) {
    return GroupAverage(state, &GSelectionList::AverageFatigue);
}

} // namespace

LuaInterfacePropertyManagerBase& PlayerMemberTable() {
    return playerMembers;
}

// The member bindings are added once, but the registrations, the globals and the Diplomacy table
// belong to one state and have to be made for each.
void LuaSetUp_Player(LuaState& state) {
    // The bindings are shared by every state the engine opens; they are added once per process.
    if (playerMembers.Size() == 0) AddMembers();
    // The list is registered first because the global Player on the next line needs its tag. It
    // gets no set handler.
    playerListTag = RegisterClass(state, playerListClassName, &LuaPlayerListGet, nullptr);
    // The payload is 0 because no object stands behind the list; LuaPlayerListGet works from the
    // key alone.
    state.Globals().Set(Text(state, "Player"), LuaValue{playerListTag, 0});
    // The shared class handlers are instantiated for playerClass, so member look-up goes through
    // playerMembers, while comparisons go to LuaPlayerEquals.
    ScriptClassTags.player = RegisterClass(state, playerClassName, &LuaEngineClassGetHandler<playerClass>,
                                           &LuaEngineClassSetHandler<playerClass>, &LuaPlayerEquals);
    resourceListTag =
        RegisterClass(state, resourceListClassName, &LuaPlayerResourceListGet, &LuaPlayerResourceListSet);
    SetDiplomacy(state);
    state.RegisterGlobalFunction("_GetGroupHealth", &GetGroupHealth);
    state.RegisterGlobalFunction("_GetGroupFatigue", &GetGroupFatigue);
}

int LuaPushPlayer(LuaState& state, GPlayer* player) {
    // A missing player becomes nil, so exactly one value is pushed in both cases.
    return player ? LuaPushEngineValue(state, ScriptClassTags.player, player) : state.PushNil();
}

void RevokePlayerScriptValues(LuaState& state, const GPlayer& player) {
    // Has to run while the player still exists: scripts may have kept these values, and a later
    // use would otherwise reach a destroyed object. The first address covers both the Player value
    // and its Resource list, which share it. A binding that hands out another address inside
    // GPlayer needs its own line here.
    state.global->engineHandles.Revoke(&player);
    state.global->engineHandles.Revoke(&player.colour.red);
    state.global->engineHandles.Revoke(&player.minimapColour.red);
}

int LuaPlayerListGet(LuaState* state) {
    const LuaValue key = state->ValueAt(2);
    GPlayer* player = nullptr;
    // A Player used as the key is returned as it is, so scripts can write Player[x] whether x is a
    // number or already a player.
    if (IsScriptClassTag(key.tag, ScriptClassTags.player)) {
        state->Push(key);
        return 1;
    }
    // NaN fails both comparisons and reads nil with the other keys; players exist only within a
    // scenario.
    ScriptWorld& world = EngineScriptWorld();
    // The range is tested before truncation: 2.9 gives player 2, while -0.5 is refused, unlike in
    // GroupAverage. Whatever fails the test leaves the pointer null and reads as nil.
    if (key.IsNumber() && key.AsNumber() >= 0.0f && key.AsNumber() < static_cast<float>(PlayerCount) &&
        world.ScenarioLoaded())
        player = world.Player(stx::saturate_cast<uint32_t>(key.AsNumber()));
    LuaPushPlayer(*state, player);
    return 1;
}

int LuaPlayerEquals(LuaState* state) {
    // Operand 1 is a Player (as a handle); operand 2 is the value compared with it.
    const void* player = state->global->engineHandles.Resolve(state->ValueAt(1).payload);
    const LuaValue other = state->ValueAt(2);
    bool equal = false;
    // Both handles are resolved and the objects compared, not the payloads. If the first one
    // resolves to nothing, the result is false, even against another value in the same state.
    if (player && IsScriptClassTag(other.tag, ScriptClassTags.player))
        equal = state->global->engineHandles.Resolve(other.payload) == player;
    else if (player && other.IsNumber())
        equal = stx::saturate_cast<int64_t>(other.AsNumber()) == static_cast<const GPlayer*>(player)->index;
    state->PushBoolean(equal);
    return 1;
}

int LuaPlayerResourceListGet(LuaState* state) {
    // The resource list value resolves to the player itself, since PlayerResource pushed the
    // player's pointer under this class.
    const auto& player = *static_cast<const GPlayer*>(LuaResolveEngineObject(*state, 1, resourceListClass));
    const int slot = ResourceSlot(*state);
    // A key outside 1 to 16 reads as nil and raises no error, so a script can walk the list until
    // it meets nil.
    if (slot < 0)
        state->PushNil();
    else
        state->PushNumber(player.resources[static_cast<size_t>(slot)]);
    return 1;
}

int LuaPlayerResourceListSet(LuaState* state) {
    auto& player = *static_cast<GPlayer*>(LuaResolveEngineObject(*state, 1, resourceListClass));
    const int slot = ResourceSlot(*state);
    // A write to a key outside the range is dropped without an error. Assigning something that is
    // not a number, nil included, sets the resource to 0.
    if (slot >= 0)
        player.resources[static_cast<size_t>(slot)] =
            state->IsNumber(assignedIndex) ? state->ToNumber(assignedIndex) : 0.0f;
    return 0;
}
