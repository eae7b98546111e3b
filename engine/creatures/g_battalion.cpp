// The battalion: registration, members, averages, member-wide orders and queries, save lines.
#include "creatures/g_battalion.h"

#include "bindings/script_class_tags.h"
#include "creatures/g_battalion_template.h"
#include "creatures/g_unit_creature.h"
#include "map/g_ai_map.h"
#include "map/g_creature_dest.h"
#include "objects/custom_properties.h"
#include "objects/g_object_id_index.h"
#include "script/state.h"
#include "units/g_unit_world.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace {

constexpr uint32_t GarrisonedFlag = 0x20;
constexpr uint32_t LeftTheWorldFlag = 0x40;
// How far out a new member's place is looked for: as many rings as the map's own near-place search.
constexpr int32_t NewMemberRings = 32;

// The four bytes of an ID, least significant first, separated by commas.
void WriteIdBytes(std::ostream& out, uint32_t id) {
    out << (id & 0xff) << ',' << ((id >> 8) & 0xff) << ',' << ((id >> 16) & 0xff) << ',' << (id >> 24);
}

// Counts per walk level; the level with the most wins, the lowest on a tie, 0 when nothing counted.
class LevelTally {
public:
    void Add(int32_t level) { ++counts_[level]; }
    int32_t MostCommon() const {
        int32_t best = 0, bestCount = 0;
        for (const auto& [level, count] : counts_)
            if (count > bestCount) best = level, bestCount = count;
        return best;
    }

private:
    std::map<int32_t, int32_t> counts_;
};

} // namespace

GBattalion::GBattalion(GBattalionTemplate& battalionTemplate, int32_t owner, uint32_t id)
    : ID(id), Template(&battalionTemplate), MemberCap(battalionTemplate.InitialMemberCap), Owner(owner) {
    GUnitWorld& world = UnitWorld();
    world.EnterBattalion(ID, *this);
    battalionTemplate.PrepareFormations();
    CurrentFormation = battalionTemplate.Formations.Find(battalionTemplate.DefaultFormation)
                           ? battalionTemplate.DefaultFormation
                           : battalionTemplate.Formations.First().first;
    world.AddBattalion(*this, Owner);
}

GBattalion::~GBattalion() {
    GUnitWorld& world = UnitWorld();
    world.RemoveBattalion(*this, Owner);
    world.LeaveBattalion(ID, *this);
}

void GBattalion::AddMember(GUnitCreature& creature) {
    members_.insert_or_assign(creature.ID, &creature);
}

GUnitCreature* GBattalion::FirstMember() const {
    return members_.empty() ? nullptr : members_.begin()->second;
}

void GBattalion::SaveScript(std::ostream& out) const {
    if (members_.empty()) return;
    // The battalion is made around a member on the map where it has one; garrisoned members join it
    // like the others, so that a saved game keeps them in their battalion.
    auto named = std::find_if(members_.begin(), members_.end(),
                              [](const auto& entry) { return (entry.second->Flags & GarrisonedFlag) == 0; });
    if (named == members_.end()) named = members_.begin();
    const GUnitCreature& first = *named->second;
    out << "B=NEB(MapList[" << (first.Map->Index() + 1) << "],";
    WriteQuoted(out, Template->Name);
    out << ',';
    WriteIdBytes(out, ID);
    out << ',';
    WriteIdBytes(out, first.ID);
    out << ")\n";
    for (auto it = members_.begin(); it != members_.end(); ++it) {
        if (it == named) continue;
        out << "B:AM(";
        WriteIdBytes(out, it->second->ID);
        out << ")\n";
    }
    out << "B:SMC(" << MemberCap << ")\n";
}

GMapLocation GBattalion::GetAverageLocation() const {
    if (members_.empty()) return {0.0f, 0.0f, 0};
    float sumX = 0.0f, sumY = 0.0f;
    LevelTally levels;
    for (const auto& [id, member] : members_) {
        sumX += member->x;
        sumY += member->y;
        levels.Add(member->MapLevel);
    }
    const float count = static_cast<float>(members_.size());
    return {sumX / count, sumY / count, levels.MostCommon()};
}

