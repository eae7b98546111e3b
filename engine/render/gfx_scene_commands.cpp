// The scene operations behind the interface's mouse commands: finding a twin by its reference text,
// task orders from a drag or the minimap, rectangle selection and circle collection.
#include "render/gfx_modeled_object.h"
#include "render/gfx_pick.h"
#include "render/gfx_scene.h"

#include "creatures/g_unit_creature_template.h"
#include "scenario/g_input_event.h"
#include "stx/plane_tests.h"
#include "stx/selection_frustum.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The loops below cast twins from these lists to GFXModeledObject without a check, so a kind added
// here must hold that type. The order is also the search and collection order within a section.
constexpr GFXTwinKind ModeledKinds[] = {GFXTwinKind::StaticModeled, GFXTwinKind::MaskedModeled,
                                        GFXTwinKind::AnimatedModeled, GFXTwinKind::AnimatedMaskedModeled};

// A press and release this close (in clip units) act on the twin under the release point; no two clip
// points lie farther apart, so any target twin there is taken.
constexpr float ObjectTaskDistance = 4.0f;
constexpr std::array<float, 4> TaskFlashColour{1.0f, 1.0f, 0.3f, 1.0f};
constexpr float TaskFlashSeconds = 0.5f;

// An attachment twin can carry the same object id as its parent, so it is passed over to reach the
// object's own twin.
GFXMapObjectBase* FindInList(const GFXTwinList& list, uint32_t objectId) {
    for (GFXMapObjectBase* twin = list.head; twin; twin = twin->Next())
        if (twin->objectId == objectId && !(twin->flags & GFXTwinFlags::Attachment)) return twin;
    return nullptr;
}

// The parameters are positional: the flag, the start point, the end point, then the walk level as
// a number. An order without a drag passes the same point twice.
GInputEvent TaskToLocation(bool flag, float x, float y, float endX, float endY, int32_t level) {
    GInputEvent event(GInputEventKind::TaskToLocation);
    event.parameters = {GEventValue(flag),         GEventValue::Number(x),
                        GEventValue::Number(y),    GEventValue::Number(endX),
                        GEventValue::Number(endY), GEventValue::Number(static_cast<float>(level))};
    return event;
}

// A missing template or one that is not a unit creature counts as 0, so such twins share a group
// with creatures of priority 0.
int32_t MassSelectionPriority(const GMapObjectBaseTemplate* objectTemplate) {
    const auto* creature = objectTemplate ? objectTemplate->As<GUnitCreatureTemplate>() : nullptr;
    return creature ? creature->MassSelectionPriority : 0;
}

// A coarse test that drops whole sections early: a box is rejected only when it lies behind one of
// the planes, and one holding the eye is accepted at once. The twins of an accepted section are
// still tested one by one.
bool SectionInVolume(const GFXSceneSection& section, const GSelectionFrustum& volume) {
    const GCamera::vec3 min{section.box.min[0], section.box.min[1], section.box.min[2]};
    const GCamera::vec3 max{section.box.max[0], section.box.max[1], section.box.max[2]};
    const GCamera::vec3& eye = volume.eye;
    if (min.x <= eye.x && eye.x < max.x && min.y <= eye.y && eye.y < max.y && min.z <= eye.z && eye.z < max.z)
        return true;
    for (const GCamera::plane& bound : volume.planes)
        if (IsBoxBehindPlane(bound, min, max)) return false;
    return true;
}

// trunc(value / 512) + offset, clamped into [0, count].
uint32_t SectionBound(float value, int32_t offset, uint32_t count) {
    // Worked out in double and clamped before the cast, since converting a negative, huge or NaN
    // value to an unsigned integer is undefined. With 1300 the quotient truncates to 2, so offset
    // -1 gives 1 and offset 2 gives 4. NaN fails the comparison below and gives 0.
    const double index = std::trunc(static_cast<double>(value) / GFXSectionSize) + offset;
    if (!(index > 0.0)) return 0;
    return index >= count ? count : static_cast<uint32_t>(index);
}

} // namespace

