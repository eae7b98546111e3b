// Projectile hits: the search of one step over the units of the 3 x 3 object cells around the
// projectile and then the terrain, the hittable tables, and the handling of a found hit.
#include "objects/projectile_hits.h"

#include "map/g_ai_map.h"
#include "map/g_map_cell.h"
#include "map/g_unit_services.h"
#include "objects/g_object_id_index.h"
#include "objects/g_projectile_object.h"
#include "script/global_state.h"
#include "script/state.h"
#include "script/string.h"
#include "script/table.h"
#include "stx/hit_tests.h"
#include "stx/number_cast.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Finds what a projectile strikes during one step of its flight and carries out the consequences.
// FindStepHit turns the step into a segment, picks a hittable table per player from diplomacy,
// tests the units in the nearby cells and turns to the terrain when no unit was struck; one
// distance, best, passes through the tests and shrinks with a nearer hit. The result is left in
// HitAge and the returned object, and HandleHit informs the unit services and the template's OnHit
// handler. The tables themselves are filled from script values by SetFromScript.
bool HittableTable::CanHit(const GMapObjectBaseTemplate& target) const {
    const bool listed = SubTypes.count(target.SubType) != 0 || Names.count(target.Name) != 0;
    return AllExcept ? !listed : listed;
}

namespace {

// The table's values in the script language's iteration order, array part first.
template <class F> void ForEachEntry(LuaState& state, const LuaValue& table, F&& f) {
    const LuaTable* entries = state.global->Table(table.payload);
    LuaValue key = LuaValue::Nil();
    LuaValue value;
    while (entries->Next(key, value))
        f(value);
}

[[noreturn]] void BadType(LuaState& state) {
    state.RaiseError("Bad type given to HittableTable");
}

// Numbers go to SubTypes and strings to Names; top is true for the outer table's own values and
// false one level down. There "all except" is stored as an ordinary name and a further table
// raises the error, so {"all except", {7, "Wolf"}} sets the flag and lists sub type 7 and the name
// Wolf, while nesting cannot recurse without end.
void AddEntry(HittableTable& table, LuaState& state, const LuaValue& value, bool top) {
    if (value.IsNumber()) {
        table.SubTypes.insert(stx::saturate_cast<int32_t>(value.AsNumber()));
    } else if (value.IsString()) {
        const LuaString* text = state.global->String(value.payload);
        std::string name(text->Text(), text->length);
        if (top && name == "all except")
            table.AllExcept = true;
        else
            table.Names.insert(std::move(name));
    } else if (top && value.tag == LuaTagTable) {
        ForEachEntry(state, value, [&](const LuaValue& inner) { AddEntry(table, state, inner, false); });
    } else {
        BadType(state);
    }
}

} // namespace

void HittableTable::SetFromScript(LuaState& state, int index) {
    const LuaValue value = state.ValueAt(index);
    // Anything but a table is refused before the flag is touched.
    if (value.tag != LuaTagTable) BadType(state);
    AllExcept = false;
    ForEachEntry(state, value, [&](const LuaValue& entry) { AddEntry(*this, state, entry, true); });
}

bool MakeStepSegment(const std::array<float, 3>& start, const std::array<float, 3>& end, GStepSegment& out) {
    out.start = start;
    out.end = end;
    float squares = 0.0f;
    for (int i = 0; i < 3; ++i) {
        out.boxMin[i] = std::min(start[i], end[i]);
        out.boxMax[i] = std::max(start[i], end[i]);
        const float d = end[i] - start[i];
        squares += d * d;
    }
    out.length = std::sqrt(squares);
    // The negated comparison also refuses a NaN length, and isfinite an overflowed one, so the
    // division below never has a zero divisor. On false, out already holds the ends and the box
    // but no new direction.
    if (!(out.length > 0.0f) || !std::isfinite(out.length)) return false;
    for (int i = 0; i < 3; ++i)
        out.direction[i] = (end[i] - start[i]) / out.length;
    // Squared ground-plane part of the unit direction: (0,0,0) to (30,0,-40) has length 50,
    // direction (0.6, 0, -0.8) and 0.36 here; a vertical segment gives 0.
    out.horizontalSquared = out.direction[0] * out.direction[0] + out.direction[1] * out.direction[1];
    return true;
}

