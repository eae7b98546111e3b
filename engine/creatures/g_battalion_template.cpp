// The battalion template: its formations, the default block and the footprint radius.
#include "creatures/g_battalion_template.h"

#include "bindings/script_binding_helpers.h"
#include "creatures/creature_script_classes.h"
#include "script/state.h"

#include <algorithm>
#include <cmath>

// Stores numbered formations in insertion order and finds them by a linear scan, lays out a
// default block when a template has none, and measures the footprint of the first formation.
// Preparing a template brings every existing formation to the member cap, so that slot numbers up
// to the cap are valid. The footprint builds the default block itself if needed, so it can be
// asked for before any preparation.
GFormationPoints* GFormationList::Find(int32_t number) {
    for (auto& [key, points] : entries_)
        if (key == number) return &points;
    return nullptr;
}

const GFormationPoints* GFormationList::Find(int32_t number) const {
    for (const auto& [key, points] : entries_)
        if (key == number) return &points;
    return nullptr;
}

GFormationPoints& GFormationList::FindOrAdd(int32_t number) {
    if (GFormationPoints* found = Find(number)) return *found;
    // Adding an entry may move the others in memory, so pointers and references from earlier
    // lookups must not be kept across this call.
    entries_.emplace_back(number, GFormationPoints{});
    return entries_.back().second;
}

GBattalionTemplate::GBattalionTemplate(const std::string& name)
    : GUnitCreatureTemplate(name, GObjectKind::Battalion) {}

GBattalionTemplate::~GBattalionTemplate() = default;

void GBattalionTemplate::PushToScript(LuaState& state) {
    if (CreatureScriptClasses.battalionTemplate == 0) {
        state.PushNil();
        return;
    }
    // As a creature template, which the inherited members take it for.
    LuaPushEngineValue(state, CreatureScriptClasses.battalionTemplate,
                       static_cast<GUnitCreatureTemplate*>(this));
}

float GBattalionTemplate::LargerScale() const {
    return std::max(DefaultScale[0], DefaultScale[1]);
}

void GBattalionTemplate::PrepareFormations() {
    ResolveWeaponProjectiles();
    if (Formations.empty()) {
        BuildDefaultFormation();
        return;
    }
    // A negative cap becomes 0 first; cast directly to size_t it would turn into an enormous size.
    const size_t cap = static_cast<size_t>(std::max(MaxMemberCap, 0));
    for (auto& entry : Formations.Entries())
        entry.second.resize(cap, path_point2{0.0f, 0.0f});
}

void GBattalionTemplate::BuildDefaultFormation() {
    const int32_t n = std::max(MaxMemberCap, 0);
    const float s = LargerScale();
    const float spacing = FormationSpacing > 0.0f ? s * FormationSpacing : s * CollisionRadius;
    // Neighbours stand two spacings plus 2 apart: a spacing of 10 gives a step of 22.
    const float step = 2.0f * spacing + 2.0f;
    // For n = 7 this gives 3 columns and 3 rows, filled with 3, 3 and 1 points. Zero columns would
    // divide by zero below, hence the check there.
    const int32_t columns = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    const int32_t rows = columns > 0 ? static_cast<int32_t>(std::ceil(static_cast<float>(n) / columns)) : 0;
    GFormationPoints& points = Formations.FindOrAdd(0);
    points.clear();
    float y = static_cast<float>(std::max(rows - 1, 0)) * step / 2.0f;
    int32_t remaining = n;
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t k = std::min(columns, remaining);
        // With k = 3 the row runs -step, 0, +step; a last row of one point sits at x = 0.
        float x = -static_cast<float>(std::max(k - 1, 0)) * step / 2.0f;
        for (int32_t i = 0; i < k; ++i, x += step)
            points.push_back({x, y});
        remaining -= k;
        y -= step;
    }
}

float GBattalionTemplate::GetFootprintRadius() {
    if (Formations.empty()) BuildDefaultFormation();
    const GFormationPoints& points = Formations.First().second;
    // A member cap of 0 gives an empty formation, whose untouched starting bounds would otherwise
    // yield a radius of over a million.
    if (points.empty()) return LargerScale() * CollisionRadius;
    float minX = 1000000.0f, minY = 1000000.0f, maxX = -1000000.0f, maxY = -1000000.0f;
    for (const path_point2& p : points) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    const float dx = maxX - minX, dy = maxY - minY;
    return 0.5f * std::sqrt(dx * dx + dy * dy) + LargerScale() * CollisionRadius;
}
