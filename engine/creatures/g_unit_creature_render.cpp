// The creature's hand-over to its render twin: visibility, the step's movement and the limited-speed
// turn of its shown facing, the view circle.
#include "creatures/g_unit_creature.h"

#include "base/engine_settings.h"
#include "creatures/g_unit_creature_template.h"
#include "map/g_ai_map.h"
#include "path/gpathmap.h"
#include "stx/det_math.h"
#include "units/g_unit_world.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float RadiansPerDegree = 0.0174533f;

// The facing turned towards the forward by at most maxTurn radians.
std::array<float, 2> TurnTowards(const std::array<float, 2>& facing, const std::array<float, 2>& forward,
                                 float maxTurn) {
    const float c = std::clamp(forward[0] * facing[0] + forward[1] * facing[1], -1.0f, 1.0f);
    const float angle = stx::det::Acos(c);
    if (!(angle > maxTurn)) return forward;
    const float cross = facing[0] * forward[1] - forward[0] * facing[1];
    const float turn = cross >= 0.0f ? maxTurn : -maxTurn;
    const float cs = stx::det::Cos(turn);
    const float sn = stx::det::Sin(turn);
    return {facing[0] * cs - facing[1] * sn, facing[0] * sn + facing[1] * cs};
}

} // namespace

float GUnitCreature::GetStandingHeight(float px, float py, int32_t level, float fallback) const {
    if (level != 0 && level != 1) return fallback;
    float mesh = std::numeric_limits<float>::quiet_NaN();
    if (const gpathmap* pathMap = Map->PathMap().get()) {
        uint32_t ownerKey = 0;
        mesh = pathMap->get_ground_level(px, py, level, ownerKey,
                                         const_cast<GUnitCreature*>(this)->GetWalkMesh());
    }
    const float ground = Map->GetGroundLevel(px, py);
    if (std::isnan(mesh)) return level == 0 ? ground : fallback;
    return std::max(ground, mesh);
}

void GUnitCreature::SyncRenderTwin(uint32_t sceneIndex) {
    GCreatureRenderStep& step = RenderSteps[sceneIndex & 1];
    GUnitWorld& world = UnitWorld();
    const GUnitCreatureTemplate& t = CreatureTemplate();
    bool shown = CurMesh && !(Flags & GMapObjectFlags::Garrisoned);
    if (shown && !engine_settings->drawHiddenUnits && t.VisibleOnlyByOwner && Owner != world.LocalPlayer())
        shown = false;
    if (shown && world.FogOfWar() && world.IsFogged(*Map, x, y)) shown = false;
    ShownThisStep = shown;
    step.shown = shown;
    if (!shown) {
        ViewCircle = 0.0f;
        HideRenderTwin(sceneIndex);
        return;
    }
    GModeledTwinRecord& twin = RefreshTwinRecord(sceneIndex, CurPlayerMask != nullptr);
    // The twin's matrix shows the render facing. The forward is put back afterwards: what is drawn
    // differs between peers (fog, local player) and must not reach the simulation.
    const GVector3 forward = Forward;
    if (engine_settings->unitAIEnabled) Forward = {RenderFacing[0], RenderFacing[1], 0.0f};
    GUnitObject::SyncRenderTwin(twin);
    Forward = forward;
    // The end point's fallback is the start's standing height without its hover, so that a creature
    // on a walk level with no mesh under it is raised by its hover once.
    const float fromHeight = GetStandingHeight(x, y, MapLevel, Elevation);
    const float toHeight = GetStandingHeight(PositionEnd[0], PositionEnd[1], MapLevel, fromHeight);
    step.from = {x, y, fromHeight + Hover};
    step.to = {PositionEnd[0], PositionEnd[1], toHeight + Hover};
    step.facingFrom = RenderFacing;
    if (engine_settings->unitAIEnabled)
        RenderFacing = TurnTowards(RenderFacing, Forward2d, t.TurnSpeed * 0.25f * RadiansPerDegree);
    step.facingTo = RenderFacing;
    twin.moveFrom = step.from;
    twin.moveTo = step.to;
    if (engine_settings->unitAIEnabled) {
        twin.motion = GModeledTwinRecord::Motion::Turning;
        twin.turnFrom = {step.facingFrom[0], step.facingFrom[1], 0.0f};
        twin.turnTo = {step.facingTo[0], step.facingTo[1], 0.0f};
    } else {
        twin.motion = GModeledTwinRecord::Motion::Straight;
    }
    twin.maskTexture = CurPlayerMask;
    twin.player = Owner;
    ViewCircle = ComputeViewCircle(t.FogofWarView);
    SetBITwinFlags(twin);
    FeedRenderTwin(sceneIndex, twin);
}
