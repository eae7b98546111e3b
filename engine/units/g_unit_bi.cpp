// The BI unit: construction, cell lists, owner changes, creation and removal, the per-step update and
// the synchronisation hash.
#include "units/g_unit_bi.h"

#include "base/engine_settings.h"
#include "bindings/script_class_tags.h"
#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "script/global_state.h"
#include "script/state.h"
#include "stx/number_cast.h"
#include "units/g_unit_bi_template.h"
#include "units/g_unit_world.h"
#include "units/sync_hash.h"

#include <algorithm>
#include <cmath>

// Keeps a BI unit's ownership, garrison and per-step state consistent with the world, the map
// cells and the scripts. Owner selects the cell list a unit is linked in, so a change of owner has
// to unlink and relink it around the assignment. Update runs the step in a fixed order: heart beat
// and resource decay, animation, garrison exit, regeneration, visibility, render twin, and last
// the hash over the resulting state. Removal sends garrisoned creatures out, whereas destruction
// without removal deletes them.
GUnitBI::GUnitBI(GObjectKind kind, GAIMap& map, GUnitBITemplate& t, uint32_t id, const GMapLocation& location,
                 float hover, const GVector3& forward, const GVector3& up, int32_t owner)
    : GUnitObject(kind, map, t, id, location, hover, forward, up), HitPointCap(t.HitPointCap),
      ResourceAmount(t.ResourceAmount), View(t.View), ViewHeightBonus(t.ViewHeightBonus),
      DefenceRating(t.DefenceRating), GatheringType(t.GatheringType), ResourceType(t.ResourceType),
      DamageAbsorbtion(t.DamageAbsorbtion), DamageResistance(t.DamageResistance),
      DefenceBonus(t.DefenceBonus) {
    // Owner and HitPoints are the base's, in the line the searches read.
    Owner = owner < 0 || owner > 8 ? 0 : owner;
    HitPoints = t.HitPointCap;
    GUnitWorld& world = UnitWorld();
    // The local player's own units count as seen from the start, so fog never hides them in
    // DecideShown.
    Seen = Owner == world.LocalPlayer();
    world.AddUnit(*this);
    if (t.Killable) Flags |= GUnitBIFlags::Killable;
    CurPlayerMask = GUnitObjectTemplate::Entry(t.Textures, t.DefaultPlayerMask);
    t.SetDefaultActionerMasks(ActionerMasks);
}

// Creatures still garrisoned (the map is going without removing the unit first) go with it.
GUnitBI::~GUnitBI() {
    // Accessor values of the unit's arrays stop resolving.
    if (LuaEngineMainState && LuaEngineMainState->global) {
        LuaEngineHandles& handles = LuaEngineMainState->global->engineHandles;
        handles.Revoke(&DamageAbsorbtion);
        handles.Revoke(&DamageResistance);
        handles.Revoke(&DefenceBonus);
    }
    std::deque<uint32_t> garrison;
    // Swapped out first, so that deleting a member cannot disturb the list being walked. A member
    // already gone comes back null, and deleting null does nothing.
    garrison.swap(GarrisonList);
    for (uint32_t id : garrison)
        delete GarrisonMember(id);
}

GUnitBITemplate& GUnitBI::BITemplate() const {
    return *static_cast<GUnitBITemplate*>(Template);
}

// Linking, unlinking and marking all find the list here, from the current Owner and the kind.
// Owner must stay within 0 to 8 and must not change while the unit is linked, or the unlink would
// go to another list.
GMapCellList& GUnitBI::OwnList(GMapCell& cell) const {
    GMapCellPlayerLists& lists = cell.players[static_cast<size_t>(Owner)];
    if (Is(GObjectKind::Creature)) return lists.creatures;
    if (Is(GObjectKind::Building)) return lists.buildings;
    return lists.BIs;
}

void GUnitBI::LinkToCell(GMapCell& cell) {
    cell.Link(OwnList(cell), *this);
}

void GUnitBI::UnlinkFromCell(GMapCell& cell) {
    cell.Unlink(OwnList(cell), *this);
}

void GUnitBI::MarkCellChanged(GMapCell& cell) {
    cell.Mark(OwnList(cell));
}

void GUnitBI::PushToScript(LuaState& state) {
    state.Push(LuaValue{ScriptClassTags.biObject, ID});
}

void GUnitBI::SetPlayer(int32_t player) {
    if (BITemplate().ForceGaia || player == Owner || player < 0 || player > 8) return;
    GUnitWorld& world = UnitWorld();
    // Taken out while Owner still names the old player, and added again only once the new one is
    // set.
    world.RemoveUnit(*this);
    world.RemoveUnitFromSelections(*this);
    // A garrisoned unit is in no cell list: only linked units move between lists.
    const bool linked = CurrentCell && NextInCell != UnlinkedMarker();
    if (linked) UnlinkFromCell(*CurrentCell);
    Owner = player;
    if (linked) LinkToCell(*CurrentCell);
    world.AddUnit(*this);
}

// Bits 0 to 8 stand for players, bits 9 and up for the sub-types not excluded. If only players 2
// and 5 have relation 1 or 2 to the owner, the low bits are 0x24; excluding sub-type 0 clears bit
// 9.
uint64_t GUnitBI::GetSearchMask() const {
    GUnitWorld& world = UnitWorld();
    uint64_t mask = 0;
    for (int32_t p = 0; p < 9; ++p) {
        const int32_t relation = world.Relation(Owner, p);
        if (relation == 1 || relation == 2) mask |= uint64_t{1} << p;
    }
    return mask | (uint64_t{~UnitTemplate().WalkMeshExcludeSubTypes} << 9);
}

