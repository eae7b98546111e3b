// Orders to a player's selection: tasks on an object or to a place (queued for the next step, laid
// out in rows for a group), stances, production removal and actioners.
#include "scenario/g_player.h"

#include "creatures/g_battalion.h"
#include "creatures/g_unit_creature.h"
#include "creatures/g_unit_creature_template.h"
#include "map/g_unit_order_queue.h"
#include "objects/g_map_object_base.h"
#include "scenario/g_scenario.h"
#include "scenario/group_order_layout.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "units/g_unit_bi_template.h"
#include "units/g_unit_building.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t TaskableFlag = 0x1000;
// A drag this long or shorter gives no facing.
constexpr float ShortestFacingDrag = 8.0f;

// The pause an order gives (as an ordered walk does): no automatic target search meanwhile.
constexpr uint32_t OrderedAutoTargetPause = 0xffffff;

// A single unit has to be a creature. A battalion is judged by the flags of its first member, but
// one garrisoned member anywhere in it rules out the whole battalion. An entry with no object at
// all is not taskable.
bool IsTaskable(const GSelectionEntry& entry) {
    const GMapObjectBase* object = nullptr;
    if (entry.unit) {
        object = entry.unit;
        if (!object->Is(GObjectKind::Creature)) return false;
    } else if (entry.battalion) {
        if (entry.battalion->HasGarrisonedMember()) return false;
        object = entry.battalion->FirstMember();
    }
    if (!object) return false;
    return (object->Flags & GMapObjectFlags::Garrisoned) == 0 && (object->Flags & TaskableFlag) != 0;
}

float EntryRadius(const GSelectionEntry& entry) {
    if (entry.battalion) return entry.battalion->GetFormationRadius();
    const GUnitCreature* creature = entry.unit ? entry.unit->As<GUnitCreature>() : nullptr;
    if (!creature) return 0.0f;
    const float spacing = creature->CreatureTemplate().FormationSpacing;
    // The template's spacing is scaled by the larger horizontal scale: spacing 2 at scales 1 and
    // 1.5 gives 3. A template with no positive spacing falls back on the collision radius, so the
    // creature still takes up room in the rows.
    return spacing > 0.0f ? spacing * std::max(creature->Scale[0], creature->Scale[1])
                          : creature->GetCollisionRadius();
}

// Measured in the plane only; the level plays no part, which is why ArrangeGroupOrder can pass 0
// for it.
float Distance(const GMapLocation& from, float toX, float toY) {
    const float dx = toX - from.x, dy = toY - from.y;
    return std::sqrt(dx * dx + dy * dy);
}

// One record for the entry standing at `from`; the distance runs to the target when there is one.
void QueueOrder(GUnitOrderQueue& queue, const GSelectionEntry& entry, const GMapLocation& from,
                const GMapLocation& destination, std::array<float, 2> facing, GMapObjectBase* target,
                bool flag, uint32_t formationID) {
    GUnitOrder order;
    order.unit = entry.unit;
    order.battalion = entry.battalion;
    order.entryID = entry.GetID();
    order.destination = destination;
    order.facing = facing;
    // The target is kept by ID, with 0 standing for none, while the acting unit and battalion are
    // kept as pointers.
    order.targetID = target ? target->ID : 0;
    order.flag = flag;
    order.formationID = formationID;
    // In a group order with a target, the distance runs to the target itself and not to the
    // entry's slot, though the slot is still stored as the destination.
    const GMapLocation goal = target ? target->Location() : destination;
    order.distance = Distance(from, goal.x, goal.y);
    queue.Add(order);
    if (GUnitCreature* creature = entry.unit ? entry.unit->As<GUnitCreature>() : nullptr) {
        // This takes effect at once, while the order itself waits in the queue. A lone creature
        // gets the formation ID here too; for a battalion only the queued record carries it.
        creature->AutoTargetPause = OrderedAutoTargetPause;
        creature->FormationID = formationID;
    } else if (entry.battalion) {
        entry.battalion->SetEachMember(&GUnitCreature::AutoTargetPause, OrderedAutoTargetPause);
    }
}

} // namespace