std::array<float, 3> GBattalion::GetAveragePosition() const {
    if (members_.empty()) return {0.0f, 0.0f, 0.0f};
    std::array<float, 3> sum{};
    for (const auto& [id, member] : members_) {
        sum[0] += member->x;
        sum[1] += member->y;
        sum[2] += member->Elevation;
    }
    const float count = static_cast<float>(members_.size());
    return {sum[0] / count, sum[1] / count, sum[2] / count};
}

GMapLocation GBattalion::GetAverageTargetLocation() const {
    float sumX = 0.0f, sumY = 0.0f;
    int32_t found = 0;
    LevelTally levels;
    for (const auto& [id, member] : members_) {
        if ((member->Action.Type() & GCreatureActionType::AttackKinds) == 0) continue;
        GObjectIDIndex* index = member->Map->ObjectIndex();
        GMapObjectBase* target = index ? index->Find(member->Action.targetId) : nullptr;
        if (!target || !target->Is(GObjectKind::BI)) continue;
        sumX += target->x;
        sumY += target->y;
        levels.Add(target->MapLevel);
        ++found;
    }
    if (found == 0) return {0.0f, 0.0f, 0};
    return {sumX / static_cast<float>(found), sumY / static_cast<float>(found), levels.MostCommon()};
}

int32_t GBattalion::CountMembersInCircle(const GMapLocation& centre, float radius) const {
    int32_t count = 0;
    for (const auto& [id, member] : members_)
        if (member->InsideCircleOnLevel(centre.x, centre.y, centre.walkLevel, radius)) ++count;
    return count;
}

void GBattalion::PlaceInFormation(LuaState& state, float x, float y, int32_t level) {
    const GMapLocation average = GetAverageLocation();
    float dx = 1.0f, dy = 0.0f;
    if (!(average.x == x && average.y == y)) {
        const float ex = x - average.x, ey = y - average.y;
        const float length = std::sqrt(ex * ex + ey * ey);
        dx = ex / length;
        dy = ey / length;
    }
    if (Template->Formations.empty()) return;
    const GFormationPoints& points = Template->Formations.First().second;
    auto point = points.begin();
    // The members move and idle one by one: collect them first, an idle handler may end one.
    std::vector<uint32_t> placed;
    for (auto it = members_.begin(); it != members_.end() && point != points.end(); ++it, ++point) {
        GUnitCreature& member = *it->second;
        member.SetLocation(point->x * dx - point->y * dy + x, point->x * dy + point->y * dx + y, level);
        member.Forward = {dx, dy, 0.0f};
        member.Forward2d = {dx, dy};
        placed.push_back(it->first);
    }
    for (uint32_t id : placed) {
        const auto found = members_.find(id);
        if (found != members_.end()) found->second->Idle(state);
    }
}

GUnitCreature* GBattalion::AddNewMember(LuaState& state) {
    GUnitCreature* first = FirstMember();
    if (!first || MemberCount() >= MemberCap) return nullptr;
    GObjectIDIndex* index = first->Map->ObjectIndex();
    const uint32_t id = index ? index->NextObjectID(Template->Name) : 0;
    const std::shared_ptr<GBattalion> self = first->Battalion;
    GMapObjectBase* object = first->Map->NewObject(state, Template, id, first->Location(), first->Hover,
                                                   first->Forward, first->Upward, first->Owner);
    GUnitCreature* creature = object ? object->As<GUnitCreature>() : nullptr;
    if (!creature) return nullptr;
    AddMember(*creature);
    creature->Battalion = self;
    creature->HitPoints = creature->HitPointCap = first->HitPointCap;
    creature->FatigueCap = first->FatigueCap;
    // The rings start outside the first member's disc, so its own place is never offered, even while
    // its destination (what the area test counts) lies elsewhere. The new member is idle, so its
    // destination goes with it: the next new member keeps clear of this one.
    GAIMap& map = *first->Map;
    GMapLocation place = first->Location();
    if (map.Searches().SearchPlaceNear(*creature, 0, first->Location(), place, first->GetCollisionRadius(),
                                       NewMemberRings)) {
        creature->SetLocation(place.x, place.y, place.walkLevel);
        creature->Destination().SetLocation(map, place, *creature);
    }
    return creature;
}

