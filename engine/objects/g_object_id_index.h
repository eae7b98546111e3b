// GObjectIDIndex: the scenario's map from object ID to map object, and the scenario services that
// objects reach through it (step count, fresh IDs).
//
// Design: entries live in one array in insertion order; a flat hash table gives each ID its position
// and cannot be iterated. Erasing leaves a hole that a walk skips, and holes are squeezed out only
// while no walk runs, so a walk visits every entry that is live when it reaches it, including
// entries inserted during the walk (appended, so visited later in the same walk). The order depends
// only on the sequence of insertions and erasures: the same on every peer. IDs come from a counter, so
// most are small: below a bound that grows with the number of entries, Find reads the object from a
// plain array indexed by ID (one load in place of the table's and the entry's); the table still holds
// every ID, for positions and for IDs beyond the array.
#pragma once

#include "stx/id_slot_table.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class GAIMap;
class GMapObjectBase;

// What objects need of the scenario that owns the index; the scenario implements it.
class GObjectScenario {
public:
    virtual ~GObjectScenario() = default;
    // Simulation steps run so far.
    virtual uint32_t StepCount() const = 0;
    // A fresh object ID from the scenario's counter (which logs the creation under the name).
    virtual uint32_t NextObjectID(const std::string& templateName) = 0;
    // The editor's placement ghost, which never changes the path map.
    virtual bool IsCursorObject(const GMapObjectBase&) const { return false; }
    // True when the fog of war is on, no cinematic runs and the point of the map is fogged: what
    // hides effects whose template asks for it.
    virtual bool HidesInFog(const GAIMap&, float /*x*/, float /*y*/) const { return false; }
    // The projectile log while the setting LogProjectiles has it open, else null.
    virtual std::ostream* ProjectileLog() { return nullptr; }
};

class GObjectIDIndex {
public:
    explicit GObjectIDIndex(GObjectScenario* scenario = nullptr) : scenario_(scenario) {}
    GObjectIDIndex(const GObjectIDIndex&) = delete;
    GObjectIDIndex& operator=(const GObjectIDIndex&) = delete;

    GMapObjectBase* Find(uint32_t id) const {
        if (id < byId_.size()) return byId_[id];
        const uint32_t position = position_.find(id);
        return position == stx::id_slot_table::no_slot ? nullptr : entries_[position].object;
    }
    // Starts loading the entry Find reads first for the ID.
    void FetchEntry(uint32_t id) const {
        if (id < byId_.size()) __builtin_prefetch(&byId_[id]);
    }
    bool Contains(uint32_t id) const { return position_.find(id) != stx::id_slot_table::no_slot; }
    // Enters the object; an entry already held under the ID is replaced (callers check first).
    void Insert(uint32_t id, GMapObjectBase* object);
    // Removes the entry of the ID, if any.
    void Erase(uint32_t id);
    // Removes the entry only when it is this object.
    void EraseObject(uint32_t id, const GMapObjectBase* object);
    size_t Size() const { return position_.size(); }
    // Puts the entries of the listed IDs first, in the listed order, and the others after them in
    // their own order (a saved game's object pass order); unknown and repeated IDs are skipped.
    void MoveToFront(const std::vector<uint32_t>& ids);

    // Calls f(object) for every entry in index order; f may insert and erase entries.
    template <class F> void ForEach(F&& f) {
        ++walks_;
        for (size_t i = 0; i < entries_.size(); ++i)
            if (GMapObjectBase* object = entries_[i].object) f(object);
        --walks_;
        CompactIfIdle();
    }
    // ForEach that stops once it has passed `extra` entries beyond those held when it began, so
    // objects that keep making objects cannot hold one walk for ever; what it left waits for the next
    // walk. Returns the first entry left, or null when the walk reached the end. The object pass's
    // walk: it starts loading the next objects' step lines (FetchStepLines) ahead of their turn.
    template <class F> GMapObjectBase* ForEachWithin(size_t extra, F&& f) {
        const size_t end = entries_.size() + extra;
        GMapObjectBase* left = nullptr;
        ++walks_;
        for (size_t i = 0; i < entries_.size(); ++i) {
            FetchAhead(i);
            GMapObjectBase* object = entries_[i].object;
            if (!object) continue;
            if (i >= end) {
                left = object;
                break;
            }
            f(object);
        }
        --walks_;
        CompactIfIdle();
        return left;
    }
    // The same order for readers; f must not insert or erase entries.
    template <class F> void ForEach(F&& f) const {
        for (const Entry& entry : entries_)
            if (entry.object) f(entry.object);
    }

    // The scenario's services; without a scenario the step count is 0 and fresh IDs continue after
    // the highest ID seen.
    uint32_t StepCount() const { return scenario_ ? scenario_->StepCount() : 0; }
    bool IsCursorObject(const GMapObjectBase& object) const {
        return scenario_ && scenario_->IsCursorObject(object);
    }
    bool HidesInFog(const GAIMap& map, float x, float y) const {
        return scenario_ && scenario_->HidesInFog(map, x, y);
    }
    std::ostream* ProjectileLog() const { return scenario_ ? scenario_->ProjectileLog() : nullptr; }
    uint32_t NextObjectID(const std::string& templateName);
    void SetScenario(GObjectScenario* scenario) { scenario_ = scenario; }

private:
    struct Entry {
        uint32_t id = 0;
        GMapObjectBase* object = nullptr;
    };
    void CompactIfIdle();
    // While entry i steps, the objects after it load what their steps read (GMapObjectBase::
    // FetchStepLines): a pass reads each object once, from memory, and these loads overlap the steps
    // before.
    void FetchAhead(size_t i) const;
    // Sets the object of the ID in byId_ when the array covers it or may grow to cover it.
    void SetById(uint32_t id, GMapObjectBase* object);

    GObjectScenario* scenario_ = nullptr;
    std::vector<Entry> entries_;
    stx::id_slot_table position_;
    // The object of every ID below its size, null for IDs not held.
    std::vector<GMapObjectBase*> byId_;
    size_t holes_ = 0;
    int walks_ = 0;
    uint32_t highestId_ = 0;
};
