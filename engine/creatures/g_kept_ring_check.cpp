#include "creatures/g_kept_ring_check.h"

#include "creatures/g_unit_creature.h"
#include "map/g_ai_map.h"
#include "map/g_creature_dest_index.h"
#include "map/g_place_clamps.h"
#include "map/g_place_ring.h"
#include "units/g_unit_object.h"
#include "units/g_unit_object_template.h"

#include <cstring>

namespace {

// The two horizontal scale factors to the bit: equal bits give the same footprint radius.
uint64_t ScaleBits(const GUnitObject& unit) {
    uint64_t bits;
    std::memcpy(&bits, unit.Scale.data(), sizeof bits);
    return bits;
}

uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

GKeptRingCheck::GKeptRingCheck(const GAttackRingAsker& asker, GAIMap& map) : asker_(asker), map_(&map) {
    if (asker.ranged || !asker.place.known) return;
    // A map whose size is negative or NaN is left to the question.
    if (!(map.WorldWidth() >= 0.0f && map.WorldHeight() >= 0.0f)) return;
    widthBits_ = FloatBits(map.WorldWidth());
    heightBits_ = FloatBits(map.WorldHeight());
    index_ = &map.DestinationIndex();
    cr_ = asker.place.cr;
    // A search only answers, so the asker's destination stays where it is filed.
    own_ = index_->Own(asker.place.own ? asker.place.own->indexSlot : -1);
}

bool GKeptRingCheck::Taken(const GUnitObject& target, const GMapLocation& from) {
    if (target.Template != template_ || ScaleBits(target) != scale_) [[unlikely]]
        return AdoptedTaken(target, from);
    if (!ringed_ || target.Map != map_) return false;
    // The question clamps the place onto the map: a place on it is its own clamp. The bits of a
    // float from +0 up to the map's size are those up to the size's, in the same order; a negative
    // one (-0 too) or a NaN has bits beyond, and is left to the question.
    const float x = target.x, y = target.y;
    if (FloatBits(x) > widthBits_ || FloatBits(y) > heightBits_) return false;
    const float dx = from.x - x, dy = from.y - y;
    if (!(dx * dx + dy * dy >= RingSourceLeast2)) return false;
    return index_->KeptTaken(target.KeptRingVerdict(), x, y, target.MapLevel, r_, cr_, own_);
}

bool GKeptRingCheck::AdoptedTaken(const GUnitObject& target, const GMapLocation& from) {
    return Adopt(target) && Taken(target, from);
}

bool GKeptRingCheck::Adopt(const GUnitObject& target) {
    if (!index_ || target.Template != asker_.attachedFor) return false;
    const auto& t = static_cast<const GUnitObjectTemplate&>(*target.Template);
    template_ = target.Template;
    scale_ = ScaleBits(target);
    ringed_ = !asker_.attached && t.CollisionShape != GCollisionShape::Rectangle;
    r_ = place_clamps::FirstNearRing(asker_.place.diagonal, cr_, t.FootprintRadius(target.Scale));
    return true;
}
