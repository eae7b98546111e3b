// LuaSetUp_Building: the building classes' members, their handlers and the template constructor.
#include "units/building_script.h"

#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "bindings/script_value_classes.h"
#include "bindings/script_world.h"
#include "objects/g_template_registry.h"
#include "objects/map_object_script_world.h"
#include "objects/script_class_handlers.h"
#include "objects/script_member_binding.h"
#include "script/global_state.h"
#include "script/state.h"
#include "stx/number_cast.h"
#include "units/bi_script.h"
#include "units/g_unit_building.h"
#include "units/unit_script_classes.h"

#include <array>
#include <cmath>
#include <memory>

namespace {

constexpr const char* templateClassName = "BuildingObjectTemplate";
constexpr const char* objectClassName = "BuildingObject";
constexpr int assignedIndex = 3;

using Object = GMapObjectBase;
using Binding = CLuaBind_Functions<Object>;
using TemplateBinding = CLuaBind_Functions<GUnitBITemplate>;

// Both tables live for the whole process and are shared by the Lua states. They start empty, and
// LuaSetUp_Building uses the size of the first to tell whether they have been filled.
LuaInterfacePropertyManager<GUnitBITemplate> templateMembers;
LuaInterfacePropertyManager<GMapObjectBase> objectMembers;

// The cast is not checked, so the object must already be known to be a building. The IsBuilding
// predicate in objectClass states that condition for the member handlers.
GUnitBuilding& Building(Object& object) {
    return static_cast<GUnitBuilding&>(object);
}
// Also unchecked: it holds only for templates created as GUnitBuildingTemplate, as the constructor
// below does.
GUnitBuildingTemplate& BuildingTemplate(GUnitBITemplate& t) {
    return static_cast<GUnitBuildingTemplate&>(t);
}

// The pair itself, so that assigning x or y changes it; its owner revokes it when it goes.
void AssignPoint(LuaState& state, std::array<float, 2>& point) {
    // The values are copied into the existing array, so a point that a script took from an earlier
    // read still refers to the same storage and shows the new coordinates.
    point = LuaToPoint2D(state, assignedIndex);
}

TemplateBinding templateSpawnPoint{
    [](LuaState& state, GUnitBITemplate& t) { LuaPushPoint2D(state, BuildingTemplate(t).SpawnPoint.data()); },
    [](LuaState& state, GUnitBITemplate& t) { AssignPoint(state, BuildingTemplate(t).SpawnPoint); }};
TemplateBinding onGestationFinished{
    [](LuaState& state, GUnitBITemplate& t) { state.PushObject(BuildingTemplate(t).OnGestationFinished); },
    [](LuaState& state, GUnitBITemplate& t) {
        BuildingTemplate(t).OnGestationFinished = state.MakeRef(assignedIndex);
    }};

Binding spawnPoint{[](LuaState& state, Object& o) { LuaPushPoint2D(state, Building(o).SpawnPoint.data()); },
                   [](LuaState& state, Object& o) { AssignPoint(state, Building(o).SpawnPoint); }};
// AddGestatingUnit reads this rate at the moment it queues an order. Assigning it later does not
// recompute the total passed then.
Binding gestationRate{[](LuaState& state, Object& o) { state.PushNumber(Building(o).GestationRate); },
                      [](LuaState& state, Object& o) { Building(o).GestationRate = AssignedFloat(state); }};
Binding level{[](LuaState& state, Object& o) { state.PushNumber(static_cast<float>(Building(o).Level)); },
              [](LuaState& state, Object& o) { Building(o).Level = AssignedInteger(state); }};

// The self argument as a live building, then the exact count (self left out of the message).
GUnitBuilding& CheckSelf(LuaState& state, int count) {
    const LuaValue self = state.ValueAt(1);
    // The payload is an object ID only for unit values, so the tag is tested first. Looking the ID
    // up on each call means a building that has gone gives null instead of a stale pointer.
    GMapObjectBase* object =
        IsUnitClassTag(self.tag) ? EngineScriptWorld().FindObject(self.payload) : nullptr;
    // A unit of another kind also becomes null here and gets the same self-type error as a missing
    // object.
    GUnitBuilding* building = object ? object->As<GUnitBuilding>() : nullptr;
    if (!building) state.SelfTypeError(objectClassName);
    // The stack holds self as well: AddGU asks for 4, so 5 values must be present while the
    // message speaks of 4.
    state.CheckArgCount(count + 1, count);
    return *building;
}

// A creature template of that name, or null: other names queue nothing.
GMapObjectBaseTemplate* FindCreatureTemplate(const std::string& name) {
    GTemplateRegistry* registry = ActiveTemplateRegistry();
    GMapObjectBaseTemplate* found = registry ? registry->FindTemplate(name) : nullptr;
    return found && found->Is(GObjectKind::Creature) ? found : nullptr;
}

// Total and progress are taken as raw steps, not seconds. A total of 40 with progress 10 reads
// back through FrontSeconds as 10 and 2.5 seconds.
int AddGU(LuaState* state) {
    GUnitBuilding& building = CheckSelf(*state, 4);
    const std::string name = LuaCheckStdString(*state, 1, 1);
    const std::string actioner = LuaCheckStdString(*state, 2, 2);
    const int32_t total = LuaCheckInteger(*state, 3, 3);
    const int32_t progress = LuaCheckInteger(*state, 4, 4);
    building.AddGestationEntry(FindCreatureTemplate(name), actioner, static_cast<uint32_t>(total),
                               static_cast<uint32_t>(progress));
    return 0;
}

int AddGestatingUnit(LuaState* state) {
    GUnitBuilding& building = CheckSelf(*state, 3);
    const std::string name = LuaCheckStdString(*state, 1, 1);
    const std::string actioner = LuaCheckStdString(*state, 2, 2);
    const float seconds = LuaCheckNumber(*state, 3, 3);
    // Four steps make a second, scaled by the building's rate: rate 1.5 and 10 seconds give 60
    // steps, which GetCurrentGestationPeriod then reports as 15.
    const float steps = building.GestationRate * seconds * 4.0f;
    // A plain conversion of a float beyond the int32 range is undefined in C++, so the product is
    // saturated first. The order starts with no progress.
    building.AddGestationEntry(FindCreatureTemplate(name), actioner,
                               static_cast<uint32_t>(stx::saturate_cast<int32_t>(steps)), 0);
    return 0;
}

int RemoveGestatingUnit(LuaState* state) {
    GUnitBuilding& building = CheckSelf(*state, 1);
    state->PushBoolean(building.RemoveGestatingUnit(LuaCheckStdString(*state, 1, 1)));
    return 1;
}

int SetRallyPoint(LuaState* state) {
    GUnitBuilding& building = CheckSelf(*state, 1);
    // The target's location is copied once, so the rally point does not follow an object that
    // moves later. SetRallyTarget keeps the object's ID instead, and neither call changes what the
    // other stored.
    const GMapObjectBase* target = LuaCheckMapObject(*state, 1, 1);
    building.RallyPoint = target->Location();
    return 0;
}

// The three results come in the order SetRP takes its arguments, so a script can pass them
// straight on to another building.
int GetRallyPoint(LuaState* state) {
    const GUnitBuilding& building = CheckSelf(*state, 0);
    state->PushNumber(building.RallyPoint.x);
    state->PushNumber(building.RallyPoint.y);
    state->PushNumber(static_cast<float>(building.RallyPoint.walkLevel));
    return 3;
}

int SetRallyTarget(LuaState* state) {
    GUnitBuilding& building = CheckSelf(*state, 1);
    // Keeping the ID and not a pointer means the target may disappear; code that uses the field
    // has to look it up again.
    building.RallyTargetID = LuaCheckUnitBI(*state, 1, 1)->ID;
    return 0;
}

int SetRP(LuaState* state) {
    GUnitBuilding& building = CheckSelf(*state, 3);
    const float x = LuaCheckNumber(*state, 1, 1);
    const float y = LuaCheckNumber(*state, 2, 2);
    // The last argument is checked before the assignment happens, so a bad value raises and leaves
    // the old rally point whole.
    building.RallyPoint = {x, y, LuaCheckInteger(*state, 3, 3)};
    return 0;
}

int SetSP(LuaState* state) {
    GUnitBuilding& building = CheckSelf(*state, 2);
    const float x = LuaCheckNumber(*state, 1, 1);
    // This writes the same pair that the SpawnPoint member hands out, so points already held by
    // scripts see the change.
    building.SpawnPoint = {x, LuaCheckNumber(*state, 2, 2)};
    return 0;
}

int GetGestationCompletionPercent(LuaState* state) {
    const GUnitBuilding& building = CheckSelf(*state, 1);
    // The number goes out as GetGestationFraction gives it, with no scaling to a hundred here.
    state->PushNumber(building.GetGestationFraction(LuaCheckStdString(*state, 1, 1)));
    return 1;
}

// The front order's progress or total in seconds (four steps a second); 0 for an empty queue.
template <uint32_t GGestationEntry::*Field> int FrontSeconds(LuaState* state) {
    const GUnitBuilding& building = CheckSelf(*state, 0);
    const auto& queue = building.GestationQueue;
    // The empty test must come first, since front() on an empty queue is undefined. Converting
    // before multiplying keeps the quarters: 30 steps give 7.5.
    state->PushNumber(queue.empty() ? 0.0f : static_cast<float>(queue.front().*Field) * 0.25f);
    return 1;
}

int GetCurrentGestationTemplate(LuaState* state) {
    const GUnitBuilding& building = CheckSelf(*state, 0);
    // Nil marks an empty queue. The front entry's template is used without a null test, which
    // relies on unknown creature names never being queued.
    if (building.GestationQueue.empty())
        state->PushNil();
    else
        state->PushStdString(building.GestationQueue.front().objectTemplate->Name);
    return 1;
}

int GetGestatingCount(LuaState* state) {
    const GUnitBuilding& building = CheckSelf(*state, 1);
    state->PushNumber(static_cast<float>(building.CountGestating(LuaCheckStdString(*state, 1, 1))));
    return 1;
}

void AddBuildingMembers() {
    // The inherited tables must already be filled at this point, as the building's own rows are
    // added on top of them.
    templateMembers.InheritBindings(BIObjectTemplateMemberTable());
    const LuaClassEntry templateRows[] = {
        {"SpawnPoint", &templateSpawnPoint},
        {"OnGestationFinished", &onGestationFinished},
    };
    templateMembers.Add(templateRows);
    objectMembers.InheritBindings(BIObjectMemberTable());
    const LuaClassEntry members[] = {
        {"SpawnPoint", &spawnPoint},
        {"GestationRate", &gestationRate},
        {"Level", &level},
        {"AddGU", &AddGU},
        {"AddGestatingUnit", &AddGestatingUnit},
        {"RemoveGestatingUnit", &RemoveGestatingUnit},
        {"SetRallyPoint", &SetRallyPoint},
        {"GetRallyPoint", &GetRallyPoint},
        {"SetRallyTarget", &SetRallyTarget},
        {"SetRP", &SetRP},
        {"SetSP", &SetSP},
        {"GetGestationCompletionPercent", &GetGestationCompletionPercent},
        {"GetCurrentGestationTime", &FrontSeconds<&GGestationEntry::progress>},
        {"GetCurrentGestationPeriod", &FrontSeconds<&GGestationEntry::total>},
        {"GetCurrentGestationTemplate", &GetCurrentGestationTemplate},
        {"GetGestatingCount", &GetGestatingCount},
    };
    objectMembers.Add(members);
}

bool IsBuilding(const GMapObjectBase& object) {
    return object.Is(GObjectKind::Building);
}
// Read misses go on to the BI template members, then the custom properties; the no-member error of an
// assignment names UnitBuilding, as scripts have always seen it.
const LuaMapObjectClass objectClass{
    objectClassName, "Building", &objectMembers, &BIObjectTemplateMemberTable(),
    IsBuilding,      true,       "UnitBuilding"};

// The tag is given by address because its value is not known until the class is registered.
const LuaEngineClass templateClass{templateClassName, &templateMembers,
                                   &UnitScriptClasses.buildingObjectTemplate};

// NewUnitBuildingTemplate and NewBuildingObjectTemplate (name).
int NewUnitBuildingTemplate(LuaState* state) {
    // This is a plain function without self, so one value is expected on the stack and the name
    // sits in slot 0.
    state->CheckArgCount(1, 1);
    const std::string name = LuaCheckStdString(*state, 0, 1);
    // The name is tested before the template is created, so a name already in use raises with
    // nothing added to the registry.
    LuaCheckTemplateNameUnused(*state, name.c_str());
    return LuaAddScriptTemplate(*state, std::make_shared<GUnitBuildingTemplate>(name));
}

} // namespace

void LuaSetUp_Building(LuaState& state) {
    // The bindings are shared by every state the engine opens; they are added once per process.
    if (templateMembers.Size() == 0) AddBuildingMembers();
    // Both global names run the same constructor. These registrations sit outside the size test
    // because each new Lua state needs its own functions and classes.
    state.RegisterGlobalFunction("NewUnitBuildingTemplate", &NewUnitBuildingTemplate);
    state.RegisterGlobalFunction("NewBuildingObjectTemplate", &NewUnitBuildingTemplate);
    LuaRegisterEngineClass<templateClass>(state);
    ScriptClassTags.buildingObject = LuaRegisterMapObjectClass<objectClass>(state);
}
