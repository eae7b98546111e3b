// The attack ring question's common answer, checked before the question is asked: the target's kept
// verdict names its ring as it stands, nothing near the ring changed since, and destinations other
// than the asker's own take it. What the check reads of the asker, of the map and of the targets'
// template and scale is worked out once for the questions of one search, so that a check reads only
// the target's place, its verdict's line and the stamps the verdict watches.
#pragma once

#include "bindings/g_map_location.h"
#include "map/g_creature_dest_index.h"

#include <cstdint>

class GAIMap;
class GMapObjectBaseTemplate;
class GUnitObject;
struct GAttackRingAsker;

class GKeptRingCheck {
public:
    // For the questions `asker` is made for, about units of the map.
    GKeptRingCheck(const GAttackRingAsker& asker, GAIMap& map);

    // True only when GUnitCreature::IsAttackRingTaken(from, target, asker) answers true from the
    // target's kept verdict, which it leaves as it is; false when the question is to be asked.
    bool Taken(const GUnitObject& target, const GMapLocation& from);

private:
    // Takes the target's template and scale as those the ring's radius is worked out for; false while
    // the asker has not asked whether attach points of that template place it.
    bool Adopt(const GUnitObject& target);
    // Taken for a target of another template or scale than the last, out of line.
    [[gnu::noinline]] bool AdoptedTaken(const GUnitObject& target, const GMapLocation& from);

    const GAttackRingAsker& asker_;
    const GAIMap* map_;
    // Null when every question is to be asked: a ranged attacker's, or one without unit services.
    const GCreatureDestIndex* index_ = nullptr;
    // The bits of the map's width and height as floats.
    uint32_t widthBits_ = 0, heightBits_ = 0;
    float cr_ = 0.0f;
    // The asker's own destination as the index holds it.
    GCreatureDestIndex::OwnEntry own_;
    // The template and the bits of the two horizontal scale factors that the ring's radius is for,
    // and whether such a target has a ring the question asks about.
    const GMapObjectBaseTemplate* template_ = nullptr;
    uint64_t scale_ = 0;
    float r_ = 0.0f;
    bool ringed_ = false;
};
