// Selection entries and lists: identity, removal and the selection order.
#include "scenario/g_selection_list.h"

#include "bindings/script_class_tags.h"
#include "creatures/g_battalion.h"
#include "creatures/g_battalion_template.h"
#include "creatures/g_unit_creature.h"
#include "objects/g_map_object_base.h"
#include "objects/g_map_object_base_template.h"
#include "raster/raster_built_ins.h"
#include "raster/raster_state.h"
#include "script/state.h"
#include "units/g_unit_bi_template.h"

#include <algorithm>

// Identifies a selected thing, either a unit or a battalion, and keeps such entries in an ordered
// list. The entry methods look at the unit first and at the battalion only when there is no unit;
// an empty entry gives a neutral answer such as ID 0. Insert holds the list to one kind and within
// its capacities, then calls Sort. Remove does not sort, and a new primaryID changes the order
// only at the next Sort, so code that changes either has to call it.
uint32_t GSelectionEntry::GetID() const {
    if (unit) return unit->ID;
    return battalion ? battalion->ID : 0;
}

GMapObjectBaseTemplate* GSelectionEntry::Template() const {
    if (unit) return unit->Template;
    return battalion ? battalion->Template : nullptr;
}

int32_t GSelectionEntry::Owner() const {
    if (unit) return unit->GetPlayer();
    return battalion ? battalion->Owner : 0;
}

// A battalion is alive while at least one member is. An empty entry is not alive.
bool GSelectionEntry::IsAlive() const {
    if (unit) return unit->HitPoints > 0;
    return battalion && battalion->HasLivingMember();
}

// Battalions count as creatures here. Insert relies on this to keep creatures and battalions apart
// from all other units.
bool GSelectionEntry::IsCreatureOrBattalion() const {
    if (unit) return unit->Is(GObjectKind::Creature);
    return battalion != nullptr;
}

GMapLocation GSelectionEntry::Position() const {
    if (unit) return unit->Location();
    return battalion ? battalion->GetAverageLocation() : GMapLocation{};
}

// A unit in a battalion is represented by that battalion, so picking any of its members leads to
// the same battalion and not to separate entries.
GSelectionEntry GSelectionEntry::FromUnit(GUnitBI& unit) {
    if (GBattalion* battalion = unit.GetBattalion()) return {nullptr, battalion};
    return {&unit, nullptr};
}

// Can be null, for an empty entry or when the battalion gives no first member, so callers test the
// result.
GMapObjectBase* GSelectionEntry::LeadObject() const {
    if (unit) return unit;
    return battalion ? battalion->FirstMember() : nullptr;
}

void GSelectionEntry::PushToScript(LuaState& state) const {
    if (unit) {
        if (GMapObjectBase* object = LeadObject()) return object->PushToScript(state);
    } else if (battalion && ScriptClassTags.battalion != 0) {
        // A battalion reaches the script as its class tag and ID, not as a pointer. While the tag
        // is 0 this is skipped and nil is pushed, as for an empty entry.
        return static_cast<void>(state.Push(LuaValue{ScriptClassTags.battalion, GetID()}));
    }
    state.PushNil();
}

// Returns true when the list changed: the entry was added or, with toggle, taken out. An empty or
// dead entry, a full list, or an entry already present without toggle gives false.
bool GSelectionList::Insert(const GSelectionEntry& entry, bool toggle) {
    if (entry.IsEmpty() || !entry.IsAlive()) return false;
    if (entry.battalion) {
        const auto battalions = std::count_if(
            entries.begin(), entries.end(), [](const GSelectionEntry& e) { return e.battalion != nullptr; });
        if (battalions >= SelectionBattalionCapacity) return false;
    }
    // The size check comes before the toggle: a full list cannot be thinned by toggling.
    if (entries.size() >= SelectionCapacity) return false;
    if (Contains(entry)) return toggle && Remove(entry);
    const bool creatures = entry.IsCreatureOrBattalion();
    // The newcomer's kind wins: adding a building to three selected creatures drops all three,
    // while adding a battalion keeps them.
    std::erase_if(entries, [&](const GSelectionEntry& e) { return e.IsCreatureOrBattalion() != creatures; });
    entries.push_back(entry);
    Sort();
    return true;
}

GSelectionEntry GSelectionList::At(int64_t i) const {
    // The sign is tested before the cast, which would turn a negative index into a huge one. Out
    // of range gives an empty entry.
    if (i < 0 || i >= static_cast<int64_t>(entries.size())) return {};
    return entries[static_cast<size_t>(i)];
}

namespace {

float UnitHealth(const GUnitBI& unit) {
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    // 150 of 100 hit points gives 1.0; a cap of 0 gives 0 / 1 = 0.
    const int32_t clamped = std::clamp(unit.HitPoints, 0, std::max(unit.HitPointCap, 0));
    return static_cast<float>(clamped) / static_cast<float>(std::max(unit.HitPointCap, 1));
}

float UnitFatigue(const GUnitBI& unit) {
    const auto* creature = unit.As<GUnitCreature>();
    if (!creature) return 0.0f;
    // max first, so a NaN fatigue stays NaN rather than reaching clamp with an empty range.
    const float cap = creature->FatigueCap;
    // The divisor is at least 1, so a cap below 1 never reads as full: fatigue 30 with cap 0.5 is
    // clamped to 0.5 and gives 0.5.
    const float clamped = std::min(std::max(creature->Fatigue, 0.0f), std::max(cap, 0.0f));
    return clamped / std::max(cap, 1.0f);
}

// The mean of f over the entries; 0 for none, where the plain mean would divide by zero.
template <class F> float Mean(const std::vector<GSelectionEntry>& entries, F&& f) {
    if (entries.empty()) return 0.0f;
    float sum = 0.0f;
    for (const GSelectionEntry& entry : entries)
        sum += f(entry);
    return sum / static_cast<float>(entries.size());
}

} // namespace