namespace {

HitVec3 Vec(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}

// The nearer hit of one unit on the segment: at the same distance the lower object ID wins, so the
// choice never depends on the order in which the cell lists were filled.
void TestUnit(GMapObjectBase& unit, const GStepSegment& segment, bool boxAllowed, GMapObjectBase*& bestObject,
              float& best) {
    GUnitServices* services = UnitServices();
    GProjectileTargetShape shape;
    if (!services || !services->ProjectileTarget(unit, shape)) return;
    const float base = unit.Elevation + unit.Hover;
    float distance = 0.0f;
    bool hit;
    // The list being searched must admit boxes and the unit's shape must have one; otherwise the
    // shape's radius and height describe the target. Creature lists are searched with boxAllowed
    // false.
    if (boxAllowed && shape.box) {
        OrientedBox box;
        box.baseCentre = {unit.x, unit.y, base};
        box.cosTurn = shape.cosTurn;
        box.sinTurn = shape.sinTurn;
        box.offsetAlong = shape.offsetAlong;
        box.offsetAcross = shape.offsetAcross;
        box.halfLength = shape.halfLength;
        box.halfWidth = shape.halfWidth;
        box.height = shape.height;
        hit = SegmentHitsOrientedBox(box, Vec(segment.direction), Vec(segment.start), Vec(segment.end),
                                     segment.length, distance);
    } else {
        hit = RayHitsDomeInBox({unit.x, unit.y, base}, Vec(segment.boxMax), Vec(segment.boxMin),
                               Vec(segment.direction), Vec(segment.start), segment.length,
                               segment.horizontalSquared, shape.radius, shape.height, distance);
    }
    // best starts at the segment's length with no object, so a unit met exactly at the segment's
    // end is not taken; the ID comparison applies only between two found units.
    if (hit && (distance < best || (distance == best && bestObject && unit.ID < bestObject->ID))) {
        best = distance;
        bestObject = &unit;
    }
}

void SearchList(const GMapCellList& list, const GStepSegment& segment, const HittableTable& table,
                bool boxAllowed, GMapObjectBase*& bestObject, float& best) {
    if (!list.head) return;
    const GBounds2& b = list.bounds;
    // Skips the list when the ground-plane extents are apart; touching edges still count as
    // overlap. The bounds must enclose the units' shapes, or a unit that could be hit is passed
    // over.
    if (segment.boxMax[0] < b[0] || segment.boxMax[1] < b[1] || b[2] < segment.boxMin[0] ||
        b[3] < segment.boxMin[1])
        return;
    for (GMapObjectBase* o = list.head; o; o = o->NextInCell)
        if (table.CanHit(*o->Template)) TestUnit(*o, segment, boxAllowed, bestObject, best);
}

} // namespace

GMapObjectBase* GProjectileObject::FindStepHit() {
    GStepSegment segment;
    if (!MakeStepSegment({x, y, Elevation}, PositionAt(static_cast<float>(AgeStep + 1)), segment))
        return nullptr;
    GMapObjectBase* bestObject = nullptr;
    float best = segment.length;
    const GProjectileObjectTemplate& t = ProjectileTemplate();
    GUnitServices* services = UnitServices();
    // Object cells are 512 units wide: x = 1300 gives column 2, and columns 1 to 3 are searched.
    const int32_t cx = static_cast<int32_t>(x) / 512;
    const int32_t cy = static_cast<int32_t>(y) / 512;
    const int32_t across = static_cast<int32_t>(Map->CellsAcross());
    const int32_t down = static_cast<int32_t>(Map->CellsDown());
    for (int32_t p = 0; p < static_cast<int32_t>(MapCellPlayerCount); ++p) {
        // Without services the players count as neutral, but TestUnit then finds no target either,
        // so the terrain alone can be hit.
        const int32_t relation = services ? services->Diplomacy(Player, p) : GUnitServices::DiplomacyNeutral;
        const HittableTable* table = relation == GUnitServices::DiplomacyAlly      ? &t.HittableAlliedTypes
                                     : relation == GUnitServices::DiplomacyNeutral ? &t.HittableNeutralTypes
                                     : relation == GUnitServices::DiplomacyEnemy   ? &t.HittableEnemyTypes
                                                                                   : nullptr;
        if (!table || table->IsEmpty()) continue;
        for (int32_t row = cy - 1; row <= cy + 1; ++row) {
            for (int32_t column = cx - 1; column <= cx + 1; ++column) {
                if (column < 0 || row < 0 || column >= across || row >= down) continue;
                const GMapCellPlayerLists& lists =
                    Map->CellByIndex(static_cast<uint32_t>(row * across + column))
                        .players[static_cast<size_t>(p)];
                SearchList(lists.BIs, segment, *table, true, bestObject, best);
                SearchList(lists.buildings, segment, *table, true, bestObject, best);
                SearchList(lists.creatures, segment, *table, false, bestObject, best);
            }
        }
    }
    // Terrain is asked only when no unit was struck, so a struck unit is reported even where the
    // ground is met earlier.
    const bool ground = !bestObject && SegmentHitsTerrain(*Map, segment, best);
    if (bestObject || ground) {
        // Age at the hit in steps: at step 12, a hit 5 units along a 20-unit segment gives 12.25.
        // A ground hit also returns null, so it shows in HitAge and not in the result.
        HitAge = static_cast<float>(AgeStep) + best / segment.length;
        HitBoneIndex = 0;
    }
    return bestObject;
}

