// The creature's construction, removal and the virtual operations that read its action record.
#include "creatures/g_unit_creature.h"

#include "base/engine_settings.h"
#include "bindings/script_class_tags.h"
#include "creatures/g_battalion.h"
#include "creatures/g_unit_creature_template.h"
#include "map/g_ai_map.h"
#include "map/g_creature_dest.h"
#include "script/state.h"
#include "units/g_unit_bi_template.h"
#include "units/g_unit_world.h"

// Builds a creature from its template, removes it again, and keeps the map's records in step with
// it in between. The constructor copies the template's values and files a destination disc. Later
// changes of the move's end go through SetPositionEnd, and changes of the action's kind through
// the four functions that finish in ActionKindChanged, so that the map hears of both. OnRemoved
// unfiles the disc, and the destructor does so only if it is still filed.
GUnitCreature::GUnitCreature(GAIMap& map, GUnitCreatureTemplate& t, uint32_t id, const GMapLocation& location,
                             float hover, const GVector3& forward, const GVector3& up, int32_t owner)
    : GUnitBI(GObjectKind::Creature, map, t, id, location, hover, forward, up, owner), WalkSpeed(t.WalkSpeed),
      RunSpeed(t.RunSpeed), CurWeapon(t.DefaultWeapon), Stance(t.Stance), Fatigue(t.FatigueCap),
      FatigueCap(t.FatigueCap), RangeHeightBonus(t.RangeHeightBonus), RenderFacing(Forward2d),
      Agility(t.Agility), Fortitude(t.Fortitude), Will(t.Will), Initiative(t.Initiative), Parry(t.Parry),
      CounterParry(t.CounterParry) {
    Flags &= ~GMapObjectFlags::PathLock;
    // Must come before the copies below, which take over the projectile pointers as they are at
    // that moment.
    t.ResolveWeaponProjectiles();
    Weapons.reserve(t.Weapons.size());
    // Each creature gets its own weapon records, so changing one leaves the template and other
    // creatures alone. The script handlers stay in the template's entries.
    for (const GCreatureWeaponTemplate& entry : t.Weapons)
        Weapons.push_back(entry.weapon);
    if (t.Taskable) Flags |= GCreatureFlags::Taskable;
    PositionEnd = {x, y};
    destination_ = std::make_unique<GCreatureDest>(x, y, MapLevel, GetCollisionRadius());
    destination_->FileInCell(map);
}

// A creature the map deletes without removing it first still unfiles its destination.
GUnitCreature::~GUnitCreature() {
    // A disc that is in no cell has already been unfiled, so it is not removed twice.
    if (destination_ && destination_->cell) destination_->Remove(*Map, *this);
    // Out of the member map before the reference goes, which may end the battalion.
    if (Battalion) {
        Battalion->RemoveMember(ID);
        Battalion.reset();
    }
}

GUnitCreatureTemplate& GUnitCreature::CreatureTemplate() const {
    // The cast is unchecked; it relies on the constructor accepting only a creature template.
    return *static_cast<GUnitCreatureTemplate*>(Template);
}

void GUnitCreature::SetLocation(float newX, float newY, int32_t level) {
    GUnitBI::SetLocation(newX, newY, level);
    // The move's end follows the new place, so no remainder of an old move is left pointing
    // elsewhere.
    SetPositionEnd(newX, newY);
}

void GUnitCreature::SetPositionEnd(float endX, float endY) {
    // Stored before the map is told, because the refiling call is given only the creature and not
    // the new point.
    PositionEnd = {endX, endY};
    Map->RefileCreature(*this);
}

uint8_t GUnitCreature::NeighbourMarks() const {
    // Kinds are tested by bits, so one kind can earn either mark, both or none.
    const uint32_t kind = Action.Type();
    uint8_t marks = 0;
    if (kind & GCreatureActionType::Moving) marks |= GNeighbourMarks::Moving;
    if (kind & GCreatureActionType::StationaryCombat) marks |= GNeighbourMarks::FightsInPlace;
    return marks;
}