// Each entry weighs the same: a battalion counts once, like a single unit, however many members it
// has.
float GSelectionList::AverageHealth() const {
    return Mean(entries, [](const GSelectionEntry& e) {
        if (e.unit) return UnitHealth(*e.unit);
        return e.battalion ? e.battalion->GetHealthPercent() : 0.0f;
    });
}

float GSelectionList::AverageFatigue() const {
    return Mean(entries, [](const GSelectionEntry& e) {
        if (e.unit) return UnitFatigue(*e.unit);
        return e.battalion ? e.battalion->GetFatiguePercent() : 0.0f;
    });
}

GTexture* GSelectionList::MostCommonIcon() const {
    // Needed for the last line too: with no entries, max_element would return the end iterator,
    // which must not be dereferenced.
    if (entries.empty()) return nullptr;
    GTexture* fallback = raster.exists() ? Raster().builtIns.colorTextures[ColorWhite] : nullptr;
    // At most 60 entries: a short list of (icon, count) in order of first appearance.
    std::vector<std::pair<GTexture*, uint32_t>> counts;
    for (const GSelectionEntry& entry : entries) {
        const GMapObjectBase* lead = entry.LeadObject();
        const GUnitBITemplate* leadTemplate = lead ? lead->Template->As<GUnitBITemplate>() : nullptr;
        GTexture* icon = leadTemplate ? leadTemplate->Icon : nullptr;
        // Entries without an icon share the fallback and so are counted together. Without a raster
        // the fallback is null, and null can then be the result.
        if (!icon) icon = fallback;
        const auto found =
            std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == icon; });
        if (found == counts.end())
            counts.push_back({icon, 1});
        else
            ++found->second;
    }
    // max_element returns the first of equal maxima, so a tie goes to the icon seen earliest: for
    // A, B, B, A the result is A.
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return most->first;
}

// Erases one match only, which is enough because Insert refuses an entry that is already listed.
bool GSelectionList::Remove(const GSelectionEntry& entry) {
    const auto found = std::find(entries.begin(), entries.end(), entry);
    if (found == entries.end()) return false;
    entries.erase(found);
    return true;
}

bool GSelectionList::Contains(const GSelectionEntry& entry) const {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

void GSelectionList::Clear() {
    if (entries.empty()) return;
    entries.clear();
    primaryID = 0;
}

// Templates are compared by address, not by name; a null argument counts the entries that have no
// template.
uint32_t GSelectionList::CountByTemplate(const GMapObjectBaseTemplate* objectTemplate) const {
    return static_cast<uint32_t>(std::count_if(entries.begin(), entries.end(), [&](const GSelectionEntry& e) {
        return e.Template() == objectTemplate;
    }));
}

namespace {

// What the order compares, taken once per entry.
struct SortKey {
    bool primary;
    uint32_t count;
    // Refers to the template's own name or to a static empty string, so the key must not outlive
    // the template.
    const std::string* name;
    uint32_t id;
};

// The primary comes first, then larger template groups: three "Spear" precede two "Axe", but with
// two of each "Axe" leads by name. The ID comes last, so entries with different IDs never tie and
// std::sort, which is not stable, still gives one fixed order.
bool KeyPrecedes(const SortKey& a, const SortKey& b) {
    if (a.primary != b.primary) return a.primary;
    if (a.count != b.count) return a.count > b.count;
    const int names = a.name->compare(*b.name);
    if (names != 0) return names < 0;
    return a.id < b.id;
}

SortKey KeyOf(const GSelectionList& list, const GSelectionEntry& entry) {
    static const std::string none;
    const GMapObjectBaseTemplate* t = entry.Template();
    const uint32_t id = entry.GetID();
    return {id == list.primaryID, list.CountByTemplate(t), t ? &t->Name : &none, id};
}

} // namespace

// Each call walks the whole list twice to count templates. Sort takes its keys in advance and
// applies the same rule.
bool GSelectionList::Precedes(const GSelectionEntry& a, const GSelectionEntry& b) const {
    return KeyPrecedes(KeyOf(*this, a), KeyOf(*this, b));
}

void GSelectionList::Sort() {
    static const std::string none;
    std::vector<std::pair<SortKey, GSelectionEntry>> keyed;
    keyed.reserve(entries.size());
    // Every key is taken before any entry moves: the counts look at the whole list. Templates are
    // asked for once per entry and counted among themselves.
    std::vector<const GMapObjectBaseTemplate*> templates;
    templates.reserve(entries.size());
    for (const GSelectionEntry& entry : entries)
        templates.push_back(entry.Template());
    for (size_t i = 0; i < entries.size(); ++i) {
        const GMapObjectBaseTemplate* t = templates[i];
        const uint32_t id = entries[i].GetID();
        const auto count = static_cast<uint32_t>(std::count(templates.begin(), templates.end(), t));
        // These are the same fields KeyOf fills in. Change both together, or Precedes and Sort
        // will disagree.
        keyed.push_back({{id == primaryID, count, t ? &t->Name : &none, id}, entries[i]});
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return KeyPrecedes(a.first, b.first); });
    // Emptied only now, when keyed holds a copy of every entry.
    entries.clear();
    for (auto& [key, entry] : keyed)
        entries.push_back(std::move(entry));
}