void GProjectileObject::HandleHit(GMapObjectBase* target) {
    const GObjectIDIndex* index = Index();
    GMapObjectBase* launcher = LauncherID && index ? index->Find(LauncherID) : nullptr;
    // A launcher that died (or never was) leaves the hit unhandled; the projectile still stops.
    if (launcher && launcher->Is(GObjectKind::Creature)) {
        GUnitServices* services = UnitServices();
        // The services act on the hit before the script runs, so the hit points read for the
        // handler below are those left afterwards.
        if (services) services->ProjectileHit(*launcher, *this, target);
        LuaState* state = LuaEngineMainState;
        CLuaObjectRef& handler = ProjectileTemplate().OnHit;
        if (state && !handler.IsEmpty()) {
            const int top = state->FrameCount();
            state->PushObject(handler);
            launcher->PushToScript(*state);
            // A target with no hit points left reaches the handler as nil. The arguments are
            // launcher, target, projectile and weapon, in that order; nil fills a gap so that the
            // later ones keep their places.
            if (target && services && services->HitPoints(*target)[0] > 0)
                target->PushToScript(*state);
            else
                state->PushNil();
            PushToScript(*state);
            if (services)
                services->PushLauncherWeapon(*state, *launcher);
            else
                state->PushNil();
            // No projectile of the template raises a handler that failed again.
            if (state->CallFunctionNamed("OnHit", 4, 0) != 0) handler.Reset();
            state->SetTopIndex(top);
        }
    }
    // With the ID cleared, a repeated call finds no launcher and raises no second OnHit.
    LauncherID = 0;
}

namespace {

// The first hit of the segment on one cell's two triangles (A: px >= py, B: py >= px).
bool CellTriangleHit(const GStepSegment& s, int32_t cx, int32_t cy, const float (&h)[4], float& t) {
    const float lx = s.start[0] - 32.0f * static_cast<float>(cx);
    const float ly = s.start[1] - 32.0f * static_cast<float>(cy);
    const float& h00 = h[0];
    const float& h10 = h[1];
    const float& h01 = h[2];
    const float& h11 = h[3];
    // A row holds one triangle's height change across 32 units in x and in y. Both triangles
    // contain the corner h00, so one plane formula, z = h00 + (sx * px + sy * py) / 32, serves
    // both.
    const float slopes[2][2] = {{h10 - h00, h11 - h10}, {h11 - h01, h01 - h00}};
    for (int triangle = 0; triangle < 2; ++triangle) {
        const float sx = slopes[triangle][0], sy = slopes[triangle][1];
        // Putting the ray into that plane and multiplying by 32 gives the quotient below. On a
        // flat cell of height 10, a start at height 30 with direction (0.6, 0, -0.8) gives den
        // -25.6 and at = (320 - 960) / -25.6 = 25.
        const float den = 32.0f * s.direction[2] - sx * s.direction[0] - sy * s.direction[1];
        // A den of zero or more means the segment runs parallel to the surface or crosses it from
        // below, which is not a hit.
        if (!(den < 0.0f)) continue;
        const float at = (32.0f * h00 + sx * lx + sy * ly - 32.0f * s.start[2]) / den;
        if (!(at >= 0.0f && at < s.length)) continue;
        const float px = lx + at * s.direction[0], py = ly + at * s.direction[1];
        if (!(px >= 0.0f && px < 32.0f && py >= 0.0f && py < 32.0f)) continue;
        if (triangle == 0 ? px >= py : py >= px) {
            t = at;
            return true;
        }
    }
    return false;
}

} // namespace

