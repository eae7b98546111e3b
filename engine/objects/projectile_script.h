// The script classes ProjectileObjectTemplate and ProjectileObject, the template constructor
// NewProjectileObjectTemplate, and the script hit roll behind CheckHit.
#pragma once

#include <cstdint>

class GMapObjectBase;
class GProjectileObject;
class LuaState;

void LuaSetUp_Projectile(LuaState& state);
// HitRating + a roll of 0 to 31 (the projectile's generator) + the attack modifier against the
// target's defence + 16 + the defence modifier; false for a target that is no BI (no roll drawn).
bool ProjectileHitRoll(GProjectileObject& projectile, const GMapObjectBase& target, int32_t defenceModifier,
                       int32_t attackModifier);
