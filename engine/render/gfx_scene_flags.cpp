// The rally and order flags: their filling from the selection's samples and their per-frame twins,
// drawn with the rally-flag model from a pool of twins that is reused frame by frame.
#include "base/engine_log.h"
#include "map/g_water_record.h"
#include "objects/g_map_object_base_template.h"
#include "objects/g_template_registry.h"
#include "raster/g_animation.h"
#include "render/gfx_modeled_object.h"
#include "render/gfx_scene.h"

#include <atomic>
#include <cmath>

// Sums order-flag samples per key and draws rally and order flags each frame through pooled twins.
// AddOrderFlagSample gathers positions and MarkOrderFlag sets moving, without which DrawOrderFlags
// skips an entry; the draw then places the flag at the samples' average. Both draw methods take
// twins from the front of their own pool through FlagTwin, fill each with ShowFlag and let
// RetireFlagsFrom drop the rest. When flags are hidden or the template is null, used stays 0 and
// the whole pool is retired.
void AddOrderFlagSample(GFXOrderFlagSet& set, uint32_t key, float x, float y, int32_t walkLevel) {
    const auto [entry, added] = set.entries.try_emplace(key);
    GFXOrderFlagEntry& flag = entry->second;
    if (added) {
        flag.sumX = x;
        flag.sumY = y;
        flag.walkLevel = walkLevel;
        flag.count = 1;
        return;
    }
    // Later samples leave walkLevel as the first one set it. Samples at x 10 and 30 give sumX 40
    // and count 2, so the flag is drawn at 20.
    flag.sumX += x;
    flag.sumY += y;
    flag.count += 1;
}

// A key without an entry is ignored, not added, so a mark takes effect only after a sample of the
// same key.
void MarkOrderFlag(GFXOrderFlagSet& set, uint32_t key) {
    if (const auto entry = set.entries.find(key); entry != set.entries.end()) entry->second.moving = 1;
}

namespace {

// Set by the first failed lookup and cleared by a successful one, so a run of failures logs a
// single line.
std::atomic<bool> missingTemplateLogged{false};

// The flag's horizontal facing from the camera's side vector, or from its forward vector when the
// side vector has next to no horizontal part.
std::array<float, 2> FlagFacing(const GCamera& camera) {
    float hx = camera.side.x, hy = camera.side.y;
    if (std::sqrt(hx * hx + hy * hy) < 0.05f) {
        // The forward vector's horizontal part turned by a quarter: forward (0, 1) gives (1, 0).
        hx = camera.forward.y;
        hy = -camera.forward.x;
    }
    const float length = std::sqrt(hx * hx + hy * hy);
    // Negated so that a NaN length also takes the fixed facing instead of reaching the division.
    if (!(length > 0.0f)) return {1.0f, 0.0f};
    return {hx / length, hy / length};
}

// The animation position of step clock: the loop is the animation's length in whole steps, and a loop
// shorter than one step stays at its start.
float AnimationPosition(const GAnimation& animation, uint32_t clock) {
    // Four steps make one unit of length: length 2.5 loops over 10 steps, and clock 23 gives step
    // 3, position 0.75.
    const float steps = animation.length * 4.0f;
    // Catches NaN too, and leaves loop at least 1 so that the modulo never divides by zero.
    if (!(steps >= 1.0f)) return 0.0f;
    // As a float the constant is 2^32, the first value too large for the cast.
    const uint32_t loop = steps >= 4294967295.0f ? UINT32_MAX : static_cast<uint32_t>(steps);
    return static_cast<float>(clock % loop) * 0.25f;
}

} // namespace

const GMapObjectBaseTemplate* FindRallyFlagTemplate(const GTemplateRegistry* registry) {
    const GMapObjectBaseTemplate* found = registry ? registry->FindTemplate("RallyFlag") : nullptr;
    if (found) {
        missingTemplateLogged = false;
    } else if (!missingTemplateLogged.exchange(true)) {
        engine_log << "No RallyFlag template: rally and order flags are not shown" << std::endl;
    }
    return found;
}

