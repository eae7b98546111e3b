// The Battalion methods: orders handed to every member or to the formation move, member tests, the
// member and cap changes, the searches around the battalion, and the restore methods saved games call.
#include "bindings/lua_interface_property_manager.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_world.h"
#include "creatures/battalion_script.h"
#include "creatures/creature_method_checks.h"
#include "creatures/g_battalion.h"
#include "creatures/g_battalion_template.h"
#include "creatures/g_unit_creature.h"
#include "map/g_ai_map.h"
#include "map/map_method_support.h"
#include "objects/search_circle_results.h"
#include "script/state.h"
#include "units/g_unit_world.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

template <bool Run> void MoveTo(LuaState& state, GBattalion& b, float x, float y, int32_t level) {
    const uint32_t formationId = UnitWorld().TakeFormationID();
    b.MoveInFormation(state, {x, y, std::clamp(level, 0, 1)}, Run, 0, formationId, {0.0f, 0.0f});
}

int Idle(LuaState* state) {
    LuaCheckBattalionSelf(*state, 0).Idle(*state);
    return 0;
}

// Without charge or with it; the members hold their target either way.
template <bool Charge> int AttackUnit(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelf(*state, 1);
    b.AttackUnit(*state, *LuaCheckUnitBI(*state, 1, 1), Charge);
    return 0;
}

template <bool Run> int WalkTo(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelf(*state, 3);
    const float x = LuaCheckNumber(*state, 1, 1);
    const float y = LuaCheckNumber(*state, 2, 2);
    MoveTo<Run>(*state, b, x, y, LuaCheckInteger(*state, 3, 3));
    return 0;
}

// Every member engages what it meets on the way; these moves share formation ID 0.
template <bool Run> int WalkToAttackOnSight(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelf(*state, 3);
    const float x = LuaCheckNumber(*state, 1, 1);
    const float y = LuaCheckNumber(*state, 2, 2);
    const int32_t level = std::clamp(LuaCheckInteger(*state, 3, 3), 0, 1);
    b.MoveInFormation(*state, {x, y, level}, Run, 2, 0, {0.0f, 0.0f});
    return 0;
}

int WalkToObject(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelf(*state, 1);
    const GMapObjectBase& object = *LuaCheckMapObject(*state, 1, 1);
    MoveTo<false>(*state, b, object.x, object.y, object.MapLevel);
    return 0;
}

template <bool (GBattalion::*Test)() const> int MemberTest(LuaState* state) {
    state->PushBoolean((LuaCheckBattalionSelf(*state, 0).*Test)());
    return 1;
}

int IsInCombatWith(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelf(*state, 1);
    state->PushBoolean(b.IsAttackingUnit(*LuaCheckUnitBI(*state, 1, 1)));
    return 1;
}

int Perform(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelf(*state, 3);
    const int32_t animation = LuaCheckInteger(*state, 1, 1);
    const float speed = LuaCheckNumber(*state, 2, 2);
    b.Perform(animation, LuaCheckInteger(*state, 3, 3), speed);
    return 0;
}

// A battalion that no longer exists cannot be reached, so a live one answers.
int Alive(LuaState* state) {
    LuaCheckBattalionSelf(*state, 0);
    state->PushBoolean(true);
    return 1;
}

// The map takes members flagged as removed out of the world.
int Remove(LuaState* state) {
    LuaCheckBattalionSelf(*state, 0).SetObjectFlag(GMapObjectFlags::Removed, true);
    return 0;
}

// The first member stands for its battalion in the owner's groups; no members, no entry.
void ChangeGroup(GBattalion& b, int32_t group, bool add) {
    if (GUnitCreature* first = b.FirstMember()) UnitWorld().ChangeNumberedGroup(*first, group, add);
}

template <bool Add> int NumberedGroup(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelf(*state, 1);
    ChangeGroup(b, LuaCheckInteger(*state, 1, 1), Add);
    return 0;
}

// Groups 0 to 9 only.
int RemoveFromAllNumberedGroups(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelf(*state, 0);
    for (int32_t group = 0; group < 10; ++group)
        ChangeGroup(b, group, false);
    return 0;
}

int TeleportToMarker(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelf(*state, 1);
    const GMapObjectBase& object = *LuaCheckMapObject(*state, 1, 1);
    b.PlaceInFormation(*state, object.x, object.y, object.MapLevel);
    return 0;
}

// The level is passed on as given.
int TeleportToPosition(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelfOnly(*state);
    state->CheckArgCount2(3, 2, 4, 3);
    const float x = LuaCheckNumber(*state, 1, 1);
    const float y = LuaCheckNumber(*state, 2, 2);
    int32_t level = 0;
    if (LuaArgumentPresent(*state, 3)) level = LuaCheckInteger(*state, 3, 3);
    b.PlaceInFormation(*state, x, y, level);
    return 0;
}

int DropMembers(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelf(*state, 1);
    b.RemoveWeakestMembers(LuaCheckInteger(*state, 1, 1));
    return 0;
}

int PushCreature(LuaState& state, GUnitCreature* creature) {
    if (!creature) return 0;
    creature->PushToScript(state);
    return 1;
}

int AddMember(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelf(*state, 0);
    return PushCreature(*state, b.MemberCount() < b.MemberCap ? b.AddNewMember(*state) : nullptr);
}

// The cap goes up by one for the new member and back down when none could be made.
int RaiseMemberCap(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelf(*state, 0);
    if (b.MemberCap >= b.Template->MaxMemberCap) return 0;
    ++b.MemberCap;
    GUnitCreature* added = b.AddNewMember(*state);
    if (!added) --b.MemberCap;
    return PushCreature(*state, added);
}

