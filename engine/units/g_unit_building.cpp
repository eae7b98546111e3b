// The building: its production queue and the per-step gestation, the step, and the template.
#include "units/g_unit_building.h"

#include "base/engine_settings.h"
#include "bindings/script_binding_helpers.h"
#include "bindings/script_class_tags.h"
#include "script/global_state.h"
#include "script/state.h"
#include "units/g_unit_world.h"
#include "units/sync_hash.h"
#include "units/unit_script_classes.h"

#include <algorithm>

namespace {

// Steps before its end at which an order waits for population room.
constexpr int64_t heldSteps = 8;

// Templates that are not BI templates count as 0, so GestationStep never holds their orders.
int32_t PopValueOf(const GMapObjectBaseTemplate& objectTemplate) {
    const GUnitBITemplate* t = objectTemplate.As<GUnitBITemplate>();
    return t ? t->PopValue : 0;
}

} // namespace

GUnitBuildingTemplate::GUnitBuildingTemplate(const std::string& name)
    : GUnitBITemplate(name, GObjectKind::Building) {}

GUnitBuildingTemplate::~GUnitBuildingTemplate() {
    // A SpawnPoint value a script kept stops resolving.
    if (LuaEngineMainState && LuaEngineMainState->global)
        LuaEngineMainState->global->engineHandles.Revoke(SpawnPoint.data());
}

void GUnitBuildingTemplate::PushToScript(LuaState& state) {
    if (UnitScriptClasses.buildingObjectTemplate == 0) {
        state.PushNil();
        return;
    }
    LuaPushEngineValue(state, UnitScriptClasses.buildingObjectTemplate, this);
}

GMapObjectBase* GUnitBuildingTemplate::CreateObject(GAIMap& map, uint32_t id, const GMapLocation& location,
                                                    float hover, const GVector3& forward, const GVector3& up,
                                                    int32_t player) {
    if (ForceGaia) player = 0;
    return new GUnitBuilding(map, *this, id, location, hover, forward, up, player);
}

// The spawn point starts as a copy of the template's, so moving it on one building leaves the
// template and the other buildings alone.
GUnitBuilding::GUnitBuilding(GAIMap& map, GUnitBuildingTemplate& t, uint32_t id, const GMapLocation& location,
                             float hover, const GVector3& forward, const GVector3& up, int32_t owner)
    : GUnitBI(GObjectKind::Building, map, t, id, location, hover, forward, up, owner),
      SpawnPoint(t.SpawnPoint) {}

GUnitBuilding::~GUnitBuilding() {
    // Revokes this building's own copy; the template's has a separate address and handle.
    if (LuaEngineMainState && LuaEngineMainState->global)
        LuaEngineMainState->global->engineHandles.Revoke(SpawnPoint.data());
}

GUnitBuildingTemplate& GUnitBuilding::BuildingTemplate() const {
    // The cast is unchecked and holds because the constructor accepts nothing but a building
    // template.
    return *static_cast<GUnitBuildingTemplate*>(Template);
}

void GUnitBuilding::PushToScript(LuaState& state) {
    // Scripts get the ID under a class tag and not a pointer.
    state.Push(LuaValue{ScriptClassTags.buildingObject, ID});
}

// Appends an order; a null template is ignored. The population value is copied now, so a later
// change to the template does not affect orders already queued. The sequence number tells apart
// orders that are otherwise equal.
void GUnitBuilding::AddGestationEntry(GMapObjectBaseTemplate* objectTemplate, const std::string& actionerName,
                                      uint32_t total, uint32_t progress) {
    if (!objectTemplate) return;
    GestationQueue.push_back(
        {objectTemplate, actionerName, total, progress, PopValueOf(*objectTemplate), nextSequence_++});
    UnitWorld().NoteSelectedUnitChanged(*this);
}

// Searches from the back, so of several orders with the same name the latest goes first and the
// one in progress at the front goes last.
bool GUnitBuilding::RemoveGestatingUnit(const std::string& actionerName) {
    for (auto entry = GestationQueue.rbegin(); entry != GestationQueue.rend(); ++entry) {
        if (entry->ActionerName != actionerName) continue;
        // A reverse iterator's base() lies one element further on, so next() is needed to erase
        // the matched order itself. The erase invalidates the loop's iterators, hence the return
        // soon after.
        GestationQueue.erase(std::next(entry).base());
        UnitWorld().NoteSelectedUnitChanged(*this);
        return true;
    }
    return false;
}

