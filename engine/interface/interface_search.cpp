// SearchCircle and SearchCircleSorted of the interface state: the modeled twins and hidden markers of
// the drawn scene within a circle, of the templates the filters name.
#include "interface/interface_search.h"

#include "bindings/script_binding_helpers.h"
#include "interface/g_interface.h"
#include "interface/interface_script_table.h"
#include "objects/search_circle_results.h"
#include "objects/search_filter.h"
#include "render/gfx_map_object_base.h"
#include "render/gfx_matrix.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_scene.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/table.h"
#include "units/g_unit_object_template.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr GFXTwinKind ModeledKinds[] = {GFXTwinKind::StaticModeled, GFXTwinKind::MaskedModeled,
                                        GFXTwinKind::AnimatedModeled, GFXTwinKind::AnimatedMaskedModeled};

// One object found: a modeled twin, or a hidden marker.
struct SearchHit {
    const GFXModeledObject* twin = nullptr;
    const GFXHiddenMarker* marker = nullptr;
    float x = 0.0f, y = 0.0f;
};

float DistanceSquared(float x, float y, float centreX, float centreY) {
    return (x - centreX) * (x - centreX) + (y - centreY) * (y - centreY);
}

// The filters from argument 4 on: a table stands for its values in its iteration order (not
// expanded further), any other value for itself.
GSearchFilter ReadFilters(LuaState& state) {
    GSearchFilter filter;
    for (int index = 4; index <= state.FrameCount(); ++index) {
        if (!state.IsTable(index)) {
            ParseSearchFilterArg(state, index, filter);
            continue;
        }
        const LuaTable& table = *state.ToTable(index);
        LuaValue key, value;
        while (table.Next(key, value)) {
            LuaStackGuard guard(state);
            state.Push(value);
            ParseSearchFilterArg(state, -1, filter);
        }
    }
    return filter;
}

// The twins of the modeled kinds in the sections the circle's bounding square touches, with one
// section of margin, in section order; a twin on the circle is inside.
void CollectTwins(GFXScene& scene, int32_t player, const GSearchFilter& filter, float x, float y,
                  float radius, std::vector<SearchHit>& hits) {
    const auto sectionRange = [&](float low, float high, uint32_t count, int32_t& first, int32_t& last) {
        first = std::max(static_cast<int32_t>(std::floor(low / GFXSectionSize)) - 1, 0);
        last = std::min(static_cast<int32_t>(std::floor(high / GFXSectionSize)) + 1,
                        static_cast<int32_t>(count) - 1);
    };
    int32_t firstX, lastX, firstY, lastY;
    sectionRange(x - radius, x + radius, scene.sectionsAcross, firstX, lastX);
    sectionRange(y - radius, y + radius, scene.sectionsDown, firstY, lastY);
    const float limit = radius * radius;
    for (int32_t j = firstY; j <= lastY; ++j)
        for (int32_t i = firstX; i <= lastX; ++i)
            for (const GFXTwinKind kind : ModeledKinds)
                for (GFXMapObjectBase* twin = scene.Section(i, j).List(kind).head; twin;
                     twin = twin->Next()) {
                    const auto& modeled = static_cast<const GFXModeledObject&>(*twin);
                    if (player != -1 && modeled.playerIndex != static_cast<uint32_t>(player)) continue;
                    if (!filter.HasTemplate(modeled.objectTemplate)) continue;
                    const float twinX = modeled.matrix[3], twinY = modeled.matrix[7];
                    if (DistanceSquared(twinX, twinY, x, y) <= limit)
                        hits.push_back({&modeled, nullptr, twinX, twinY});
                }
}

// Markers closer than the radius, of any owner.
void CollectMarkers(const GFXScene& scene, const GSearchFilter& filter, float x, float y, float radius,
                    std::vector<SearchHit>& hits) {
    for (const GFXHiddenMarker& marker : scene.hiddenMarkers)
        if (filter.HasTemplate(marker.objectTemplate) &&
            DistanceSquared(marker.x, marker.y, x, y) < radius * radius)
            hits.push_back({nullptr, &marker, marker.x, marker.y});
}