GFXMapObjectBase* GFXScene::FindObjectByRef(std::string_view text) {
    const std::optional<GFXObjectRef> ref = ParseObjectRef(text);
    // The section indices come from the text, so they are checked against the grid before use.
    if (!ref || ref->mapIndex != mapIndex || ref->sectionX >= sectionsAcross || ref->sectionY >= sectionsDown)
        return nullptr;
    // Signed 64-bit arithmetic lets section 0 step to -1, which the bounds check skips; unsigned
    // indices would wrap round.
    for (int64_t y = int64_t{ref->sectionY} - 1; y <= int64_t{ref->sectionY} + 1; ++y) {
        for (int64_t x = int64_t{ref->sectionX} - 1; x <= int64_t{ref->sectionX} + 1; ++x) {
            if (x < 0 || y < 0 || x >= sectionsAcross || y >= sectionsDown) continue;
            GFXSceneSection& section = Section(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            // Only a reference with player 0 can find a particle effect or sphere icon, and these
            // are tried before the modeled kinds of the same section. The modeled lists are
            // searched for any player, and the twin's owner is not compared.
            if (ref->player == 0) {
                for (GFXTwinKind kind : {GFXTwinKind::ParticleEffect, GFXTwinKind::SphereIcon})
                    if (GFXMapObjectBase* twin = FindInList(section.List(kind), ref->objectId)) return twin;
            }
            for (GFXTwinKind kind : ModeledKinds)
                if (GFXMapObjectBase* twin = FindInList(section.List(kind), ref->objectId)) return twin;
        }
    }
    return nullptr;
}

void GFXScene::AddToSelection(const GFXMapObjectBase& twin) {
    if (!(twin.flags & GFXTwinFlags::Attachment)) selectedObjects.insert(twin.objectId);
}

void GFXScene::CommandTask(bool flag, std::vector<GInputEvent>& events, float pressX, float pressY,
                           float releaseX, float releaseY) {
    if (!selectionSummary.hasSelection) return;
    GFXTerrainHit target;
    GFXPickRecord record;
    // Fills both results from the release point, so the ground order further down needs no second
    // pick for its end.
    GetTaskTargetUnderMouse(target, record, releaseX, releaseY);
    const float distance = std::hypot(pressX - releaseX, pressY - releaseY);
    // Clip coordinates run from -1 to 1, so even a drag from corner to corner measures only about
    // 2.83.
    if (distance < ObjectTaskDistance && record.twin) {
        GInputEvent event(GInputEventKind::TaskOnObject);
        event.parameters = {GEventValue(flag), GEventValue::ObjectID(record.objectId)};
        events.push_back(std::move(event));
        // Colour and timer are both overwritten, so a repeated order on the same object starts the
        // flash afresh.
        GFXHighlight& highlight = GetHighlight(record.objectId);
        highlight.colour = TaskFlashColour;
        highlight.timer = TaskFlashSeconds;
        return;
    }
    // Written as a negated condition so that a NaN coordinate is refused too. The map's edges
    // themselves are outside.
    if (!(0.0f < target.x && target.x < worldWidth && 0.0f < target.y && target.y < worldHeight)) return;
    GFXTerrainHit start;
    GetLocationUnderMouse(true, start, pressX, pressY);
    // The order runs from the press point to the release point, and the walk level is that of the
    // start.
    events.push_back(TaskToLocation(flag, start.x, start.y, target.x, target.y, start.walkLevel));
}

void GFXScene::CommandTaskToPercentOfMap(bool flag, std::vector<GInputEvent>& events, float fx, float fy) {
    if (!selectionSummary.hasSelection) return;
    const GFXCameraVec2& low = cameraState.boundsMin;
    const GFXCameraVec2& high = cameraState.boundsMax;
    // Bounds from 1000 to 3000 with fx = 0.25 give 1500. Fractions outside 0 to 1 are not clamped;
    // the map test below decides whether the point is used.
    const float x = low.x + (high.x - low.x) * fx;
    const float y = low.y + (high.y - low.y) * fy;
    if (!(0.0f < x && x < worldWidth && 0.0f < y && y < worldHeight)) return;
    events.push_back(TaskToLocation(flag, x, y, x, y, 0));
}

void GFXScene::SelectFrustum(uint32_t player, float ax, float ay, float bx, float by,
                             const GMapObjectBaseTemplate* filter, std::vector<GFXPickRecord>& out) {
    // The volume's planes face inward for a right-to-left, bottom-to-top corner order; a drag in any
    // direction is put in that order.
    const GSelectionFrustum volume(camera, std::max(ax, bx), std::min(ay, by), std::min(ax, bx),
                                   std::max(ay, by));
    // Without a filter only creatures are collected, so a plain rectangle never mixes them with
    // other modeled objects.
    const bool wantCreature = !filter || filter->Is(GObjectKind::Creature);
    std::vector<GFXPickRecord> collected;
    for (GFXSceneSection& section : sections_) {
        if (!SectionInVolume(section, volume)) continue;
        for (GFXTwinKind kind : ModeledKinds) {
            for (GFXMapObjectBase* twin = section.List(kind).head; twin; twin = twin->Next()) {
                const auto& modeled = static_cast<const GFXModeledObject&>(*twin);
                const bool creature = (twin->flags & GFXTwinFlags::Creature) != 0;
                // Detached twins show nothing and so are not in the rectangle the player drew.
                if ((twin->flags & GFXTwinFlags::Detached) || creature != wantCreature ||
                    modeled.playerIndex != player || !modeled.IsInSelectionFrustum(volume, filter))
                    continue;
                collected.push_back({twin, twin->objectId, section.x, section.y, modeled.playerIndex});
            }
        }
    }
    // With nothing collected, out keeps what the caller had in it; otherwise its contents are
    // replaced by the winning group.
    if (collected.empty()) return;
    // Highest priority first; ties between scores keep the higher priority.
    std::map<int32_t, std::vector<GFXPickRecord>, std::greater<>> groups;
    for (const GFXPickRecord& record : collected)
        groups[MassSelectionPriority(record.twin->objectTemplate)].push_back(record);
    const std::vector<GFXPickRecord>* winner = nullptr;
    // The weight is capped at 2^62, so multiplying it by 3 stays below 2^64 and cannot overflow.
    uint64_t bestScore = 0, weight = 1;
    for (const auto& [priority, group] : groups) {
        // The division is whole and the weight grows per group present, not per step of priority.
        // Two twins of the highest priority score 2; nine of the next score 9 / 3 = 3 and win,
        // while six score 2 and lose the tie.
        const uint64_t score = group.size() / weight;
        if (!winner || score > bestScore) winner = &group, bestScore = score;
        // Past 3^40 every later score is 0 and cannot win.
        weight = std::min<uint64_t>(weight * 3, uint64_t{1} << 62);
    }
    out = *winner;
}

void GFXScene::CollectTwinsInCircle(int32_t player, const std::set<const GMapObjectBaseTemplate*>& templates,
                                    std::vector<GFXMapObjectBase*>& out, float x, float y, float radius) {
    // The ranges are half-open and reach one section past the circle on each side. For x = 1300
    // and radius 100 the ends 1200 and 1400 both fall in section 2, so sections 1 to 3 are walked.
    const uint32_t x0 = SectionBound(x - radius, -1, sectionsAcross);
    const uint32_t x1 = SectionBound(x + radius, 2, sectionsAcross);
    const uint32_t y0 = SectionBound(y - radius, -1, sectionsDown);
    const uint32_t y1 = SectionBound(y + radius, 2, sectionsDown);
    for (uint32_t sy = y0; sy < y1; ++sy) {
        for (uint32_t sx = x0; sx < x1; ++sx) {
            GFXSceneSection& section = Section(sx, sy);
            for (GFXTwinKind kind : ModeledKinds) {
                for (GFXMapObjectBase* twin = section.List(kind).head; twin; twin = twin->Next()) {
                    const auto& modeled = static_cast<const GFXModeledObject&>(*twin);
                    if (player != -1 && modeled.playerIndex != static_cast<uint32_t>(player)) continue;
                    // Elements 3 and 7 are the x and y translation of the row-major matrix; height
                    // is ignored. Squared distances avoid a square root, a twin exactly on the
                    // circle counts, and a NaN position is rejected.
                    const float dx = modeled.matrix[3] - x, dy = modeled.matrix[7] - y;
                    if (!(dx * dx + dy * dy <= radius * radius)) continue;
                    // An empty template set matches nothing. Twins are added after what out
                    // already holds.
                    if (templates.count(twin->objectTemplate)) out.push_back(twin);
                }
            }
        }
    }
}