void GPlayer::TaskOnObject(GMapObjectBase& target, bool flag) {
    if (!scenario || selection.entries.empty()) return;
    // The target's battalion is found first so that a selected battalion is not sent against one
    // of its own members; the loop leaves that entry out, as it does the target itself.
    const GUnitBI* targetUnit = target.As<GUnitBI>();
    GBattalion* targetBattalion = targetUnit ? targetUnit->GetBattalion() : nullptr;
    // The list is a member reused from order to order, so it has to be emptied before each use.
    orderEntries_.clear();
    for (const GSelectionEntry& entry : selection.entries) {
        if (entry.unit && entry.unit == &target) continue;
        if (entry.battalion && entry.battalion == targetBattalion) continue;
        if (entry.Owner() == static_cast<int32_t>(index) && IsTaskable(entry))
            orderEntries_.push_back(entry);
    }
    // The formation ID is taken and the batch opened even when no entry qualified. The counter
    // therefore moves on once for each event that gets past the first check, whatever the entries
    // turn out to be.
    const uint32_t formationID = scenario->IDCounters().TakeFormation();
    scenario->UnitOrders().OpenBatch();
    // One entry goes straight to the target's location with no facing; two or more are spread out
    // by ArrangeGroupOrder. With none, the batch stays empty.
    if (orderEntries_.size() == 1)
        QueueOrder(scenario->UnitOrders(), orderEntries_[0], orderEntries_[0].Position(), target.Location(),
                   {}, &target, flag, formationID);
    else if (orderEntries_.size() > 1)
        ArrangeGroupOrder(target.Location(), flag, orderEntries_, formationID, {}, &target);
}

void GPlayer::TaskToLocation(const GMapLocation& location, bool flag, float endX, float endY) {
    if (!scenario || selection.entries.empty()) return;
    orderEntries_.clear();
    for (const GSelectionEntry& entry : selection.entries) {
        if (entry.Owner() != static_cast<int32_t>(index)) continue;
        // The rally point is set before the taskable test, because IsTaskable turns down units
        // that are not creatures, and a building would otherwise get nothing from the order.
        if (GUnitBuilding* building = entry.unit ? entry.unit->As<GUnitBuilding>() : nullptr)
            building->RallyPoint = location;
        if (IsTaskable(entry)) orderEntries_.push_back(entry);
    }
    const uint32_t formationID = scenario->IDCounters().TakeFormation();
    scenario->UnitOrders().OpenBatch();
    std::array<float, 2> drag{endX - location.x, endY - location.y};
    // Sets the facing: from (100, 100) to (106, 108) the drag is (6, 8) with length 10, which
    // passes the limit of 8 and gives a single entry the facing (0.6, 0.8). A drag of (3, 4) has
    // length 5 and is reset to zero.
    const float dragLength = std::sqrt(drag[0] * drag[0] + drag[1] * drag[1]);
    // Written as a negated comparison so that a length that is not a number also counts as no
    // drag.
    if (!(dragLength > ShortestFacingDrag)) drag = {0.0f, 0.0f};
    if (orderEntries_.size() == 1) {
        // The length is tested again before the division, so a click without a drag gives a zero
        // facing instead of a division by zero.
        const std::array<float, 2> facing =
            dragLength > ShortestFacingDrag ? std::array<float, 2>{drag[0] / dragLength, drag[1] / dragLength}
                                            : std::array<float, 2>{};
        QueueOrder(scenario->UnitOrders(), orderEntries_[0], orderEntries_[0].Position(), location, facing,
                   nullptr, flag, formationID);
    } else if (orderEntries_.size() > 1) {
        // The group gets the drag at its full length, not as a unit vector; LayOutGroupOrder works
        // out the common facing.
        ArrangeGroupOrder(location, flag, orderEntries_, formationID, drag, nullptr);
    }
}

void GPlayer::ArrangeGroupOrder(const GMapLocation& location, bool flag,
                                std::vector<GSelectionEntry>& entries, uint32_t formationID,
                                std::array<float, 2> drag, GMapObjectBase* target) {
    if (!scenario) return;
    // Each slot remembers the index of its entry, so slots and entries are matched by that index
    // below and not by their order in the two lists.
    std::vector<GroupLayoutSlot> slots;
    slots.reserve(entries.size());
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const GMapLocation at = entries[i].Position();
        slots.push_back({i, at.x, at.y, EntryRadius(entries[i])});
    }
    const GroupLayout layout = LayOutGroupOrder(location.x, location.y, drag, slots);
    // LayOutGroupOrder has filled in the slot destinations by now. The orders share one facing,
    // one formation ID and the walk level of the clicked place, but each has its own destination.
    for (const GroupLayoutSlot& slot : slots)
        QueueOrder(scenario->UnitOrders(), entries[slot.entry], {slot.x, slot.y, 0},
                   {slot.destX, slot.destY, location.walkLevel}, layout.orderFacing, target, flag,
                   formationID);
}