// The template's collision size times the twin's larger horizontal scale; nil for other templates.
LuaValue FootprintSize(const GFXModeledObject& twin) {
    const GUnitObjectTemplate* unit =
        twin.objectTemplate ? twin.objectTemplate->As<GUnitObjectTemplate>() : nullptr;
    if (!unit) return LuaValue::Nil();
    const float size = unit->CollisionShape == GCollisionShape::Rectangle
                           ? std::sqrt(unit->CollisionWidth * unit->CollisionWidth +
                                       unit->CollisionLength * unit->CollisionLength)
                           : unit->CollisionRadius;
    return LuaValue::Number(size * std::max(twin.scale[0], twin.scale[1]));
}

void PushHit(LuaState& state, const SearchHit& hit) {
    state.PushNewTable();
    LuaTable& table = *state.ToTable(-1);
    const GMapObjectBaseTemplate* objectTemplate =
        hit.twin ? hit.twin->objectTemplate : hit.marker->objectTemplate;
    table.SetInt(1, LuaValue::String(
                        state.global->NewStringFromText(objectTemplate ? objectTemplate->Name.c_str() : "")));
    table.SetInt(2, LuaValue::Number(hit.x));
    table.SetInt(3, LuaValue::Number(hit.y));
    if (!hit.twin) {
        table.SetInt(4, LuaValue::Number(0.0f));
        table.SetInt(5, LuaValue::Number(1.0f));
        table.SetInt(6, LuaValue::Number(0.0f));
        return;
    }
    const GFXMatrix34& m = hit.twin->matrix;
    table.SetInt(4, LuaValue::Number(m[11]));
    // The forward axis on the ground, normalised; a length of 0 leaves it as it is.
    float facingX = m[0], facingY = m[4];
    const float length = std::sqrt(facingX * facingX + facingY * facingY);
    if (length > 0.0f) {
        facingX /= length;
        facingY /= length;
    }
    table.SetInt(5, LuaValue::Number(facingX));
    table.SetInt(6, LuaValue::Number(facingY));
    table.SetInt(7, FootprintSize(*hit.twin));
}

// A new stack object of the hits: the first hit at the highest key, so popping yields them in order.
void PushHits(LuaState& state, const std::vector<SearchHit>& hits) {
    state.PushNewStack();
    LuaTable& stack = *state.ToTable(-1);
    LuaSetStackLast(state, stack, hits.size());
    for (size_t n = 0; n < hits.size(); ++n) {
        PushHit(state, hits[n]);
        stack.SetInt(static_cast<int32_t>(hits.size() - n), state.ValueAt(-1));
        state.SetTopIndex(-2);
    }
}

int Search(LuaState& state, bool sorted) {
    state.CheckMinArgCount(3, 3);
    const GMapLocation centre = LuaCheckLocation(state, 0);
    const float radius = LuaCheckNumber(state, 1, 2);
    const int32_t player = LuaCheckInteger(state, 2, 3);
    GFXScene* scene = StateInterface(state).DrawnScene();
    std::vector<SearchHit> hits;
    // Without a scenario nothing can be found: an empty stack, the result a search of an empty map
    // gives, so scripts need no second case.
    if (!scene) return PushHits(state, hits), 1;
    if (!(radius > 0.0f))
        state.RaiseError("SearchCircle_Sorted got bad Radius (1st parameter) wants number greater then zero");
    if (player < -1 || player > 8)
        state.RaiseError("SearchCircle_Sorted got bad Player (2nd parameter) wants 0-9 or -1 for any player");
    const GSearchFilter filter = ReadFilters(state);
    CollectTwins(*scene, player, filter, centre.x, centre.y, radius, hits);
    CollectMarkers(*scene, filter, centre.x, centre.y, radius, hits);
    if (sorted)
        std::stable_sort(hits.begin(), hits.end(), [&](const SearchHit& a, const SearchHit& b) {
            return DistanceSquared(a.x, a.y, centre.x, centre.y) <
                   DistanceSquared(b.x, b.y, centre.x, centre.y);
        });
    PushHits(state, hits);
    return 1;
}

int SearchCircle(LuaState* state) {
    return Search(*state, false);
}

int SearchCircleSorted(LuaState* state) {
    return Search(*state, true);
}

constexpr LuaLibraryFunction Functions[] = {
    {"SearchCircle", &SearchCircle},
    {"SearchCircleSorted", &SearchCircleSorted},
};

} // namespace

std::span<const LuaLibraryFunction> InterfaceSearchFunctions() {
    return Functions;
}