void GBattalion::RemoveWeakestMembers(int32_t n) {
    if (n <= 0) return;
    std::vector<std::pair<float, GUnitCreature*>> order;
    for (const auto& [id, member] : members_)
        order.emplace_back(static_cast<float>(member->HitPoints) / static_cast<float>(member->HitPointCap),
                           member);
    // Stable: equal fractions keep member order, lower IDs first.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const size_t count = std::min(order.size(), static_cast<size_t>(n));
    for (size_t i = 0; i < count; ++i)
        order[i].second->Flags |= LeftTheWorldFlag;
}

int32_t GBattalion::PushMembers(LuaState& state) {
    int32_t stored = 0;
    for (const auto& [id, member] : members_) {
        state.PushNumber(static_cast<float>(++stored));
        member->PushToScript(state);
        state.SetTable(-3);
    }
    return stored;
}

void GBattalion::PushToScript(LuaState& state) const {
    if (ScriptClassTags.battalion == 0)
        state.PushNil();
    else
        state.Push(LuaValue{ScriptClassTags.battalion, ID});
}

void GBattalion::HeartBeat(LuaState& state) {
    CLuaObjectRef& handler = Template->OnBattalionHeartBeat;
    if (handler.IsEmpty()) return;
    const int top = state.FrameCount();
    state.PushObject(handler);
    PushToScript(state);
    const int result = state.CallFunctionNamed("OnBattalionHeartBeat", 1, 0);
    state.SetTopIndex(top);
    if (result != 0) handler.Reset();
}

void GBattalion::SetHasCollision(bool on) {
    for (const auto& [id, member] : members_)
        member->SetHasCollision(on);
}

void GBattalion::SetObjectFlag(uint32_t mask, bool on) {
    for (const auto& [id, member] : members_)
        member->Flags = on ? member->Flags | mask : member->Flags & ~mask;
}

void GBattalion::SetRange(float range) {
    for (const auto& [id, member] : members_)
        if (!member->Weapons.empty()) member->Weapons[0].Range = range;
}

namespace {

// The members' IDs now, so that an order whose handler ends a member skips it instead of reading it.
std::vector<uint32_t> MemberIds(const std::map<uint32_t, GUnitCreature*>& members) {
    std::vector<uint32_t> ids;
    ids.reserve(members.size());
    for (const auto& entry : members)
        ids.push_back(entry.first);
    return ids;
}

} // namespace

void GBattalion::Idle(LuaState& state) {
    for (uint32_t id : MemberIds(members_))
        if (const auto found = members_.find(id); found != members_.end()) found->second->Idle(state);
}

void GBattalion::Perform(int32_t animation, int32_t loops, float speed) {
    for (const auto& [id, member] : members_)
        member->Perform(animation, loops, speed);
}

void GBattalion::AttackUnit(LuaState& state, GUnitBI& target, bool charge) {
    for (uint32_t id : MemberIds(members_))
        if (const auto found = members_.find(id); found != members_.end())
            found->second->AttackUnit(state, target, charge, true);
}

bool GBattalion::ClickOnUnit(LuaState&, GMapObjectBase* unit, bool flag) {
    if (!LuaEngineMainState) return false;
    bool any = false;
    for (uint32_t id : MemberIds(members_))
        if (const auto found = members_.find(id); found != members_.end())
            any = found->second->ClickOnUnit(*LuaEngineMainState, unit, flag) || any;
    return any;
}