void GUnitCreature::ResetAction(uint32_t kind) {
    // Read before the change, since the old kind cannot be recovered afterwards. The three
    // functions below follow the same order.
    const uint8_t marks = NeighbourMarks();
    Action.Reset(*Map, kind);
    ActionKindChanged(marks);
}

void GUnitCreature::SetAction(uint32_t kind, const GMapLocation& where) {
    const uint8_t marks = NeighbourMarks();
    Action.Set(*Map, kind, where);
    ActionKindChanged(marks);
}

void GUnitCreature::SetActionType(uint32_t kind) {
    const uint8_t marks = NeighbourMarks();
    Action.SetType(kind);
    ActionKindChanged(marks);
}

void GUnitCreature::TakeAction(const GCreatureAction& other) {
    const uint8_t marks = NeighbourMarks();
    Action.CopyFrom(*Map, other);
    ActionKindChanged(marks);
}

void GUnitCreature::ActionKindChanged(uint8_t marksBefore) {
    // Going from one moving kind to another leaves the marks equal and costs no call; going from a
    // kind with neither bit to a moving one does tell the map.
    if (NeighbourMarks() != marksBefore) Map->RemarkCreature(*this);
}

void GUnitCreature::PushToScript(LuaState& state) {
    // Scripts receive the class tag and the id, not a pointer to the creature.
    state.Push(LuaValue{ScriptClassTags.creatureObject, ID});
}

void GUnitCreature::OnCreated(LuaState& state, bool fresh) {
    // A creature that arrives dead gets neither the base class's creation handling nor an idle
    // start.
    if (HitPoints <= 0) return;
    GUnitBI::OnCreated(state, fresh);
    // One that is not fresh keeps the action it already has.
    if (fresh && engine_settings->unitAIEnabled) Idle(state);
}

void GUnitCreature::OnRemoved() {
    GUnitBI::OnRemoved();
    ResetAction(GCreatureActionType::Idle);
    // Reset directly, because the neighbour marks depend on the present action alone.
    PrevAction.Reset(*Map, GCreatureActionType::Idle);
    destination_->Remove(*Map, *this);
}

bool GUnitCreature::IsAttackingUnit(const GMapObjectBase& unit) const {
    // The id must match and the kind must be an attacking one; a matching target id alone is not
    // enough.
    return Action.targetId == unit.ID && IsAttacking();
}

bool GUnitCreature::IsAttacking() const {
    return (Action.Type() & (GCreatureActionType::Attacking | GCreatureActionType::AttackReady)) != 0;
}

GVector3 GUnitCreature::GetMoveDirection() const {
    if (!IsMoving()) return {0.0f, 0.0f, 0.0f};
    // This is the facing, not the distance covered, and its height part is zero.
    return {Forward2d[0], Forward2d[1], 0.0f};
}

GCreatureWeapon* GUnitCreature::CurrentWeapon() {
    if (CurWeapon < 0 || static_cast<size_t>(CurWeapon) >= Weapons.size()) return nullptr;
    // The pointer leads into the Weapons vector, so it is valid only until that list is resized.
    return &Weapons[static_cast<size_t>(CurWeapon)];
}

void GUnitCreature::ClickOnLocation(LuaState& state, const GMapLocation& location, bool run,
                                    uint32_t formationId) {
    CLuaObjectRef& handler = BITemplate().ClickOnLocation;
    if (handler.IsEmpty()) {
        WalkTo(state, location, run, formationId);
        return;
    }
    LuaStackGuard guard(state);
    state.PushObject(handler);
    PushToScript(state);
    state.PushNumber(location.x);
    state.PushNumber(location.y);
    state.PushNumber(static_cast<float>(location.walkLevel));
    state.PushBoolean(run);
    state.PushHandle(formationId);
    // A failing handler stays: an order is no event the template could stop raising.
    state.CallFunctionNamed("ClickOnLocation", 6, 0);
}

bool GUnitCreature::IsHiddenByFog() {
    GUnitWorld& world = UnitWorld();
    // The ground is looked up only while fog of war is on; with it off nothing counts as hidden.
    return world.FogOfWar() && world.IsFogged(*Map, x, y);
}
