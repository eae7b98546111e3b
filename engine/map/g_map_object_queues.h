// GMapObjectQueues: a map's object bookkeeping around its step: the objects moved since the last
// update, running hover changes, garrison entries and exits, and creations waiting for their
// OnCreated. Object code that only queues work for the map's update holds this, not the map.
//
// Objects are kept by ID and looked up in the object index when used, so an object deleted while
// queued is simply not found (Forget covers IDs taken again). Each queue run in rounds has a spare
// buffer to take turns with (stx::queue_round).
#pragma once

#include "map/g_hover_modifier.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class GAIMap;
class GMapObjectBase;
class GObjectIDIndex;

class GMapObjectQueues {
public:
    explicit GMapObjectQueues(GObjectIDIndex* objectIndex) : objectIndex_(objectIndex) {}

    // Queues the object for re-filing once; the update files it in the cell of its position.
    void QueueMovedObject(GMapObjectBase& object);
    void RefileMovedObjects(GAIMap& map);

    // Steps = seconds x 4 + 0.5 truncated; none is added for 0 steps or fewer. Replaces an earlier one.
    void AddHoverModifier(uint32_t objectId, float startHover, float endHover, float seconds);
    // One step of every running change; those done, or whose object is gone, leave.
    void ApplyHoverModifiers();
    const std::map<uint32_t, GHoverModifier>& HoverModifiers() const { return hoverModifiers_; }

    void QueueGarrisonEntry(uint32_t biId, uint32_t creatureId) {
        garrisonEntries_.push_back({biId, creatureId});
    }
    void QueueGarrisonExit(uint32_t creatureId) { garrisonExits_.push_back(creatureId); }
    // The entries (a creature whose BI is gone or refuses it goes idle), then the exits. Nothing
    // happens to the queued creatures without unit services.
    void RunGarrisonQueues(uint32_t writeSceneIndex);

    // An object made while the creation switch was off, waiting for its OnCreated.
    void QueueCreation(uint32_t objectId) { pendingCreations_.push_back(objectId); }
    const std::vector<uint32_t>& PendingCreations() const { return pendingCreations_; }
    // OnCreated of each waiting object still on the map, after its reload event when asked.
    void RunPendingCreations(const GAIMap& map, bool fresh, bool reload);

    // Takes the object out of the queues that would act on a later object under its ID.
    void Forget(const GMapObjectBase& object);
    // Take-down: deletes the creatures of the map waiting to leave a garrison, which no cell holds.
    void DeleteWaitingExits(const GAIMap& map);

private:
    GObjectIDIndex* objectIndex_ = nullptr;
    std::vector<uint32_t> movedObjects_;
    std::vector<std::pair<uint32_t, uint32_t>> garrisonEntries_, spareGarrisonEntries_;
    std::vector<uint32_t> garrisonExits_, spareGarrisonExits_;
    std::vector<uint32_t> pendingCreations_, spareCreations_;
    std::map<uint32_t, GHoverModifier> hoverModifiers_;
};
