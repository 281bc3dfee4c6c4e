#pragma once
// Small helpers shared by the enemy kinds.
#include <string>

#include "engine/core/Engine.h"
#include "game/enemies/Hit.h"

namespace game {

/// The player: the player port's answer, else the object tagged "Player" (may be null).
engine::GameObject* FindPlayerObject(engine::Engine& engine);
/// The float in general notation, up to 7 significant digits (35 -> "35", 17.5 -> "17.5").
std::string FormatDamage(float damage);
/// Deals damage to a character that has no hit intake of its own yet: when nothing on `target`
/// received the hit, its character health takes the damage (the kit's hit intake replaces this).
void DealIfUnreceived(engine::GameObject& target, const Hit& hit, int received);
/// The hit a blast deals one target: `damage` at `position` with `normal`, of type Explosion,
/// with no attacker and no reaction delay; `source` is what exploded.
Hit ExplosionHit(engine::GameObject& target, engine::Vec3 position, engine::Vec3 normal, float damage,
                 engine::GameObject& source);
/// The sound of a blast: the clip of the audio source on its explosion effect, played once at
/// the stored "sfxVolume". Nothing when the effect is missing or has no source.
void PlayBlastSound(engine::GameObject* explosion);
/// Alerts the enemy that `collider` belongs to, the one rule every alert spreads by: a rifle
/// enemy on the collider or a parent, a melee enemy on the collider itself, each only when not
/// yet alerted. True when the collider belongs to an enemy (alerted now or before).
bool AlertEnemyOf(engine::GameObject& collider);
/// `v` scaled to length 1, or zero when it is too short to have a direction.
inline engine::Vec3 UnitOrZero(const engine::Vec3& v) {
    const float len = glm::length(v);
    return len > 1e-6f ? v / len : engine::Vec3(0);
}

}  // namespace game