void GPlayer::SetSelectionStance(int32_t stance) {
    for (const GSelectionEntry& entry : selection.entries) {
        // The selection can hold units of other players, so ownership is checked for each entry. A
        // battalion passes the stance to each of its members, and a unit that is not a creature is
        // left as it was.
        if (entry.Owner() != static_cast<int32_t>(index)) continue;
        if (entry.battalion)
            entry.battalion->SetEachMember(&GUnitCreature::Stance, stance);
        else if (GUnitCreature* creature = entry.unit->As<GUnitCreature>())
            creature->Stance = stance;
    }
}

void GPlayer::RemoveGestation(const std::string& templateName) {
    // The building's removal tells this player (NoteSelectedUnitChanged), which leaves the list as is.
    for (const GSelectionEntry& entry : selection.entries) {
        // The request goes to each selected building of this player, not just the first that
        // produces the template. Battalion entries have no unit and are skipped.
        if (!entry.unit || entry.Owner() != static_cast<int32_t>(index)) continue;
        if (GUnitBuilding* building = entry.unit->As<GUnitBuilding>()) building->RemoveGestatingUnit(templateName);
    }
}

namespace {

// One selected entry that has the pressed actioner, by ID so that an entry removed by an earlier
// handler is skipped.
struct ActionerRecord {
    // Objects and battalions are looked up in separate indexes, so the ID means nothing without
    // the flag beside it.
    uint32_t id;
    bool battalion;
};

void SetGlobal(LuaState& state, const char* name, LuaValue value) {
    // Storing a default LuaValue sets the global to nil; PressActioner clears ActionerTable that
    // way.
    state.Globals().Set(LuaValue::String(state.global->NewStringFromText(name)), value);
}

} // namespace

void GPlayer::PressActioner(const GInputEvent& event) {
    // Works in two passes: first it notes which entries have the actioner, then it runs the
    // handlers. Handlers are scripts that may change the selection or remove units, so the second
    // pass does not touch the selection list.
    if (!scenario || selection.entries.empty()) return;
    // A reference into the event, valid for the whole call. DispatchInputEvent has already checked
    // that parameter 0 exists and is a string.
    const std::string& name = event.parameters[0].text;
    std::vector<ActionerRecord> records;
    for (const GSelectionEntry& entry : selection.entries) {
        if (entry.Owner() != static_cast<int32_t>(index)) continue;
        const GMapObjectBase* unit = entry.LeadObject();
        const GUnitBITemplate* t = unit ? unit->Template->As<GUnitBITemplate>() : nullptr;
        // For a battalion the template of its lead decides. A negative number means that the
        // template has no actioner of this name.
        if (t && t->FindActionerNumber(name) >= 0)
            records.push_back({entry.GetID(), entry.battalion != nullptr});
    }
    // When no entry has the actioner, no global is set and the buttons are not marked as changed.
    if (records.empty()) return;

    LuaState& state = scenario->MainState();
    const LuaStackGuard guard(state);
    state.PushNewTable();
    // The key and the value lie above the table, which puts it at -3 for SetTable; each round
    // leaves just the table on the stack.
    for (const auto& [key, value] : event.named) {
        state.PushStdString(key);
        value.PushResolved(state);
        state.SetTable(-3);
    }
    SetGlobal(state, "ActionerTable", state.ValueAt(-1));
    // The range starts just above the named table. If that table is at index 1 and the event has
    // three parameters, first is 2 and last is 4. The actioner's name is itself parameter 0, so it
    // is part of the range.
    const int first = state.FrameCount() + 1;
    for (const GEventValue& value : event.parameters)
        value.PushResolved(state);
    const int last = state.FrameCount();
    // The parameters are resolved once and stay on the stack, so all handlers are given the same
    // range. Each record is looked up again just before its call, since the handler before it may
    // have removed that object or battalion.
    for (const ActionerRecord& record : records) {
        if (record.battalion) {
            if (GBattalion* const* battalion = scenario->BattalionIndex().find(record.id))
                (*battalion)->ActionerPressed(name, first, last);
        } else if (GMapObjectBase* object = scenario->ObjectIndex().Find(record.id)) {
            if (GUnitBI* unit = object->As<GUnitBI>()) {
                CLuaObjectRef handler = unit->BITemplate().FindActioner(name);
                unit->CallActionerPressed(name, handler, state, first, last);
            }
        }
    }
    // Handlers can read ActionerTable only during the press; clearing it keeps one event's values
    // from being seen later as if they were current.
    SetGlobal(state, "ActionerTable", LuaValue{});
    actionersChanged = true;
}
