// The BI unit in combat: the damage rule, death, and the targeting rules over sub-type bit sets.
#include "units/g_unit_bi.h"

#include "map/g_ai_map.h"
#include "raster/g_animation.h"
#include "script/state.h"
#include "stx/number_cast.h"
#include "units/g_dead_object.h"
#include "units/g_unit_bi_template.h"
#include "units/g_unit_world.h"

#include <algorithm>

// Subtracts typed damage from a unit's hit points, turns a death into a corpse object and decides
// whom a unit may target. ApplyDamage hands over to Kill once a killable unit has run out of hit
// points; Kill lets the script answer first, then flags the unit removed and copies its look to
// the corpse. CanTarget and CanAutoTarget differ just in the excluded set they pass to Targets.
void GUnitBI::ApplyDamage(const GDamage& damage) {
    if (HitPoints <= 0) return;
    for (size_t i = 0; i < damage.size(); ++i) {
        const int32_t absorbed = DamageAbsorbtion[i];
        const int32_t d = damage[i];
        if (d <= absorbed) continue;
        // Single precision, as peers compute it: (a - d) x 0.01 first, then times the unresisted part.
        const float unresisted = static_cast<float>(100 - static_cast<int32_t>(DamageResistance[i]));
        const float loss = static_cast<float>(absorbed - d) * 0.01f;
        // Damage 30 against absorption 10 and resistance 23 gives 77 x -0.2, about -15.4, before
        // the cast; at resistance 100 the change is 0.
        const int32_t change = stx::saturate_cast<int32_t>(unresisted * loss);
        // The sum is made in double so that it cannot overflow int32 before the clamp.
        HitPoints = stx::saturate_cast<int32_t>(static_cast<double>(HitPoints) + change);
    }
    // Tested after the loop, so one call kills at most once however many types hit.
    if (Flags & GUnitBIFlags::Killable) {
        if (HitPoints <= 0) Kill();
    } else if (HitPoints < 1) {
        HitPoints = 1;
    }
}

void GUnitBI::Kill() {
    HitPoints = 0;
    if (LuaEngineMainState) CallAnimatedEventHandler(*LuaEngineMainState, "OnDeath", BITemplate().OnDeath);
    // OnDeath can call the death off by raising HitPoints; the Removed test keeps a second corpse
    // from being made.
    if (HitPoints > 0 || (Flags & GMapObjectFlags::Removed)) return;
    Flags |= GMapObjectFlags::Removed;
    const uint32_t corpseId = UnitWorld().NextObjectID(Template->Name.c_str());
    if (corpseId == 0) return;
    GMapObjectBase* corpse =
        Map->NewDeadObject(Template, corpseId, {x, y, MapLevel}, Hover, Forward, Upward, Owner);
    auto* modeled = corpse ? corpse->As<GDeadObject>() : nullptr;
    if (!modeled) return;
    modeled->CurPlayerMask = CurPlayerMask;
    modeled->CurMesh = CurMesh;
    modeled->CurTexture = CurTexture;
    modeled->CurNormalMap = CurNormalMap;
    modeled->CurOverlay = CurOverlay;
    modeled->CurAnimation = CurAnimation;
    modeled->AnimationPosition = AnimationPosition;
    modeled->Scale = Scale;
    modeled->Transparency = Transparency;
    if (CurAnimation) {
        // The start time of the last frame: 10 frames of 0.1 give 0.9, and the corpse's animation
        // ends no later.
        const float lastFrame =
            static_cast<float>(static_cast<int64_t>(CurAnimation->frameCount) - 1) * CurAnimation->frameTime;
        modeled->AnimationEnd = std::min(AnimationEnd, lastFrame);
    }
}

namespace {

bool SubTypeBit(uint32_t set, int32_t subType) {
    // The mask keeps the shift defined and wraps the sub-type: 33 tests bit 1.
    return ((set >> (static_cast<uint32_t>(subType) & 31u)) & 1u) != 0;
}

} // namespace

bool GUnitBI::CanTarget(const GUnitBI& other) const {
    return Targets(other, BITemplate().TargetExcludeSubTypes);
}

bool GUnitBI::CanAutoTarget(const GUnitBI& other) const {
    const GUnitBITemplate& t = BITemplate();
    return Targets(other, t.TargetExcludeSubTypes | t.AutoTargetExcludeSubTypes);
}

// The rule both target tests share; excluded is the set of sub-types the last test refuses.
bool GUnitBI::Targets(const GUnitBI& other, uint32_t excluded) const {
    const GUnitBITemplate& t = BITemplate();
    const int32_t st = other.Template->SubType;
    if (other.Flags & GUnitBIFlags::HiddenFromEnemies) return false;
    // Bit 0 of the include set admits flagged targets ahead of the hit point test, so even one at
    // 0 passes.
    if ((t.TargetIncludeSubTypes & 1u) && (other.Flags & GUnitBIFlags::FlaggedTarget)) return true;
    if (other.HitPoints <= 0) return false;
    if (UnitWorld().Relation(Owner, other.Owner) == 2) return SubTypeBit(t.TargetIncludeSubTypes, st);
    return !SubTypeBit(excluded, st);
}