// Reports on the first order of that name: progress 30 of 120 gives 0.25. No such order gives 1,
// and so does a total of 0, which could not be divided by.
float GUnitBuilding::GetGestationFraction(const std::string& actionerName) const {
    for (const GGestationEntry& entry : GestationQueue) {
        if (entry.ActionerName != actionerName) continue;
        if (entry.total == 0) return 1.0f;
        return static_cast<float>(entry.progress) / static_cast<float>(entry.total);
    }
    return 1.0f;
}

int32_t GUnitBuilding::CountGestating(const std::string& actionerName) const {
    return static_cast<int32_t>(
        std::count_if(GestationQueue.begin(), GestationQueue.end(),
                      [&](const GGestationEntry& entry) { return entry.ActionerName == actionerName; }));
}

// Advances the front order alone by one step; those behind it wait, even while the front is held
// for population room.
void GUnitBuilding::GestationStep() {
    if (GestationQueue.empty()) return;
    GGestationEntry& front = GestationQueue.front();
    // An order that adds no population is never held, even for a player already over the cap.
    if (front.popValue > 0 && front.popValue > UnitWorld().PopulationRoom(Owner)) {
        // Signed, as the counts have always been compared; a short order is held at 0.
        const int64_t advanced = int64_t{static_cast<int32_t>(front.progress)} + 1;
        // An order of 100 stops at 92 and needs eight more steps once there is room. One that had
        // reached 95 when the room was lost falls back to 92, and one of 5 stays at 0.
        const int64_t limit = std::max<int64_t>(int64_t{static_cast<int32_t>(front.total)} - heldSteps, 0);
        front.progress = static_cast<uint32_t>(std::min(advanced, limit));
        return;
    }
    ++front.progress;
    // A total of 0 completes on its first step. The completed order is erased in the call, so
    // front must not be used after it.
    if (front.progress >= front.total) CompleteFrontOrder();
}

void GUnitBuilding::CompleteFrontOrder() {
    // The handler may remove orders or queue new ones: the completed order is found again by its
    // sequence number afterwards, and copies are taken of what the call needs.
    const GGestationEntry done = GestationQueue.front();
    // The handler belongs to the template, so the reset after a failed call affects its other
    // buildings too.
    CLuaObjectRef& handler = BuildingTemplate().OnGestationFinished;
    // No object is created in this method; without a handler the order just leaves the queue.
    if (!handler.IsEmpty() && LuaEngineMainState) {
        LuaState& state = *LuaEngineMainState;
        LuaStackGuard guard(state);
        state.PushObject(handler);
        // The handler receives the building, the template's name and the actioner's name, in that
        // order.
        PushToScript(state);
        state.PushStdString(done.objectTemplate->Name);
        state.PushStdString(done.ActionerName);
        if (state.CallFunction(3, 0) != 0) handler.Reset();
    }
    const auto entry = std::find_if(GestationQueue.begin(), GestationQueue.end(),
                                    [&](const GGestationEntry& e) { return e.sequence == done.sequence; });
    // If the handler removed the order itself there is nothing left to erase, and a newer order
    // now at the front is not touched.
    if (entry != GestationQueue.end()) GestationQueue.erase(entry);
    UnitWorld().NoteSelectedUnitChanged(*this);
}

// Runs one step, in an order that matters: hit points and the queue advance first, then visibility
// is decided, as the view circle and the render twin both use ShownThisStep. The sync hash is
// mixed last, so it covers the state after the step.
bool GUnitBuilding::Update(uint32_t sceneIndex, GObjectStepPhase phase, uint32_t& syncHash) {
    BeatAndDecayResources(phase);
    RegenerateAndDecay(sceneIndex);
    GestationStep();
    AdvanceUnitAnimation();
    HideGarrisonedFromView(sceneIndex);
    ShownThisStep = DecideShown();
    // The building's own View, where other BIs use their template's FogofWarView.
    ViewCircle = ShownThisStep ? ComputeViewCircle(View) : 0.0f;
    SyncBIRenderTwin(sceneIndex, ShownThisStep);
    syncHash = MixSyncHash(syncHash);
    // This adds to the hash, so peers comparing hashes need the same setting; the queue's length
    // goes in, not its contents.
    if (engine_settings->thoroughOutOfSyncCheck)
        syncHash = SyncHashMix(syncHash, static_cast<uint32_t>(GestationQueue.size()));
    return false;
}
