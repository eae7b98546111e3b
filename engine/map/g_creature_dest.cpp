// The destination buckets' boxes.
#include "map/g_creature_dest.h"

void GCreatureDestBucket::RecalcBounds() {
    bounds = EmptyBounds2;
    for (const GCreatureDest* destination : destinations)
        GrowBounds(bounds, {destination->x - destination->radius, destination->y - destination->radius,
                            destination->x + destination->radius, destination->y + destination->radius});
}