void GBattalion::ActionerPressed(const std::string& name, int first, int last) {
    if (!LuaEngineMainState) return;
    for (uint32_t id : MemberIds(members_)) {
        const auto found = members_.find(id);
        if (found == members_.end()) continue;
        GUnitCreature& member = *found->second;
        CLuaObjectRef handler = member.BITemplate().FindActioner(name);
        member.CallActionerPressed(name, handler, *LuaEngineMainState, first, last);
    }
}

namespace {

template <class Test> bool AnyMember(const std::map<uint32_t, GUnitCreature*>& members, Test&& test) {
    return std::any_of(members.begin(), members.end(),
                       [&](const auto& entry) { return test(*entry.second); });
}

bool ActionIs(const GUnitCreature& member, uint32_t kinds) {
    return (member.Action.Type() & kinds) != 0;
}

} // namespace

bool GBattalion::IsIdle() const {
    return !AnyMember(members_,
                      [](const GUnitCreature& m) { return m.Action.Type() != GCreatureActionType::Idle; });
}

bool GBattalion::IsMoving() const {
    return AnyMember(members_,
                     [](const GUnitCreature& m) { return ActionIs(m, GCreatureActionType::Moving); });
}

bool GBattalion::IsRunning() const {
    return AnyMember(members_,
                     [](const GUnitCreature& m) { return ActionIs(m, GCreatureActionType::Running); });
}

bool GBattalion::IsInCombat() const {
    return AnyMember(members_, [](const GUnitCreature& m) {
        return ActionIs(m, GCreatureActionType::Attacking | GCreatureActionType::AttackReady);
    });
}

bool GBattalion::IsAttackingUnit(const GMapObjectBase& unit) const {
    return AnyMember(members_, [&](const GUnitCreature& m) {
        return ActionIs(m, GCreatureActionType::Attacking | GCreatureActionType::AttackReady) &&
               m.Action.targetId == unit.ID;
    });
}

bool GBattalion::IsClosingIn() const {
    return AnyMember(members_, [](const GUnitCreature& m) {
        return ActionIs(m, GCreatureActionType::WalkToAttack | GCreatureActionType::Charge);
    });
}

bool GBattalion::HasLivingMember() const {
    return AnyMember(members_, [](const GUnitCreature& m) { return m.HitPoints >= 1; });
}

bool GBattalion::HasGarrisonedMember() const {
    return AnyMember(members_, [](const GUnitCreature& m) { return (m.Flags & GarrisonedFlag) != 0; });
}

float GBattalion::GetTransparency() const {
    if (members_.empty()) return 0.0f;
    float sum = 0.0f;
    for (const auto& [id, member] : members_)
        sum += member->Transparency;
    return sum / static_cast<float>(members_.size());
}

float GBattalion::GetHealthPercent() const {
    const GUnitCreature* first = FirstMember();
    if (!first) return 0.0f;
    int64_t sum = 0;
    for (const auto& [id, member] : members_)
        sum += std::clamp(member->HitPoints, 0, std::max(member->HitPointCap, 0));
    const int64_t whole = std::max<int64_t>(1, int64_t{first->HitPointCap} * MemberCap);
    return static_cast<float>(sum) / static_cast<float>(whole);
}

float GBattalion::GetFatiguePercent() const {
    const GUnitCreature* first = FirstMember();
    if (!first) return 0.0f;
    float sum = 0.0f;
    for (const auto& [id, member] : members_)
        sum += std::clamp(member->Fatigue, 0.0f, std::max(member->FatigueCap, 0.0f));
    return sum / std::max(1.0f, static_cast<float>(MemberCap) * first->FatigueCap);
}

void GBattalion::SetPlayer(int32_t owner) {
    GUnitWorld& world = UnitWorld();
    world.RemoveBattalion(*this, Owner);
    Owner = owner;
    for (const auto& [id, member] : members_)
        member->SetPlayer(owner);
    world.AddBattalion(*this, Owner);
}