bool SegmentHitsTerrain(const GAIMap& map, const GStepSegment& s, float& best) {
    const int32_t across = static_cast<int32_t>(map.WorldWidth() / 32.0f);
    const int32_t down = static_cast<int32_t>(map.WorldHeight() / 32.0f);
    int32_t cx = static_cast<int32_t>(s.start[0]) / 32, cy = static_cast<int32_t>(s.start[1]) / 32;
    const int32_t ex = static_cast<int32_t>(s.end[0]) / 32, ey = static_cast<int32_t>(s.end[1]) / 32;
    // In the branch that divides by ux and uy, both cell coordinates differ between start and end,
    // so neither component is zero.
    const bool straightY = cx == ex, straightX = !straightY && cy == ey;
    const float ux = s.direction[0], uy = s.direction[1];
    const int32_t kx = ux > 0.0f ? 1 : -1, ky = uy > 0.0f ? 1 : -1;
    float fx = std::fmod(s.start[0], 32.0f), fy = std::fmod(s.start[1], 32.0f);
    bool tested = false;
    float lowest = 0.0f;
    // A walk never visits more cells than the segment's extent allows; the bound guards rounding.
    const int32_t limit = std::abs(ex - cx) + std::abs(ey - cy) + 2;
    for (int32_t visited = 0; visited <= limit; ++visited) {
        if (cx < 0 || cy < 0 || cx >= across || cy >= down) break;
        const float h[4] = {static_cast<float>(map.GetElevation(cx, cy)),
                            static_cast<float>(map.GetElevation(cx + 1, cy)),
                            static_cast<float>(map.GetElevation(cx, cy + 1)),
                            static_cast<float>(map.GetElevation(cx + 1, cy + 1))};
        const float low = std::min(std::min(h[0], h[1]), std::min(h[2], h[3]));
        const float minZ = std::trunc(s.boxMin[2]);
        // Cells whose four corners lie below the segment's lowest height are passed over and add
        // nothing to lowest, which serves the fallback after the walk.
        if (!(minZ > h[0] && minZ > h[1] && minZ > h[2] && minZ > h[3])) {
            float t = 0.0f;
            if (CellTriangleHit(s, cx, cy, h, t) && t < best) {
                best = t;
                return true;
            }
            lowest = tested ? std::min(lowest, low) : low;
            tested = true;
        }
        if (cx == ex && cy == ey) break;
        if (straightY) {
            cy += ky;
        } else if (straightX) {
            cx += kx;
        } else {
            // tx and ty are distances from the present point to the next cell border in x and y.
            // With fx 20, fy 10, ux 0.8 and uy 0.6, tx is 15 and ty about 36.7, so the walk goes
            // one column right and enters at fx 0, fy 0.6 * 15 + 10 = 19. On a tie the row changes
            // first.
            const float tx = ((ux > 0.0f ? 32.0f : 0.0f) - fx) / ux;
            const float ty = ((uy > 0.0f ? 32.0f : 0.0f) - fy) / uy;
            if (ty > tx) {
                cx += kx;
                fx = ux > 0.0f ? 0.0f : 32.0f;
                fy = std::fmod(uy * tx + fy, 32.0f);
            } else {
                cy += ky;
                fy = uy > 0.0f ? 0.0f : 32.0f;
                fx = std::fmod(ux * ty + fx, 32.0f);
            }
        }
    }
    if (!tested || lowest < s.boxMin[2]) return false;
    // The segment reaches the lowest corner of every cell it crossed without meeting a triangle: it
    // comes to rest where it reaches that height (at the start for a level or rising segment).
    const float dz = s.direction[2];
    // With lowest 12, a start at height 20 and dz -0.5, t is 16. The clamp turns the negative t of
    // a start already below that height into 0.
    float t = dz < 0.0f ? (lowest - s.start[2]) / dz : 0.0f;
    t = std::clamp(t, 0.0f, s.length);
    if (!(t < best)) return false;
    best = t;
    return true;
}