void GUnitBI::OnCreated(LuaState& state, bool raiseEvents) {
    GUnitBITemplate& t = BITemplate();
    // The handler runs before the type modifiers are applied; when events are off or unit AI is
    // disabled, the modifiers still apply.
    if (raiseEvents && engine_settings->unitAIEnabled) CallEventHandler(state, "OnCreation", t.OnCreation);
    t.ApplyObjectTypeModifiers(state, static_cast<uint32_t>(Owner), *this);
    // The footprint and walk mesh of the unit object, without its creation event.
    GUnitObject::OnCreated(state, false);
}

void GUnitBI::OnRemoved() {
    GUnitObject::OnRemoved();
    GUnitWorld& world = UnitWorld();
    world.RemoveUnitFromSelections(*this);
    world.RemoveUnit(*this);
    for (uint32_t id : GarrisonList) {
        GMapObjectBase* creature = GarrisonMember(id);
        if (!creature) continue;
        // Members outlive the unit: each is marked and queued to leave through the map, and
        // clearing the list below keeps the destructor from deleting them.
        creature->Flags |= GMapObjectFlags::Removed;
        Map->ObjectQueues().QueueGarrisonExit(id);
    }
    GarrisonList.clear();
}

void GUnitBI::RegenerateAndDecay(uint32_t) {
    GUnitBITemplate& t = BITemplate();
    // A unit at or above its cap takes no step amount. The sum is formed in double, so it cannot
    // overflow int32_t before the saturating cast.
    if (HitPoints < HitPointCap)
        HitPoints = stx::saturate_cast<int32_t>(
            static_cast<double>(HitPoints) + static_cast<double>(t.TakeStepAmount(UnitWorld().StepCount())));
}

bool GUnitBI::DecideShown() {
    GUnitWorld& world = UnitWorld();
    const GUnitBITemplate& t = BITemplate();
    const int32_t local = world.LocalPlayer();
    if (!CurMesh || (Flags & GMapObjectFlags::Garrisoned)) return false;
    if (!engine_settings->drawHiddenUnits && t.VisibleOnlyByOwner && Owner != local) return false;
    // Fog hides only units not yet seen, and never those of owner 0; once Seen is set, later steps
    // skip this test.
    if (!Seen && world.FogOfWar() && Owner != 0 && world.IsFogged(*Map, x, y)) return false;
    Seen = true;
    return true;
}

bool GUnitBI::Update(uint32_t sceneIndex, GObjectStepPhase phase, uint32_t& syncHash) {
    GUnitBITemplate& t = BITemplate();
    BeatAndDecayResources(phase);
    AdvanceUnitAnimation();
    HideGarrisonedFromView(sceneIndex);
    RegenerateAndDecay(sceneIndex);
    // Decided after the garrison step and before the view circle and the twin, which both depend
    // on it.
    ShownThisStep = DecideShown();
    ViewCircle = ShownThisStep ? ComputeViewCircle(t.FogofWarView) : 0.0f;
    SyncBIRenderTwin(sceneIndex, ShownThisStep);
    syncHash = MixSyncHash(syncHash);
    return false;
}

void GUnitBI::BeatAndDecayResources(GObjectStepPhase phase) {
    GUnitBITemplate& t = BITemplate();
    if (phase.every4 && engine_settings->unitAIEnabled && LuaEngineMainState)
        CallEventHandler(*LuaEngineMainState, "HeartBeat", t.OnHeartBeat);
    // The rate is the time one unit of resource lasts: at 10, each quarter-second step takes
    // 0.025, so one unit is gone after 40 steps.
    if (ResourceAmount > 0.0f && t.ResourceDecayRate > 0.0f) ResourceAmount -= 0.25f / t.ResourceDecayRate;
}

float GUnitBI::ComputeViewCircle(float fieldOfView) const {
    GUnitWorld& world = UnitWorld();
    if (Owner != world.LocalPlayer() && !world.SharesView(Owner)) return 0.0f;
    const float height = Elevation + Hover - Map->GetGroundLevel(x, y);
    // Height above ground widens the view in proportion: a field of 20, a height of 66 and a bonus
    // of 0.5 give 20 + 66 * 0.5 * 20 / 132 = 25. The floor of 0 covers a unit far enough below
    // ground level to make the sum negative.
    return std::max(0.0f, fieldOfView + height * ViewHeightBonus * fieldOfView / 132.0f);
}

uint32_t GUnitBI::MixSyncHash(uint32_t h) {
    h = SyncHashMix(h, ID);
    // The short check covers the ID alone and also leaves Random as it is, so this setting must be
    // the same on every peer.
    if (!engine_settings->thoroughOutOfSyncCheck) return h;
    h = SyncHashMix(h, FloatBits(x) ^ FloatBits(y));
    // Scales to whole steps of 1/2048 before mixing, so 0.5 becomes 1024 and smaller differences
    // in direction are dropped.
    const auto scaled = [](float v) {
        return static_cast<uint32_t>(stx::saturate_cast<int32_t>(v * 2048.0f));
    };
    h = SyncHashMix(h, scaled(Forward2d[1]) ^ scaled(Forward2d[0]));
    h = SyncHashMix(h, FloatBits(Hover));
    h = SyncHashMix(h, FloatBits(Elevation));
    h = SyncHashMix(h, FloatBits(AnimationPosition));
    h = SyncHashMix(h, static_cast<uint32_t>(HitPoints));
    // Advances the unit's random state as a side effect, so a second call in one step would change
    // later random results as well as the hash.
    Random = NextRandomState(Random);
    return SyncHashMix(h, Random);
}