// The callers raise used by one per flag, so it never passes the pool's size and one push_back is
// enough. A reused twin keeps the template and draw distance it was made with.
GFXModeledObject_Ani_Mask& GFXScene::FlagTwin(std::vector<GFXModeledObject_Ani_Mask*>& pool, size_t used,
                                              const GFXFlagLook& look) {
    if (used < pool.size()) return *pool[used];
    const float viewDistance = look.flagTemplate->MaxDrawDistance;
    pool.push_back(NewTwin<GFXModeledObject_Ani_Mask>(UINT32_MAX, look.flagTemplate, viewDistance));
    return *pool.back();
}

void GFXScene::ShowFlag(GFXModeledObject_Ani_Mask& twin, const GFXFlagLook& look,
                        const std::array<float, 2>& facing, float x, float y, float z, uint32_t owner,
                        uint32_t clock) {
    const float s = look.scale;
    const float hx = facing[0], hy = facing[1];
    // Three rows of four with the position in the last column. The model's y axis is turned to the
    // facing, z stays upright, and s scales all three axes.
    twin.matrix = {hy * s, hx * s, 0.0f, x, -hx * s, hy * s, 0.0f, y, 0.0f, 0.0f, s, z};
    twin.SetMesh(look.mesh);
    twin.texture.Set(look.texture ? look.texture : GFXWhiteTexture());
    twin.SetMaskTexture(look.playerMask);
    if (look.animation)
        twin.SetAnimation(look.animation, AnimationPosition(*look.animation, clock));
    else
        twin.SetAnimation(nullptr, 0.0f);
    twin.opacity = 1.0f;
    twin.fadeSlope = 0.0f;
    twin.scale = {s, s, s};
    twin.groundRadius = 0.0f;
    twin.playerIndex = owner;
    // The fog lookup gets a position held inside the world, with 0 for a coordinate that is not
    // finite; the matrix keeps the position as given.
    const float fogX = std::isfinite(x) ? std::fmin(std::fmax(x, 0.0f), worldWidth - 1.0f) : 0.0f;
    const float fogY = std::isfinite(y) ? std::fmin(std::fmax(y, 0.0f), worldHeight - 1.0f) : 0.0f;
    twin.fogSection = SectionAtClamped(fogX, fogY).fogSection;
    const GWaterRecord& water = WaterAt(x, y);
    twin.waterHeight = water.surface;
    twin.waterDepth = water.valueB;
    twin.waterColour = water.colour;
    twin.flags = (twin.flags & ~GFXTwinFlags::NoShadow) | GFXTwinFlags::NoReflection;
    twin.PlaceInSection(*this, x, y);
}

void GFXScene::RetireFlagsFrom(std::vector<GFXModeledObject_Ani_Mask*>& pool, size_t used) {
    for (size_t i = used; i < pool.size(); ++i)
        pool[i]->Retire();
    // Retired pointers leave the pool here, so FlagTwin cannot hand them out again. The minimum
    // keeps resize from adding null entries.
    pool.resize(std::min(used, pool.size()));
}

void GFXScene::DrawRallyFlags(const GFXFlagLook& look, bool hide, uint32_t clock) {
    size_t used = 0;
    if (!hide && look.flagTemplate) {
        const std::array<float, 2> facing = FlagFacing(camera);
        for (const auto& [key, flag] : rallyFlags.entries)
            ShowFlag(FlagTwin(rallyFlags.pool, used++, look), look, facing, flag.x, flag.y, flag.z,
                     rallyFlags.ownerPlayer, clock);
    }
    RetireFlagsFrom(rallyFlags.pool, used);
}

void GFXScene::DrawOrderFlags(const GFXFlagLook& look, bool hide, uint32_t clock) {
    size_t used = 0;
    if (!hide && look.flagTemplate) {
        const std::array<float, 2> facing = FlagFacing(camera);
        for (const auto& [key, flag] : orderFlags.entries) {
            // The count test also guards the divisions below.
            if (!flag.moving || flag.count == 0) continue;
            const float x = flag.sumX / static_cast<float>(flag.count);
            const float y = flag.sumY / static_cast<float>(flag.count);
            // The height is taken at the averaged point, on the first sample's walk level; rally
            // flags bring their own z.
            ShowFlag(FlagTwin(orderFlags.pool, used++, look), look, facing, x, y,
                     GetGroundHeight(x, y, flag.walkLevel), orderFlags.ownerPlayer, clock);
        }
    }
    RetireFlagsFrom(orderFlags.pool, used);
}
