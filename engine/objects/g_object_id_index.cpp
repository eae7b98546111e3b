// The scenario's object-ID index.
#include "objects/g_object_id_index.h"

#include "objects/g_map_object_base.h"

#include <algorithm>

void GObjectIDIndex::Insert(uint32_t id, GMapObjectBase* object) {
    if (id > highestId_) highestId_ = id;
    const uint32_t position = position_.find(id);
    if (position != stx::id_slot_table::no_slot) {
        entries_[position].object = object;
        SetById(id, object);
        return;
    }
    position_.assign(id, static_cast<uint32_t>(entries_.size()));
    entries_.push_back(Entry{id, object});
    SetById(id, object);
}

void GObjectIDIndex::SetById(uint32_t id, GMapObjectBase* object) {
    if (id >= byId_.size()) {
        // The array reaches at most a few times the entries held, so sparse IDs (a saved game's, or
        // a long game's) cost no more memory than the entries; those beyond it are the table's alone.
        const size_t reach = 4 * position_.size() + 4096;
        if (id >= reach) return;
        const size_t from = byId_.size();
        byId_.resize(std::min(std::max({size_t{id} + 1, 2 * from, size_t{1024}}), reach), nullptr);
        for (const Entry& entry : entries_)
            if (entry.object && entry.id >= from && entry.id < byId_.size()) byId_[entry.id] = entry.object;
    }
    byId_[id] = object;
}

void GObjectIDIndex::Erase(uint32_t id) {
    const uint32_t position = position_.find(id);
    if (position == stx::id_slot_table::no_slot) return;
    entries_[position].object = nullptr;
    position_.erase(id);
    if (id < byId_.size()) byId_[id] = nullptr;
    ++holes_;
    CompactIfIdle();
}

void GObjectIDIndex::EraseObject(uint32_t id, const GMapObjectBase* object) {
    if (Find(id) == object) Erase(id);
}

uint32_t GObjectIDIndex::NextObjectID(const std::string& templateName) {
    uint32_t id = scenario_ ? scenario_->NextObjectID(templateName) : highestId_ + 1;
    // A counter that was set below IDs read from a save must not hand out a taken one.
    while (id == 0 || Contains(id))
        id = scenario_ ? scenario_->NextObjectID(templateName) : ++highestId_ + 1;
    if (id > highestId_) highestId_ = id;
    return id;
}

void GObjectIDIndex::FetchAhead(size_t i) const {
    // Three entries ahead the first line; two ahead, once that has loaded, the object's other lines
    // (its table pointer is on the first); one ahead what those lines point to.
    const size_t size = entries_.size();
    if (i + 3 < size)
        if (const GMapObjectBase* object = entries_[i + 3].object) __builtin_prefetch(object);
    if (i + 2 < size)
        if (const GMapObjectBase* object = entries_[i + 2].object) object->FetchStepLines();
    if (i + 1 < size)
        if (const GMapObjectBase* object = entries_[i + 1].object) object->FetchStepReach();
}

void GObjectIDIndex::CompactIfIdle() {
    // Squeezing keeps the order of the remaining entries; it waits until holes are at least half.
    if (walks_ != 0 || holes_ * 2 < entries_.size() || holes_ < 64) return;
    size_t out = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].object) continue;
        entries_[out] = entries_[i];
        position_.assign(entries_[out].id, static_cast<uint32_t>(out));
        ++out;
    }
    entries_.resize(out);
    holes_ = 0;
}

void GObjectIDIndex::MoveToFront(const std::vector<uint32_t>& ids) {
    std::vector<Entry> ordered;
    ordered.reserve(position_.size());
    std::vector<bool> taken(entries_.size(), false);
    for (uint32_t id : ids) {
        const uint32_t position = position_.find(id);
        if (position == stx::id_slot_table::no_slot || taken[position]) continue;
        taken[position] = true;
        ordered.push_back(entries_[position]);
    }
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].object && !taken[i]) ordered.push_back(entries_[i]);
    entries_ = std::move(ordered);
    for (size_t i = 0; i < entries_.size(); ++i)
        position_.assign(entries_[i].id, static_cast<uint32_t>(i));
    holes_ = 0;
}