int InsideCircle(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelf(*state, 2);
    const GMapObjectBase& object = *LuaCheckMapObject(*state, 1, 1);
    const float radius = LuaCheckNumber(*state, 2, 2);
    const int32_t inside = b.CountMembersInCircle(object.Location(), radius);
    if (inside > 0)
        state->PushNumber(static_cast<float>(inside));
    else
        state->PushBoolean(false);
    return 1;
}

// (pop, stack) over the members in increasing ID order.
int Members(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelf(*state, 0);
    LuaTable& stack = LuaPushPopAndStack(*state);
    const int32_t count = b.PushMembers(*state);
    LuaSetStackLast(*state, stack, static_cast<size_t>(count));
    return 2;
}

int GetAverageLoc(LuaState* state) {
    const GMapLocation average = LuaCheckBattalionSelf(*state, 0).GetAverageLocation();
    state->PushNumber(average.x);
    state->PushNumber(average.y);
    state->PushNumber(static_cast<float>(average.walkLevel));
    return 3;
}

int DistanceTo(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelf(*state, 1);
    const GMapObjectBase& object = *LuaCheckMapObject(*state, 1, 1);
    const GMapLocation average = b.GetAverageLocation();
    state->PushNumber(std::hypot(object.x - average.x, object.y - average.y));
    return 1;
}

// Around the average location on the first member's map; a battalion without members finds nothing.
int SearchCircle(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelfOnly(*state);
    const GSearchCircleArguments arguments = LuaReadSearchCircleArguments(*state, "SearchCircle", false);
    GUnitCreature* first = b.FirstMember();
    if (!first) {
        LuaTable& stack = LuaPushPopAndStack(*state);
        LuaSetStackLast(*state, stack, 0);
        return 2;
    }
    const GMapLocation average = b.GetAverageLocation();
    return LuaReturnSearchCircle(*state, first->Map->Searches(), arguments, average.x, average.y);
}

// A saved member joins again. Refused with a report, the script going on: an ID that is no creature,
// a creature already in a battalion or of another template, and a battalion without a member to
// share its reference.
int AM(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelf(*state, 4);
    const uint32_t id = LuaCheckObjectIdBytes(*state, 1);
    GMapObjectBase* object = EngineScriptWorld().FindObject(id);
    GUnitCreature* creature = object ? object->As<GUnitCreature>() : nullptr;
    GUnitCreature* first = b.FirstMember();
    const GMapObjectBaseTemplate* battalionTemplate = b.Template;
    if (!creature || creature->Battalion || creature->Template != battalionTemplate || !first) {
        state->ReportError("Bad ID Passed to AddMember");
        return 0;
    }
    b.AddMember(*creature);
    creature->Battalion = first->Battalion;
    return 0;
}

// Only a cap from the member count and the initial cap up to the maximum cap is taken.
int SMC(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelf(*state, 1);
    const int32_t cap = LuaCheckInteger(*state, 1, 1);
    if (cap >= b.MemberCount() && cap >= b.Template->InitialMemberCap && cap <= b.Template->MaxMemberCap)
        b.MemberCap = cap;
    return 0;
}

int SetFormation(LuaState* state) {
    GBattalion& b = LuaCheckBattalionSelf(*state, 1);
    const int32_t number = LuaCheckInteger(*state, 1, 1);
    const bool change = b.Template->Formations.Find(number) && b.CurrentFormation != number;
    if (change) b.CurrentFormation = number;
    state->PushBoolean(change);
    return 1;
}

} // namespace

void AddBattalionMethods(LuaInterfacePropertyManagerBase& table) {
    const LuaClassEntry methods[] = {
        {"Idle", &Idle},
        {"AttackUnit", &AttackUnit<false>},
        {"ChargeUnit", &AttackUnit<true>},
        {"WalkTo", &WalkTo<false>},
        {"RunTo", &WalkTo<true>},
        {"WalkToAttackOnSight", &WalkToAttackOnSight<false>},
        {"RunToAttackOnSight", &WalkToAttackOnSight<true>},
        {"WalkToObject", &WalkToObject},
        {"IsIdle", &MemberTest<&GBattalion::IsIdle>},
        {"IsMoving", &MemberTest<&GBattalion::IsMoving>},
        {"IsRunning", &MemberTest<&GBattalion::IsRunning>},
        {"IsInCombat", &MemberTest<&GBattalion::IsInCombat>},
        {"IsInCombatWith", &IsInCombatWith},
        {"Perform", &Perform},
        {"Alive", &Alive},
        {"Remove", &Remove},
        {"Erase", &Remove},
        {"AddToNumberedGroup", &NumberedGroup<true>},
        {"RemoveFromNumberedGroup", &NumberedGroup<false>},
        {"RemoveFromAllNumberedGroups", &RemoveFromAllNumberedGroups},
        {"TeleportToMarker", &TeleportToMarker},
        {"TeleportToPosition", &TeleportToPosition},
        {"DropMembers", &DropMembers},
        {"AddMember", &AddMember},
        {"RaiseMemberCap", &RaiseMemberCap},
        {"InsideCircle", &InsideCircle},
        {"Members", &Members},
        {"GetAverageLoc", &GetAverageLoc},
        {"DistanceTo", &DistanceTo},
        {"SearchCircle", &SearchCircle},
        {"AM", &AM},
        {"SMC", &SMC},
        {"SetFormation", &SetFormation},
    };
    table.Add(methods);
}
